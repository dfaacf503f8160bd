#pragma once

#include "core/common/DateTime.h"

#include <QString>

// Every date, time and money text the program shows, in the fixed Russian formats of its interface.

namespace dialmera {

// dd.MM.yyyy of the calendar day of a TDateTime.
QString ShortDateText(TDateTime date);

// H:mm:ss, hours without a leading zero, of a time of day or a duration. A value of a day or more
// shows the time of day that its fraction gives.
QString LongTimeText(TDateTime time);

// The general decimal text of a money value: at most 15 significant digits, no trailing zeros,
// no thousands separator, decimal comma.
QString MoneyText(double value);

// The money sum rounded to two decimals the way the status bar and the records show it.
double RoundMoney(double value);

// MoneyText(RoundMoney(value)).
QString RoundedMoneyText(double value);

// A time typed by the user: H, H:M or H:M:S. Throws EConvertError with a message for anything else.
TDateTime StrToTime(const QString& text);

// A price typed by the user, with the decimal comma. Throws EConvertError with a message for anything else.
double StrToPrice(const QString& text);

} // namespace dialmera
