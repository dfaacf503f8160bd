#pragma once

#include "core/common/DateTime.h"

#include <cstdint>

namespace dialmera {

// Two readings of clocks that never step, in milliseconds from an arbitrary start: the boot-time clock runs
// on while the machine sleeps, the awake clock stands still then. Their difference grows by the time slept.
struct TSteadyTime {
    std::int64_t BootMs = 0;
    std::int64_t AwakeMs = 0;
    std::int64_t SleptMs() const { return BootMs - AwakeMs; }
};

// The local clock: today's date, the time of day and the weekday, read together; and the steady clocks that
// time a connection, which the user's or the network's setting of the local clock never moves.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalMoment Now() const = 0;
    virtual TSteadyTime Steady() const = 0;

    TDateTime Today() const { return Now().Date; }
};

} // namespace dialmera
