#pragma once

#include "platform/Clock.h"

namespace dialmera {

// A clock that tests set to any local moment and move by hand. Advancing moves the local and the steady
// clocks together; a step moves the local clock alone (the user or the network setting it), a sleep moves
// the local and the boot-time clock while the awake clock stands still.
class FakeClock : public Clock {
public:
    LocalMoment Now() const override { return Moment; }
    TSteadyTime Steady() const override { return SteadyNow; }

    // Sets the local clock (the steady clocks stay where they are).
    void Set(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
    // Moves the clock forward, across midnight where needed.
    void AdvanceMsecs(long msecs);
    // Moves the local clock alone, back (negative) or forward.
    void StepMsecs(long msecs);
    // The machine sleeps for this long.
    void SleepMsecs(long msecs);

    LocalMoment Moment;
    TSteadyTime SteadyNow{1000000, 1000000};
};

} // namespace dialmera
