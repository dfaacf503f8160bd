#pragma once

#include "common/DateTime.h"

namespace dialmera {

// The local clock: today's date, the time of day and the weekday, read together.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalMoment Now() const = 0;

    TDateTime Today() const { return Now().Date; }
};

} // namespace dialmera
