#pragma once

#include "platform/Clock.h"

namespace dialmera {

// The machine's local clock, in the time zone the process runs in; CLOCK_BOOTTIME and CLOCK_MONOTONIC.
class SystemClock : public Clock {
public:
    LocalMoment Now() const override;
    TSteadyTime Steady() const override;
};

} // namespace dialmera
