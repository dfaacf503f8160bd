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

} // namespace dialmera
