#pragma once

// Dates and times as the program stores them: a double counting days since 30 December 1899,
// its fraction being the time of day. Durations count one second as 1/86400.

#include <cstdint>

namespace dialmera {

using TDateTime = double;

inline constexpr double SecsPerDay = 86400.0;
inline constexpr double MSecsPerDay = 86400000.0;
inline constexpr TDateTime OneSecond = 1.0 / SecsPerDay;

// Whole days since 30 December 1899 for a date of the proleptic Gregorian calendar.
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime date, int& year, int& month, int& day);

// A time of day or duration, built the same way the settings file's defaults are:
// milliseconds divided by the milliseconds of a day.
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);

// 0 Sunday, 1 Monday, ... 6 Saturday.
int DayOfWeek(TDateTime date);

// One reading of the local clock: the date and the time of day kept apart, so that a time of day
// keeps its exact value (8:00:00 is exactly 1/3) and the weekday belongs to the same moment.
struct LocalMoment {
    TDateTime Date = 0; // whole days
    TDateTime Time = 0; // fraction of a day, 0 <= Time < 1
    int DayOfWeek() const { return dialmera::DayOfWeek(Date); }
};

// A local moment as whole milliseconds since 30 December 1899, and back: a moment moved by whole
// milliseconds keeps the exact time of day that EncodeTime gives (8:00:00 stays exactly 1/3).
std::int64_t MomentMs(const LocalMoment& moment);
LocalMoment MomentOfMs(std::int64_t ms);

} // namespace dialmera
