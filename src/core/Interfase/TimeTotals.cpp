#include "Interfase/TimeTotals.h"

#include "common/Errors.h"
#include "common/Texts.h"

namespace dialmera {

namespace {

int Number(QStringView digits, const QString& text) {
    bool ok = false;
    const int value = digits.toInt(&ok);
    if (!ok || value < 0)
        throw EConvertError(QStringLiteral("\"%1\" — неверное время.").arg(text));
    return value;
}

// The hours of a time text: its first two characters, or the first alone when those two are a one-digit
// hour and its colon.
int HoursPart(const QString& text) {
    bool ok = false;
    const int two = QStringView(text).left(2).toInt(&ok);
    if (ok && text.size() >= 2 && text[1].isDigit())
        return two;
    return Number(QStringView(text).left(1), text);
}

int MinutesPart(const QString& text) {
    return Number(QStringView(text).mid(text.size() - 5, 2), text);
}
int SecondsPart(const QString& text) {
    return Number(QStringView(text).right(2), text);
}

} // namespace

TDateTime AddDuration(THoursCounter& hours, TDateTime remainder, TDateTime duration) {
    const QString rest = LongTimeText(remainder);
    const QString add = LongTimeText(duration);
    hours += HoursPart(add);
    const int s = SecondsPart(rest) + SecondsPart(add);
    const int m = MinutesPart(rest) + MinutesPart(add);
    // The seconds carry at most one minute, which is not kept: the remainder holds the whole sum.
    if (s > 59 ? m + 1 > 59 : m > 59)
        ++hours;
    return remainder + duration;
}

void AddDuration(TTimeTotal& total, TDateTime duration) {
    total.Time = AddDuration(total.Hours, total.Time, duration);
}

QString TotalText(const QString& prefix, THoursCounter hours, TDateTime remainder) {
    return prefix + QString::number(hours) + LongTimeText(remainder).right(6);
}

QString DayTotalText(THoursCounter hours, TDateTime remainder) {
    return TotalText(DayTotalPrefix, hours, remainder);
}

QString MonthTotalText(THoursCounter hours, TDateTime remainder) {
    return TotalText(MonthTotalPrefix, hours, remainder);
}

} // namespace dialmera
