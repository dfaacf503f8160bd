/*
 * Takes date and time from a single clock reading: two separate readings around midnight could
 * pair one day's date with another's time.
 */
#include "platform/linux/SystemClock.h"

#include <QDateTime>

namespace dialmera {

LocalMoment SystemClock::Now() const {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    LocalMoment m;
    m.Date = EncodeDate(d.year(), d.month(), d.day());
    m.Time = EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
    return m;
}

} // namespace dialmera
