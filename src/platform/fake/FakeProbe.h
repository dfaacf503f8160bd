#pragma once

#include "platform/ConnectionProbe.h"

namespace dialmera {

// A probe that answers whatever count the test sets.
class FakeProbe : public ConnectionProbe {
public:
    int Count() override {
        ++Calls;
        return Connections;
    }
    int Connections = 0;
    int Calls = 0;
};

} // namespace dialmera
