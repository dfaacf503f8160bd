#include "core/Interfase/Tariffs.h"

namespace dialmera {

namespace {

// A window from `start` (inclusive) to `end` (exclusive); it runs past midnight when start > end,
// and is empty when they are equal.
bool InWindow(TDateTime t, TDateTime start, TDateTime end) {
    if (start < end)
        return start <= t && t < end;
    if (start > end)
        return t >= start || t < end;
    return false;
}

} // namespace

double PricePerSecond(const TOptionRec& settings, const LocalMoment& moment) {
    // The weekday belongs to the same local moment as the time of day, so the weekend tariffs
    // begin and end at local midnight.
    const int weekday = moment.DayOfWeek();
    if (TOptionRec::On(settings.SaturdayOn) && weekday == 6)
        return settings.SaturdayPrice / 3600.0;
    if (TOptionRec::On(settings.SundayOn) && weekday == 0)
        return settings.SundayPrice / 3600.0;

    const TDateTime t = moment.Time;
    if (InWindow(t, settings.DayStart, settings.EveningStart))
        return settings.DayPrice / 3600.0;
    if (InWindow(t, settings.EveningStart, settings.NightStart))
        return settings.EveningPrice / 3600.0;
    if (InWindow(t, settings.NightStart, settings.DayStart))
        return settings.NightPrice / 3600.0;
    return settings.DayPrice / 3600.0;
}

} // namespace dialmera
