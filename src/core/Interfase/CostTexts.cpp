#include "core/Interfase/CostTexts.h"

#include <iterator>

namespace dialmera {

QString DayCostText(const QString& money) {
    return QStringLiteral("Расходы за день:   ") + money + QStringLiteral(" единиц");
}

QString MonthCostText(const QString& money) {
    return QStringLiteral("Расходы за месяц: ") + money + QStringLiteral(" единиц");
}

QString TrafficText(std::optional<std::uint64_t> bytes) {
    if (!bytes)
        return QStringLiteral("—");
    if (*bytes < 1024)
        return QStringLiteral("%1 Б").arg(*bytes);
    static const char16_t* const units[] = {u"КБ", u"МБ", u"ГБ"};
    // Tenths of the unit, in integers: a double loses the last bytes of a large count.
    unsigned __int128 scale = 1024;
    std::size_t unit = 0;
    auto tenths = [&] { return (static_cast<unsigned __int128>(*bytes) * 10 + scale / 2) / scale; };
    while (unit + 1 < std::size(units) && tenths() >= 10240) {
        scale *= 1024;
        ++unit;
    }
    const auto t = static_cast<std::uint64_t>(tenths());
    return QStringLiteral("%1,%2 ").arg(t / 10).arg(t % 10) + QString::fromUtf16(units[unit]);
}

QString DayTrafficText(const QString& traffic) {
    return QStringLiteral("Трафик за день:    ") + traffic;
}

QString MonthTrafficText(const QString& traffic) {
    return QStringLiteral("Трафик за месяц:   ") + traffic;
}

} // namespace dialmera
