#pragma once

#include "platform/LinkCounters.h"

#include <map>

namespace dialmera {

// Counters that a test sets link by link; a link it has not set has none, as one that has just ended.
class FakeLinkCounters : public LinkCounters {
public:
    std::optional<TTraffic> Read(std::uint32_t link) override {
        ++Reads;
        const auto found = Links.find(link);
        return found == Links.end() ? std::nullopt : std::optional(found->second);
    }
    std::map<std::uint32_t, TTraffic> Links;
    int Reads = 0;
};

} // namespace dialmera
