#pragma once

#include "core/Interfase/JournalScan.h"
#include "core/Limits/Limits.h"
#include "core/common/DateTime.h"

#include <cstdint>
#include <optional>
#include <vector>

// A plan that bills traffic, as "limits.conf" gives it: its period, its free hours and the money of the
// volume beyond its quota. Pure functions, so that the watch, the monitor and the reports agree.

namespace dialmera {

// The plan's period that holds the date (its day; the time of day does not matter): from the periodStart day
// of a month to the day before that day of the next month. periodStart 1 to 28; 1 is the calendar month.
TDatePeriod PlanPeriodOf(TDateTime date, int periodStart);
// The period's last day, whole.
inline TDateTime LastDayOf(const TDatePeriod& period) {
    return period.EndDay - 1;
}

// Whether traffic at that local time of day (0 <= time < 1) is free: a window holds its start and not its
// end, to the millisecond; one whose start is after its end runs across midnight.
bool IsFreeTime(const std::vector<TFreeWindow>& windows, TDateTime time);

} // namespace dialmera
