/*
 * Checks typed tariff prices and the night start, and builds the refusal texts; a bad price
 * throws, a bad night start returns false.
 */
#include "core/ReadOption/TariffInput.h"

#include "core/common/Errors.h"
#include "core/common/Texts.h"

#include <cmath>

namespace dialmera {

double SavedPrice(const QString& text) {
    const double typed = StrToPrice(text);
    if (typed == 0)
        return 0;
    const double saved = RoundMoney(typed);
    // A typed 0.001 rounds to zero and is refused, while a typed 0 has already returned.
    if (saved == 0 || !std::isfinite(saved))
        throw EConvertError(QStringLiteral("\"%1\" — цена, которой нет в двух знаках после запятой").arg(text));
    return saved;
}

bool NightStartAccepted(TDateTime dayStart, TDateTime eveningStart, TDateTime nightStart) {
    // With day 8:00 and evening 20:00, 23:00 and 3:00 pass and 12:00 is refused.
    if (dayStart <= eveningStart)
        return !(dayStart <= nightStart && nightStart < eveningStart);
    // With evening 2:00 and day 8:00, only 2:00 up to 8:00 passes.
    return !(nightStart >= dayStart || nightStart < eveningStart);
}

QString TariffsRefusal() {
    return QStringLiteral("Данные на вкладке \"Тарифы\" введены не корректно!");
}

QString NightStartRefusal(TDateTime dayStart, TDateTime eveningStart) {
    return TariffsRefusal() +
           QStringLiteral(" Начало ночного тарифа должно находиться между началами вечернего и дневного тарифов, "
                          "т.е. между ") +
           LongTimeText(eveningStart) + QStringLiteral(" и ") + LongTimeText(dayStart) +
           QStringLiteral(" соответственно.");
}

} // namespace dialmera
