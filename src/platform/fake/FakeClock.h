#pragma once

#include "platform/Clock.h"

namespace dialmera {

// A clock that tests set to any local moment and move by hand.
class FakeClock : public Clock {
public:
    LocalMoment Now() const override { return Moment; }

    void Set(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
    // Moves the clock forward, across midnight where needed.
    void AdvanceMsecs(long msecs);

    LocalMoment Moment;
};

} // namespace dialmera
