#include "core/Interfase/TimeTotals.h"

#include "core/common/Texts.h"

#include <cmath>

namespace dialmera {

namespace {

struct TTimeParts {
    int Hours, Minutes, Seconds;
};

// The hours, minutes and seconds of the time text of t, as LongTimeText makes it (rounded to the
// millisecond, the time of day of its absolute value), without building the text: a rebuild of the day
// view adds the duration of every record of the picked month. The tests hold it to the text.
TTimeParts TextParts(TDateTime t) {
    const double msecs = std::fabs(std::round(t * MSecsPerDay));
    const auto dayMsecs = static_cast<std::int64_t>(MSecsPerDay);
    const std::int64_t ms = msecs < 9.0e18 ? static_cast<std::int64_t>(msecs) % dayMsecs : 0;
    const int secs = static_cast<int>(ms / 1000);
    return {secs / 3600, secs / 60 % 60, secs % 60};
}

} // namespace

TDateTime AddDuration(THoursCounter& hours, TDateTime remainder, TDateTime duration) {
    // The hours part of the duration's time text; the remainder's hours were counted when they were added.
    const TTimeParts rest = TextParts(remainder);
    const TTimeParts add = TextParts(duration);
    hours += add.Hours;
    const int s = rest.Seconds + add.Seconds;
    const int m = rest.Minutes + add.Minutes;
    // The seconds carry at most one minute, which is not kept: the remainder holds the whole sum.
    if (s > 59 ? m + 1 > 59 : m > 59)
        ++hours;
    return remainder + duration;
}

bool CountsInTotals(const TConnectionRec& rec) {
    return std::isfinite(rec.Cost) && std::fabs(std::round(rec.Duration * MSecsPerDay)) < 9.0e18;
}

void AddDuration(TTimeTotal& total, TDateTime duration) {
    total.Time = AddDuration(total.Hours, total.Time, duration);
}

QString TotalText(const QString& prefix, THoursCounter hours, TDateTime remainder) {
    return prefix + QString::number(hours) + LongTimeText(remainder).right(6);
}

QString DayTotalText(THoursCounter hours, TDateTime remainder) {
    return TotalText(DayTotalPrefix, hours, remainder);
}

QString MonthTotalText(THoursCounter hours, TDateTime remainder) {
    return TotalText(MonthTotalPrefix, hours, remainder);
}

} // namespace dialmera
