#include "core/Interfase/CostTexts.h"

namespace dialmera {

QString DayCostText(const QString& money) {
    return QStringLiteral("Расходы за день:   ") + money + QStringLiteral(" единиц");
}

QString MonthCostText(const QString& money) {
    return QStringLiteral("Расходы за месяц: ") + money + QStringLiteral(" единиц");
}

} // namespace dialmera
