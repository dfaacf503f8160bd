#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The money and traffic labels under the day table, shared by the main window and the month report.

namespace dialmera {

// "Расходы за день:   " + money + " единиц".
QString DayCostText(const QString& money);
// "Расходы за месяц: " + money + " единиц".
QString MonthCostText(const QString& money);

// An amount of traffic as Russian writes it: "512 Б", "12,4 МБ" (units of 1024: КБ, МБ, ГБ, one decimal
// rounded half up; an amount that rounds to 1024 of a unit is told in the next). Unknown: "—".
QString TrafficText(std::optional<std::uint64_t> bytes);
// The same with whole units from 100 of one, as a plan's figures read: "3,2 ГБ", "280 МБ".
QString CoarseTrafficText(std::optional<std::uint64_t> bytes);
// The same rounded down, as an allowance is written: kept to, it keeps to what it was made of.
QString AllowanceTrafficText(std::uint64_t bytes);
// "Трафик за день:    " + traffic; "Трафик за месяц:   " + traffic.
QString DayTrafficText(const QString& traffic);
QString MonthTrafficText(const QString& traffic);

} // namespace dialmera
