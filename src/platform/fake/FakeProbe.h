#pragma once

#include "core/Interfase/Probe.h"
#include "platform/ConnectionProbe.h"

namespace dialmera {

// A probe that answers whatever count the test sets, or fails as a library without its entry does.
class FakeProbe : public ConnectionProbe {
public:
    int Count() override {
        if (Fail)
            throw ERasError(QStringLiteral("RasEnumConnectionsA not found in rasapi32.dll"));
        return Connections;
    }
    std::uint32_t LastLink() const override { return Connections > 0 ? Link : 0; }
    int Connections = 0;
    std::uint32_t Link = 1; // the link a test dials again gets another number
    bool Fail = false;
};

} // namespace dialmera
