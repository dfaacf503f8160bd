#include "core/Limits/TrafficPlan.h"

#include "core/common/Texts.h"

#include <QChar>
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

QString PeriodDaysText(const TDatePeriod& period) {
    return ShortDateText(period.FirstDay) + QChar(0x2013) + ShortDateText(LastDayOf(period));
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

double VolumeCost(std::uint64_t countedBytes, std::optional<std::uint64_t> quotaLeft, double mbPrice,
                  std::uint64_t unitBytes) {
    const std::uint64_t beyond = !quotaLeft ? countedBytes : countedBytes > *quotaLeft ? countedBytes - *quotaLeft : 0;
    const std::uint64_t units = beyond / unitBytes + (beyond % unitBytes != 0 ? 1 : 0);
    // A unit's share of a megabyte is exact in a double (a power of two divides it).
    return static_cast<double>(units) * (static_cast<double>(unitBytes) / BytesPerMb) * mbPrice;
}

double VolumeCost(const TLimits& limits, std::uint64_t countedBytes, std::uint64_t periodCountedBefore) {
    if (!limits.MbPrice)
        return 0;
    std::optional<std::uint64_t> left;
    if (limits.TrafficBytes)
        left = *limits.TrafficBytes > periodCountedBefore ? *limits.TrafficBytes - periodCountedBefore : 0;
    return VolumeCost(countedBytes, left, *limits.MbPrice, limits.TrafficUnitBytes.value_or(1));
}

int QuotaShare(std::uint64_t counted, std::uint64_t quota) {
    if (quota == 0)
        return 0;
    const auto bytes = static_cast<unsigned __int128>(counted);
    const auto rounded = (bytes * 200 + quota) / (2 * static_cast<unsigned __int128>(quota));
    const auto share = static_cast<std::int64_t>(std::min<unsigned __int128>(rounded, INT32_MAX));
    return static_cast<int>(counted < quota ? std::min<std::int64_t>(share, 99) : share);
}

TPeriodPace PeriodPaceOf(const TDatePeriod& period, TDateTime today, std::uint64_t counted,
                         std::optional<std::uint64_t> limit) {
    TPeriodPace pace;
    // A period gone by is all elapsed and has none left; one to come has not started.
    pace.DaysInPeriod = static_cast<int>(period.EndDay - period.FirstDay);
    const TDateTime day = std::clamp(std::floor(today), period.FirstDay, period.EndDay);
    pace.DaysElapsed = std::max(1, static_cast<int>(day - period.FirstDay) + (day < period.EndDay ? 1 : 0));
    pace.DaysLeft = static_cast<int>(period.EndDay - day);
    pace.Counted = counted;
    // In integers: a double loses the last bytes of a large count.
    const auto estimate = (static_cast<unsigned __int128>(counted) * static_cast<unsigned>(pace.DaysInPeriod) * 2 +
                           static_cast<unsigned>(pace.DaysElapsed)) /
                          (2 * static_cast<unsigned>(pace.DaysElapsed));
    pace.Estimate = estimate > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(estimate);
    if (limit) {
        pace.Left = *limit > counted ? *limit - counted : 0;
        if (pace.DaysLeft > 0)
            pace.DailyAllowance = *pace.Left / static_cast<unsigned>(pace.DaysLeft);
    }
    return pace;
}

} // namespace dialmera
