/*
 * Converts between calendar dates, day numbers counted from 30 December 1899 and whole
 * milliseconds. Encoding counts days from year 1 and subtracts a fixed offset; decoding works back
 * through 400-year eras. Day numbers are rounded down, not toward zero, so that moments before the
 * epoch fall on the right day.
 */
#include "core/common/DateTime.h"

#include <cmath>

namespace dialmera {

namespace {
// Days from 1 January of year 1 (proleptic Gregorian) to 30 December 1899.
constexpr long DaysTo1899_12_30 = 693593;

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

long DaysFromCivil(int y, int m, int d) {
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    long yy = y - 1;
    // Leap days of the full years before y. For 1 January 1900: 693135 + 474 - 18 + 4 = 693595,
    // and less 693593 that is day 2.
    long days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
    days += before[m - 1] + (m > 2 && IsLeap(y) ? 1 : 0);
    return days + d - 1;
}
} // namespace

TDateTime EncodeDate(int year, int month, int day) {
    return static_cast<TDateTime>(DaysFromCivil(year, month, day) - DaysTo1899_12_30);
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
    // Civil-from-days (Howard Hinnant's algorithm), shifted to the 1899-12-30 epoch.
    long z = static_cast<long>(std::floor(date)) - 25569 + 719468; // 25569 = days 1899-12-30 .. 1970-01-01
    // An era is 400 years, 146097 days. Years here begin on 1 March, which puts the leap day last,
    // so January and February need the year raised by one at the end. Day 2 gives era 4, year 299
    // of it, day 306 and mp 10: 1 January 1900.
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(month <= 2 ? y + 1 : y);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / MSecsPerDay;
}

int DayOfWeek(TDateTime date) {
    // 30 December 1899 was a Saturday.
    long d = static_cast<long>(std::floor(date));
    // The second % 7 brings a negative remainder back into 0..6: day 2 gives 1 (Monday), day -8
    // gives -2 and then 5 (Friday).
    return static_cast<int>(((d + 6) % 7 + 7) % 7);
}

std::int64_t MomentMs(const LocalMoment& moment) {
    // Rounding undoes the inexact fraction. A time that rounds up to a full day simply carries
    // into the next date.
    return static_cast<std::int64_t>(std::floor(moment.Date)) * 86400000 + std::llround(moment.Time * MSecsPerDay);
}

LocalMoment MomentOfMs(std::int64_t ms) {
    constexpr std::int64_t Day = 86400000;
    std::int64_t days = ms / Day;
    std::int64_t rest = ms % Day;
    // Division truncates toward zero, so -1 ms first gives day 0 and rest -1, then day -1 and
    // 86399999 ms.
    if (rest < 0) {
        rest += Day;
        --days;
    }
    return {static_cast<TDateTime>(days), static_cast<double>(rest) / MSecsPerDay};
}

} // namespace dialmera
