/*
 * Reads the local wall clock as an encoded date and time, and two steady clocks in whole
 * milliseconds.
 */
#include "platform/linux/SystemClock.h"

#include <QDateTime>
#include <ctime>

namespace dialmera {

namespace {
std::int64_t Milliseconds(clockid_t id) {
    timespec ts{};
    ::clock_gettime(id, &ts);
    return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}
} // namespace

LocalMoment SystemClock::Now() const {
    // Date and time come from one reading, so midnight can't fall between them.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    LocalMoment m;
    m.Date = EncodeDate(d.year(), d.month(), d.day());
    m.Time = EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
    return m;
}

TSteadyTime SystemClock::Steady() const {
    // CLOCK_BOOTTIME goes on counting while the machine is suspended; CLOCK_MONOTONIC does not.
    return {Milliseconds(CLOCK_BOOTTIME), Milliseconds(CLOCK_MONOTONIC)};
}

} // namespace dialmera
