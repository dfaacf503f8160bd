#pragma once

#include <cstdint>
#include <optional>

namespace dialmera {

// a + b held at the largest value rather than wrapped (no sound file gets there).
inline std::uint64_t SaturatedSum(std::uint64_t a, std::uint64_t b) {
    return a > ~std::uint64_t{0} - b ? ~std::uint64_t{0} : a + b;
}

// Bytes received and sent: a link's own counters as the kernel keeps them, or what moved on a connection.
struct TTraffic {
    std::uint64_t Received = 0;
    std::uint64_t Sent = 0;

    std::uint64_t Total() const { return SaturatedSum(Received, Sent); }
    TTraffic& operator+=(const TTraffic& other) {
        Received += other.Received;
        Sent += other.Sent;
        return *this;
    }
    friend bool operator==(const TTraffic&, const TTraffic&) = default;
};

// The free share of a record's traffic as kept: never more than the traffic itself (a crash may leave the
// share one checkpoint newer).
inline TTraffic FreeShareOf(const TTraffic& free, const TTraffic& traffic) {
    return {free.Received < traffic.Received ? free.Received : traffic.Received,
            free.Sent < traffic.Sent ? free.Sent : traffic.Sent};
}

// Of traffic `total` bytes whose free share is `free`, what counts toward a plan's quota.
inline std::uint64_t CountedOf(std::uint64_t total, const TTraffic& free) {
    const std::uint64_t f = free.Total();
    return total > f ? total - f : 0;
}

// Received and sent together, held at the largest value rather than wrapped (no sound file gets there).
std::uint64_t TrafficTotal(const TTraffic& traffic);

// The traffic of a day's or a month's records, some of which may not be known: the sum of those that are,
// each counter held at its largest value rather than wrapped, and how many are known and how many not.
struct TTrafficSum {
    TTraffic Traffic;
    std::int64_t Known = 0;
    std::int64_t Unknown = 0;

    void Add(const TTraffic& traffic);
    void Add(const std::optional<TTraffic>& traffic) {
        if (traffic)
            Add(*traffic);
        else
            ++Unknown;
    }
    std::uint64_t Total() const { return TrafficTotal(Traffic); }
    // What a total shows: unknown only when none of its records is known and one is not; no records, 0.
    std::optional<std::uint64_t> Shown() const {
        return Unknown > 0 && Known == 0 ? std::nullopt : std::optional<std::uint64_t>(Total());
    }
};

// What moved on the timed link between two ticks, from two readings of its counters. A link is named as the
// probe names it (its interface index): a PPP link dialled again is another interface with counters from
// near 0, and so is an interface that took the old one's name.
class TTrafficMeter {
public:
    // The link was counted up to `counters` before (a link already up when the timing started: only what
    // moves after its first reading is this connection's).
    void Resume(std::uint32_t link, const TTraffic& counters);
    // Forgets the link: the next reading counts from 0, as a link that has just come up does.
    void Reset() { Last.reset(); }

    // What moved since the last reading. A first reading, and one of another link, is all the link's own
    // counters hold; a counter below its last reading was started again (the link was reset, a driver
    // reloaded) and counts from 0, never as a negative amount nor as a wrap's worth. No reading (the link
    // vanished, its counters could not be read) moves nothing and keeps the last one.
    TTraffic Advance(std::uint32_t link, const std::optional<TTraffic>& counters);

    // The last reading and its link: a link seen again with the same index goes on from it.
    std::optional<std::uint32_t> LastLink() const { return Last ? std::optional(Last->Link) : std::nullopt; }
    TTraffic LastCounters() const { return Last ? Last->Counters : TTraffic{}; }

private:
    struct TReading {
        std::uint32_t Link;
        TTraffic Counters;
    };
    std::optional<TReading> Last;
};

} // namespace dialmera
