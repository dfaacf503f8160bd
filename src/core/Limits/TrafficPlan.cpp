#include "core/Limits/TrafficPlan.h"

#include <algorithm>
#include <cmath>

namespace dialmera {

TDatePeriod PlanPeriodOf(TDateTime date, int periodStart) {
    int year, month, day;
    DecodeDate(date, year, month, day);
    if (day < periodStart && --month == 0) {
        month = 12;
        --year;
    }
    const TDateTime first = EncodeDate(year, month, periodStart);
    if (++month == 13) {
        month = 1;
        ++year;
    }
    return {first, EncodeDate(year, month, periodStart)};
}

bool IsFreeTime(const std::vector<TFreeWindow>& windows, TDateTime time) {
    // Milliseconds of the day, nearest: EncodeTime's 7:00:00 times a day's milliseconds can fall a hair short
    // of them. A time a hair short of midnight stays in its own day.
    const std::int64_t ms = std::clamp<std::int64_t>(std::llround(time * MSecsPerDay), 0, 86399999);
    return std::any_of(windows.begin(), windows.end(), [ms](const TFreeWindow& w) {
        const std::int64_t start = std::int64_t{w.Start} * 1000, end = std::int64_t{w.End} * 1000;
        return start < end ? ms >= start && ms < end : ms >= start || ms < end;
    });
}

} // namespace dialmera
