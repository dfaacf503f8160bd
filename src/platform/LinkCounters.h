#pragma once

#include "core/Interfase/Traffic.h"

#include <cstdint>
#include <optional>

namespace dialmera {

// The byte counters of a link that the probe found, read beside it: the probe's contract tells how many
// connections are up and nothing of their bytes.
class LinkCounters {
public:
    virtual ~LinkCounters() = default;
    // The received and sent bytes of the link that the probe names `link` (ConnectionProbe::LastLink, the
    // interface's index), as the kernel counts them in the program's own network namespace; nothing when no
    // such interface is there (the link has just ended) or its counters cannot be read.
    virtual std::optional<TTraffic> Read(std::uint32_t link) = 0;
};

} // namespace dialmera
