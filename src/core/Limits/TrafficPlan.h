#pragma once

#include "core/Interfase/JournalScan.h"
#include "core/Limits/Limits.h"
#include "core/common/DateTime.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// A plan that bills traffic, as "limits.conf" gives it: its period, its free hours and the money of the
// volume beyond its quota. Pure functions, so that the watch, the monitor and the reports agree.

namespace dialmera {

inline constexpr std::uint64_t BytesPerMb = 1024 * 1024;

// The plan's period that holds the date (its day; the time of day does not matter): from the periodStart day
// of a month to the day before that day of the next month. periodStart 1 to 28; 1 is the calendar month.
TDatePeriod PlanPeriodOf(TDateTime date, int periodStart);
// The period's last day, whole.
inline TDateTime LastDayOf(const TDatePeriod& period) {
    return period.EndDay - 1;
}

// "15.12.2026–14.01.2027": a period by its first and last days.
QString PeriodDaysText(const TDatePeriod& period);

// Whether traffic at that local time of day (0 <= time < 1) is free: a window holds its start and not its
// end, to the millisecond; one whose start is after its end runs across midnight.
bool IsFreeTime(const std::vector<TFreeWindow>& windows, TDateTime time);

// The money of a connection's volume: of the bytes it has counted (out of the free hours) what goes beyond
// the quota left as it started (all of them without a quota), rounded up to whole units, each unit priced at
// its share of a megabyte. unitBytes more than 0.
double VolumeCost(std::uint64_t countedBytes, std::optional<std::uint64_t> quotaLeft, double mbPrice,
                  std::uint64_t unitBytes);
// The same under the file's lines: 0 without mb_price; a unit of one byte without traffic_unit; the quota
// left is the quota less periodCountedBefore, what the period had counted before the connection.
double VolumeCost(const TLimits& limits, std::uint64_t countedBytes, std::uint64_t periodCountedBefore);

// The share of the quota that counted bytes are, to the nearest per cent (1,800,000 bytes of 2 MB are 86 %), as
// the notices state it; never 100 before the quota is reached. 0 for a quota of 0.
int QuotaShare(std::uint64_t counted, std::uint64_t quota);

// Where a period stands on a day of it, for the report: its traffic that counts toward the limit so far, its
// end at its pace so far (as the month's estimate: the amount so far divided by the days elapsed, today
// included, times the days of the period), and with a limit what is left and what may go a day to its end.
struct TPeriodPace {
    int DaysElapsed = 0; // today included
    int DaysInPeriod = 0;
    int DaysLeft = 0; // today included
    std::uint64_t Counted = 0;
    std::uint64_t Estimate = 0;                  // to the nearest byte
    std::optional<std::uint64_t> Left;           // the limit less what is counted; 0 past it
    std::optional<std::uint64_t> DailyAllowance; // Left over DaysLeft, rounded down: kept to, it keeps to the
                                                 //   limit; none once the period is over
    bool operator==(const TPeriodPace&) const = default;
};
// today: a whole day, of the period or not (one gone by is all elapsed, with no allowance; one to come is at its
// first day).
TPeriodPace PeriodPaceOf(const TDatePeriod& period, TDateTime today, std::uint64_t counted,
                         std::optional<std::uint64_t> limit);

} // namespace dialmera
