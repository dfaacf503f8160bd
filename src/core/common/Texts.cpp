#include "core/common/Texts.h"

#include "core/common/Errors.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

// Everything here is locale-free (std::to_chars / std::from_chars): the process runs with the user's
// C locale set by Qt, and the program's texts must not change with it.

namespace dialmera {

namespace {

const QChar DecimalSeparator = QLatin1Char(',');
const QChar TimeSeparator = QLatin1Char(':');

// The decimal digits of |value| rounded to `digits` significant digits, and the power of ten of the
// first one: |value| = 0.d1d2d3... * 10^(Exponent + 1).
struct Decimal {
    std::string Digits;
    int Exponent = 0;
};

Decimal ToDecimal(double value, int digits) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, digits - 1);
    const std::string text(buf, r.ptr);
    const std::size_t e = text.find('e');
    Decimal d;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            d.Digits += text[i];
    d.Exponent = std::atoi(text.c_str() + e + 1);
    return d;
}

QString TwoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

[[noreturn]] void BadTime(const QString& text) {
    throw EConvertError(QStringLiteral("\"%1\" — неверное время: нужно Ч, Ч:М или Ч:М:С, часы от 0 до 23, "
                                       "минуты и секунды от 0 до 59")
                            .arg(text));
}

// One to two ASCII digits.
bool ReadTimePart(const QString& part, int& value) {
    if (part.isEmpty() || part.size() > 2)
        return false;
    value = 0;
    for (QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

} // namespace

QString ShortDateText(TDateTime date) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    return QStringLiteral("%1.%2.%3").arg(TwoDigits(d), TwoDigits(m)).arg(y, 4, 10, QLatin1Char('0'));
}

QString LongTimeText(TDateTime time) {
    // Round to the millisecond first, so that a sum of 1/86400 steps that lies a hair below a whole
    // second is not shown one second short; then only the time of day is shown.
    const double msecs = std::round(time * MSecsPerDay);
    const auto dayMsecs = static_cast<std::int64_t>(MSecsPerDay);
    std::int64_t ms = std::fabs(msecs) < 9.0e18 ? static_cast<std::int64_t>(std::fabs(msecs)) % dayMsecs : 0;
    const int secs = static_cast<int>(ms / 1000);
    return QStringLiteral("%1:%2:%3").arg(secs / 3600).arg(TwoDigits(secs / 60 % 60), TwoDigits(secs % 60));
}

QString MoneyText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    Decimal d = ToDecimal(value, 15);
    while (d.Digits.size() > 1 && d.Digits.back() == '0')
        d.Digits.pop_back();
    const int n = static_cast<int>(d.Digits.size());

    QString text;
    if (value < 0)
        text += QLatin1Char('-');
    if (d.Exponent >= 15 || d.Exponent < -5) {
        // Too large or too small for 15 digits in fixed notation.
        text += QLatin1Char(d.Digits[0]);
        if (n > 1)
            text += DecimalSeparator + QString::fromLatin1(d.Digits.substr(1));
        text += QLatin1Char('E') + QString::number(d.Exponent);
    } else if (d.Exponent < 0) {
        text += QLatin1Char('0') + DecimalSeparator + QString(-d.Exponent - 1, QLatin1Char('0')) +
                QString::fromLatin1(d.Digits);
    } else {
        const int whole = d.Exponent + 1;
        if (n <= whole) {
            text += QString::fromLatin1(d.Digits) + QString(whole - n, QLatin1Char('0'));
        } else {
            text += QString::fromLatin1(d.Digits.substr(0, whole)) + DecimalSeparator +
                    QString::fromLatin1(d.Digits.substr(whole));
        }
    }
    return text;
}

double RoundMoney(double value) {
    if (!std::isfinite(value) || value == 0)
        return value;
    // The digits of the value's decimal form at 18 significant digits, cut after the second decimal,
    // a 5 in the third rounding away from zero.
    const Decimal d = ToDecimal(value, 18);
    const int keep = d.Exponent + 1 + 2; // significant digits up to the second decimal
    if (keep >= 18)
        return value; // no digit beyond the second decimal
    if (keep < 0)
        return 0.0; // below 0.001
    std::uint64_t cents = 0;
    for (int i = 0; i < keep; ++i)
        cents = cents * 10 + static_cast<std::uint64_t>(d.Digits[i] - '0');
    if (d.Digits[keep] >= '5')
        ++cents;
    // Read the decimal text back: cents/100 correctly rounded.
    const std::string text = std::to_string(cents) + "e-2";
    double result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return value < 0 ? -result : result;
}

QString RoundedMoneyText(double value) {
    return MoneyText(RoundMoney(value));
}

TDateTime StrToTime(const QString& text) {
    const QStringList parts = text.trimmed().split(TimeSeparator);
    if (parts.size() > 3)
        BadTime(text);
    int values[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i)
        if (!ReadTimePart(parts[i], values[i]))
            BadTime(text);
    if (values[0] > 23 || values[1] > 59 || values[2] > 59)
        BadTime(text);
    return EncodeTime(values[0], values[1], values[2]);
}

double StrToPrice(const QString& text) {
    const QString t = text.trimmed();
    // Optional sign, digits, optionally a decimal comma and more digits; at least one digit.
    std::string plain;
    bool digit = false;
    bool separator = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i == 0) {
            plain += static_cast<char>(c.unicode());
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            plain += static_cast<char>(c.unicode());
            digit = true;
        } else if (c == DecimalSeparator && !separator) {
            plain += '.';
            separator = true;
        } else {
            digit = false;
            break;
        }
    }
    double value = 0;
    const char* first = plain.data();
    if (!plain.empty() && plain[0] == '+')
        ++first;
    const auto r = digit ? std::from_chars(first, plain.data() + plain.size(), value)
                         : std::from_chars_result{first, std::errc::invalid_argument};
    if (!digit || r.ec != std::errc() || r.ptr != plain.data() + plain.size() || !std::isfinite(value))
        throw EConvertError(QStringLiteral("\"%1\" — не число: нужны цифры и, если надо, запятая").arg(text));
    return value;
}

} // namespace dialmera
