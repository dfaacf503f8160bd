/*
 * Builds the Russian cost and traffic labels as plain strings, with no state kept between calls.
 * Three public functions turn a byte count into text through one shared formatter and differ only
 * in the rounding flags they pass. The day and month functions just wrap text that is already
 * formatted.
 */
#include "core/Interfase/CostTexts.h"

#include <iterator>

namespace dialmera {

QString DayCostText(const QString& money) {
    return QStringLiteral("Расходы за день:   ") + money + QStringLiteral(" единиц");
}

QString MonthCostText(const QString& money) {
    return QStringLiteral("Расходы за месяц: ") + money + QStringLiteral(" единиц");
}

namespace {

// wholeFrom100: from 100 of a unit, whole units; down: rounded down rather than half up.
QString TrafficTextOf(std::optional<std::uint64_t> bytes, bool wholeFrom100, bool down = false) {
    if (!bytes)
        return QStringLiteral("—");
    if (*bytes < 1024)
        return QStringLiteral("%1 Б").arg(*bytes);
    static const char16_t* const units[] = {u"КБ", u"МБ", u"ГБ"};
    // In integers: a double loses the last bytes of a large count. parts: of the unit, 10 for tenths.
    unsigned __int128 scale = 1024;
    std::size_t unit = 0;
    // Captures scale by reference, so each call rounds against the unit the loop has reached.
    auto rounded = [&](unsigned parts) {
        return (static_cast<unsigned __int128>(*bytes) * parts + (down ? 0 : scale / 2)) / scale;
    };
    // Tests the rounded value, so 1048525 bytes become "1,0 МБ", not "1024,0 КБ". ГБ is last and
    // may exceed 1024.
    while (unit + 1 < std::size(units) && (rounded(10) >= 10240 || (wholeFrom100 && rounded(1) >= 1024))) {
        scale *= 1024;
        ++unit;
    }
    const auto t = static_cast<std::uint64_t>(rounded(10));
    // Rounds again from the bytes, not from t: 100,45 gives t = 1005, which would round to 101
    // instead of 100.
    if (wholeFrom100 && t >= 1000)
        return QStringLiteral("%1 ").arg(static_cast<std::uint64_t>(rounded(1))) + QString::fromUtf16(units[unit]);
    return QStringLiteral("%1,%2 ").arg(t / 10).arg(t % 10) + QString::fromUtf16(units[unit]);
}

} // namespace

QString TrafficText(std::optional<std::uint64_t> bytes) {
    return TrafficTextOf(bytes, false);
}

QString CoarseTrafficText(std::optional<std::uint64_t> bytes) {
    return TrafficTextOf(bytes, true);
}

QString AllowanceTrafficText(std::uint64_t bytes) {
    return TrafficTextOf(bytes, true, true);
}

QString DayTrafficText(const QString& traffic) {
    return QStringLiteral("Трафик за день:    ") + traffic;
}

QString MonthTrafficText(const QString& traffic) {
    return QStringLiteral("Трафик за месяц:   ") + traffic;
}

} // namespace dialmera
