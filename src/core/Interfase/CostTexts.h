#pragma once

#include <QString>

// The money labels under the day table, shared by the main window and the month report.

namespace dialmera {

// "Расходы за день:   " + money + " единиц".
QString DayCostText(const QString& money);
// "Расходы за месяц: " + money + " единиц".
QString MonthCostText(const QString& money);

} // namespace dialmera
