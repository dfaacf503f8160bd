/*
 * Moves the local moment by way of one count of milliseconds, so that date and time roll over
 * together at midnight.
 */
#include "platform/fake/FakeClock.h"

namespace dialmera {

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second, int msec) {
    Moment.Date = EncodeDate(year, month, day);
    Moment.Time = EncodeTime(hour, minute, second, msec);
}

void FakeClock::StepMsecs(long msecs) {
    Moment = MomentOfMs(MomentMs(Moment) + msecs);
}

void FakeClock::AdvanceMsecs(long msecs) {
    StepMsecs(msecs);
    SteadyNow.BootMs += msecs;
    SteadyNow.AwakeMs += msecs;
}

// AwakeMs stays put, so SleptMs() grows by msecs: 5000 on a new clock gives 1005000 - 1000000 =
// 5000.
void FakeClock::SleepMsecs(long msecs) {
    StepMsecs(msecs);
    SteadyNow.BootMs += msecs;
}

} // namespace dialmera
