#include "core/Interfase/Traffic.h"

namespace dialmera {

namespace {
std::uint64_t Moved(std::uint64_t last, std::uint64_t now) {
    // A 64-bit counter does not wrap in the life of a link: one that went back was started again from 0.
    return now >= last ? now - last : now;
}
} // namespace

std::uint64_t TrafficTotal(const TTraffic& traffic) {
    return traffic.Total();
}

void TTrafficSum::Add(const TTraffic& traffic) {
    Traffic.Received = SaturatedSum(Traffic.Received, traffic.Received);
    Traffic.Sent = SaturatedSum(Traffic.Sent, traffic.Sent);
    ++Known;
}

void TTrafficMeter::Resume(std::uint32_t link, const TTraffic& counters) {
    Last = TReading{link, counters};
}

TTraffic TTrafficMeter::Advance(std::uint32_t link, const std::optional<TTraffic>& counters) {
    if (!counters || link == 0)
        return {};
    TTraffic moved = *counters;
    if (Last && Last->Link == link)
        moved = {Moved(Last->Counters.Received, counters->Received), Moved(Last->Counters.Sent, counters->Sent)};
    Last = TReading{link, *counters};
    return moved;
}

} // namespace dialmera
