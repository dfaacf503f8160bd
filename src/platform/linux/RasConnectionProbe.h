#pragma once

#include "platform/ConnectionProbe.h"

#include <QByteArray>

namespace dialmera {

// The connections that the remote access library beside the executable reports, asked afresh at
// every call.
class RasConnectionProbe : public ConnectionProbe {
public:
    // The library's path is taken once: the executable's folder does not move while the program runs.
    RasConnectionProbe();
    int Count() override;
    // The first connection's handle, which the library makes its interface's index.
    std::uint32_t LastLink() const override { return Link; }
    // Loads the library once and releases it, asking nothing: done before Qt loads its plugins, the
    // resident library is then found sooner at every later load.
    void Preload();

private:
    QByteArray LibraryFile;
    std::uint32_t Link = 0;
};

} // namespace dialmera
