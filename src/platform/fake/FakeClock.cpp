/*
 * Holds a moment that tests set outright or push on by milliseconds, with full days carried into
 * the date.
 */
#include "platform/fake/FakeClock.h"

#include <cmath>

namespace dialmera {

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second, int msec) {
    Moment.Date = EncodeDate(year, month, day);
    Moment.Time = EncodeTime(hour, minute, second, msec);
}

void FakeClock::AdvanceMsecs(long msecs) {
    long total = std::lround(Moment.Time * MSecsPerDay) + msecs;
    const long day = static_cast<long>(MSecsPerDay);
    // 23:59:59.500 plus 1000 ms makes 86400500: one day, 500 ms left.
    long days = total / day;
    total %= day;
    Moment.Date += static_cast<double>(days);
    Moment.Time = total / MSecsPerDay;
}

} // namespace dialmera
