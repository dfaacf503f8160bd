#pragma once

#include "core/Interfase/ConnectionRec.h"
#include "core/common/DateTime.h"

#include <QString>
#include <cstdint>

// Connection time totals that run past 24 hours: a counter of whole hours plus a remainder, the plain
// sum of every duration added, of which only the minutes and seconds are ever shown.

namespace dialmera {

using THoursCounter = std::int64_t;

inline const QString DayTotalPrefix = QStringLiteral("Общее время за день:     ");
inline const QString MonthTotalPrefix = QStringLiteral("Общее время за месяц:   ");

// One total: the hours counter and the remainder.
struct TTimeTotal {
    THoursCounter Hours = 0;
    TDateTime Time = 0;

    // Counter 0, remainder the time 0:00:00.
    void Reset() { *this = TTimeTotal{}; }
};

// Adds duration to the pair: the counter gains the hours of the duration's time text, plus one when the
// minutes and seconds of the remainder's and the duration's time texts together pass an hour. Returns
// remainder + duration, which the caller stores as the new remainder. Exact for durations below a day;
// a duration of a day or more loses its whole days.
TDateTime AddDuration(THoursCounter& hours, TDateTime remainder, TDateTime duration);
// The same on a TTimeTotal.
void AddDuration(TTimeTotal& total, TDateTime duration);

// Whether a journal record counts in the totals (the window's labels, the month report, the chart, the
// limits): only when its cost is a number and its duration a number within the range of whole milliseconds.
// A sound program never writes anything else; one such record would turn every sum into "NAN" or lose the
// seconds of all the others. It stays in the journal, the window's list and the export.
bool CountsInTotals(const TConnectionRec& rec);

// The label text: prefix, the counter in decimal, then the last six characters (":mm:ss") of the
// remainder's time text.
QString TotalText(const QString& prefix, THoursCounter hours, TDateTime remainder);
QString DayTotalText(THoursCounter hours, TDateTime remainder);
QString MonthTotalText(THoursCounter hours, TDateTime remainder);
inline QString DayTotalText(const TTimeTotal& total) {
    return DayTotalText(total.Hours, total.Time);
}
inline QString MonthTotalText(const TTimeTotal& total) {
    return MonthTotalText(total.Hours, total.Time);
}

} // namespace dialmera
