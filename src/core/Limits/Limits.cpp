#include "core/Limits/Limits.h"

#include "core/Report/MonthReport.h"
#include "core/common/ControlCharacters.h"
#include "core/common/Errors.h"
#include "core/common/Files.h"
#include "core/common/Paths.h"
#include "core/common/Texts.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace dialmera {

namespace {

// Counted in UTF-16 units with the "…" included: a surrogate pair takes two, an escape its full
// written length.
constexpr qsizetype ShownLineLength = 60;

// Every key the file knows, for the line whose key is none of them.
const QString KnownKeys = QStringLiteral(
    "бывают month (расходы за месяц), connection (время одного подключения), traffic (трафик за период "
    "тарифа), period_start (день начала периода), free_traffic (часы бесплатного трафика), mb_price (цена "
    "мегабайта) и traffic_unit (единица округления трафика)");

// Why a line of an amount of traffic was skipped; %1 is an example.
const QString NeedVolume = QStringLiteral("нужен объём в KB, MB или GB, например %1");

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\v') ||
           c == QLatin1Char('\f');
}

// A "#" starts a comment at the start of a line or after a blank, as in the link pattern file.
QString WithoutComment(const QString& line) {
    // "month = 500 # cap" loses its end, while "500#cap" stays whole, so ParseMoney then refuses
    // it and the line is reported.
    for (qsizetype i = 0; i < line.size(); ++i)
        if (line[i] == QLatin1Char('#') && (i == 0 || IsBlank(line[i - 1])))
            return line.left(i);
    return line;
}

// A number as the window writes money: whole units, and at most two decimals after a comma (or a full stop);
// in hundredths, exactly.
std::optional<std::int64_t> ParseHundredths(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A([0-9]{1,12})(?:[.,]([0-9]{1,2}))?\\z"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString decimals = m.captured(2).leftJustified(2, QLatin1Char('0'));
    return m.captured(1).toLongLong() * 100 + decimals.toLongLong();
}

// Money as the window writes it. Both numbers are exact in a double, so the quotient is the double nearest to
// the written value, as reading the text as a double gives it.
std::optional<double> ParseMoney(const QString& text) {
    const std::optional<std::int64_t> hundredths = ParseHundredths(text);
    if (!hundredths)
        return std::nullopt;
    return static_cast<double>(*hundredths) / 100;
}

// An amount of traffic: a number as money is written, a blank or none, and KB, MB or GB (КБ, МБ, ГБ; in any
// case) of 1024; to the nearest byte, in integers. More than 2^63 bytes is no amount.
std::optional<std::uint64_t> ParseVolume(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A(\\S+?)[ \\t]*(KB|MB|GB|КБ|МБ|ГБ)\\z"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<std::int64_t> hundredths = ParseHundredths(m.captured(1));
    if (!hundredths)
        return std::nullopt;
    const QChar unit = m.captured(2).front().toUpper();
    const int power = unit == QLatin1Char('K') || unit == QChar(0x041A)   ? 1
                      : unit == QLatin1Char('M') || unit == QChar(0x041C) ? 2
                                                                          : 3;
    const unsigned __int128 bytes = (static_cast<unsigned __int128>(*hundredths) << (10 * power)) + 50;
    if (bytes / 100 > static_cast<unsigned __int128>(INT64_MAX))
        return std::nullopt;
    return static_cast<std::uint64_t>(bytes / 100);
}

// A day of the month a period can start on in every month.
std::optional<int> ParsePeriodStart(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A[0-9]{1,2}\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const int day = text.toInt();
    return day >= 1 && day <= 28 ? std::optional(day) : std::nullopt;
}

// Windows "HH:MM-HH:MM" (hours 0 to 23, a leading zero optional) separated by commas, blanks around either
// allowed. A window whose start is its end is no window: the whole day and none read alike.
struct TParsedWindows {
    std::vector<TFreeWindow> Windows;
    QString Empty; // the first window whose start is its end, as written
};
std::optional<TParsedWindows> ParseFreeWindows(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("\\A([01]?[0-9]|2[0-3]):([0-5][0-9])[ \\t]*-[ \\t]*([01]?[0-9]|2[0-3]):([0-5][0-9])\\z"));
    TParsedWindows parsed;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString window = piece.trimmed();
        const QRegularExpressionMatch m = form.match(window);
        if (!m.hasMatch())
            return std::nullopt;
        const TFreeWindow w{m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60,
                            m.captured(3).toInt() * 3600 + m.captured(4).toInt() * 60};
        if (w.Start == w.End && parsed.Empty.isEmpty())
            parsed.Empty = window;
        parsed.Windows.push_back(w);
    }
    return parsed;
}

// H:MM:SS, hours past 24 allowed.
std::optional<std::int64_t> ParseDuration(const QString& text) {
    // Minutes and seconds need two digits each and stay below 60, so ninety minutes is "1:30:00"
    // (3600 + 1800 = 5400). Five digits of hours keep the sum below 360 million seconds.
    static const QRegularExpression form(QStringLiteral("\\A([0-9]{1,5}):([0-5][0-9]):([0-5][0-9])\\z"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 + m.captured(3).toLongLong();
}

// A line of the file as the report and the notices show it: its controls but tabs written out ("\x1b",
// "\u202e"), cut to ShownLineLength characters with "…", never inside an escape or a character.
QString Shown(const QString& text) {
    // The text is first split into pieces that must not be cut, and the length is summed over
    // them, since an escape is longer than the character it stands for.
    QStringList pieces;
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        QString piece;
        if (IsControlCharacter(c) && c != U'\t') // a tab is a blank, as the file's reader takes it
            piece = EscapedControl(c);
        else if (QChar::isSurrogate(c))
            piece = QChar(QChar::ReplacementCharacter); // half of a pair
        else
            piece = text.mid(i, pair ? 2 : 1);
        length += piece.size();
        pieces << piece;
        i += pair ? 2 : 1;
    }
    if (length <= ShownLineLength)
        return pieces.join(QString());
    // One place is left for "…". With 57 units taken, a four-unit escape would make 61, more than
    // 59, so the text ends before it.
    QString shown;
    for (const QString& piece : pieces) {
        if (shown.size() + piece.size() > ShownLineLength - 1)
            break;
        shown += piece;
    }
    return shown + QChar(0x2026);
}

} // namespace

TLimits ParseLimits(const QByteArray& bytes) {
    TLimits limits;
    limits.Exists = true;
    QByteArray head = bytes.left(LimitsFileLimit + 1);
    bool cut = false;
    if (head.size() > LimitsFileLimit) {
        // The line that the limit cuts is not read; a line end just past the limit cuts none.
        head.truncate(head.lastIndexOf('\n') + 1);
        cut = true;
    }
    const QStringList lines = QString::fromUtf8(head).split(QLatin1Char('\n'));
    int monthLine = 0, connectionLine = 0, trafficLine = 0;
    int periodStartLine = 0, freeTrafficLine = 0, mbPriceLine = 0, trafficUnitLine = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        const QString line = WithoutComment(lines[i]).trimmed();
        if (line.isEmpty())
            continue;
        const auto skip = [&](const QString& reason) { limits.Skipped.push_back({number, Shown(line), reason}); };
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            skip(QStringLiteral("нет знака «=»; нужна строка вида «month = 500» или «connection = 1:00:00»"));
            continue;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // One limit of a key: its value, more than 0, given once.
        const auto take = [&](auto parsed, auto& limit, int& given, const QString& form) {
            if (!parsed)
                skip(form);
            else if (*parsed <= 0)
                skip(QStringLiteral("предел должен быть больше нуля"));
            else if (given)
                skip(QStringLiteral("предел %1 уже задан в строке %2").arg(key).arg(given));
            else {
                limit = parsed;
                given = number;
            }
        };
        // A value that is not a limit, given once.
        const auto once = [&](int& given) {
            if (given) {
                skip(QStringLiteral("значение %1 уже задано в строке %2").arg(key).arg(given));
                return false;
            }
            given = number;
            return true;
        };
        if (key == QStringLiteral("month")) {
            take(ParseMoney(value), limits.Month, monthLine,
                 QStringLiteral("нужна сумма в единицах, например 500 или 499,50"));
        } else if (key == QStringLiteral("connection")) {
            take(ParseDuration(value), limits.ConnectionSeconds, connectionLine,
                 QStringLiteral("нужно время Ч:ММ:СС, например 1:30:00"));
        } else if (key == QStringLiteral("traffic")) {
            take(ParseVolume(value), limits.TrafficBytes, trafficLine, NeedVolume.arg(QStringLiteral("20 GB")));
        } else if (key == QStringLiteral("period_start")) {
            const std::optional<int> day = ParsePeriodStart(value);
            if (!day)
                skip(QStringLiteral("нужен день месяца от 1 до 28, например 15"));
            else if (once(periodStartLine))
                limits.PeriodStart = *day;
        } else if (key == QStringLiteral("free_traffic")) {
            const std::optional<TParsedWindows> windows = ParseFreeWindows(value);
            if (!windows)
                skip(QStringLiteral("нужны часы вида 01:00-07:00, несколько через запятую"));
            else if (!windows->Empty.isEmpty())
                skip(QStringLiteral("в часах «%1» начало совпадает с концом").arg(Shown(windows->Empty)));
            else if (once(freeTrafficLine))
                limits.FreeTraffic = windows->Windows;
        } else if (key == QStringLiteral("mb_price")) {
            const std::optional<double> price = ParseMoney(value);
            if (!price)
                skip(QStringLiteral("нужна цена мегабайта в единицах, например 0,5"));
            else if (once(mbPriceLine))
                limits.MbPrice = price;
        } else if (key == QStringLiteral("traffic_unit")) {
            const std::optional<std::uint64_t> unit = ParseVolume(value);
            if (!unit)
                skip(NeedVolume.arg(QStringLiteral("100 KB")));
            else if (*unit == 0)
                skip(QStringLiteral("единица должна быть больше нуля"));
            else if (once(trafficUnitLine))
                limits.TrafficUnitBytes = unit;
        } else {
            skip(QStringLiteral("неизвестный предел «%1»: ").arg(Shown(key)) + KnownKeys);
        }
    }
    if (cut)
        limits.Skipped.push_back(
            {0, QString(), QStringLiteral("файл длиннее %1 байт: всё, что дальше, не прочитано").arg(LimitsFileLimit)});
    return limits;
}

QString LimitsFilePath() {
    return DataFile(LimitsFileName);
}

TLimits ReadLimits() {
    const QString path = LimitsFilePath();
    struct stat st;
    // Only a path that does not exist counts as "no limits file". Any other stat failure goes on
    // to the read, so that its error can reach the user as Problem.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT)
        return {};
    try {
        return ParseLimits(
            ReadRegularFile(path, LimitsFileLimit + 1, QStringLiteral("Не удаётся прочитать файл пределов")));
    } catch (const EInOutError& e) {
        // Month and ConnectionSeconds stay unset, so TLimitWatch checks nothing, while Exists
        // makes LimitsReportText still show the problem.
        TLimits limits;
        limits.Exists = true;
        limits.Problem = e.Message() + QStringLiteral(" Пределы не действуют.");
        return limits;
    }
}

QString SkippedLineText(const QString& path, const TSkippedLine& line) {
    if (line.Number == 0)
        return QStringLiteral("Файл «%1»: %2.").arg(EscapeControls(path, false), line.Reason);
    // The text and the reason go in with one call, so a "%4" inside the quoted line stays as
    // written.
    return QStringLiteral("Файл «%1», строка %2 («%3»): %4; строка пропущена.")
        .arg(EscapeControls(path, false))
        .arg(line.Number)
        .arg(line.Text, line.Reason);
}

QString LimitsReportText(const TLimits& limits, const QString& path, double monthSpent,
                         std::optional<std::int64_t> runningSeconds, const QString& periodDays) {
    if (!limits.Exists)
        return {};
    QStringList lines;
    lines << QStringLiteral("Пределы из файла «%1»:").arg(path);
    if (!limits.Problem.isEmpty())
        lines << QStringLiteral("  ") + limits.Problem;
    else if (!limits.Any())
        lines << QStringLiteral("  в файле нет ни одного предела.");
    if (limits.Month) {
        const double limit = *limits.Month;
        const double spent = RoundMoney(monthSpent);
        const int percent = static_cast<int>(std::floor(spent / limit * 100));
        QString line = QStringLiteral("  Расходы за %1: предел %2 единиц, израсходовано %3 единиц (%4 %), ")
                           .arg(periodDays.isEmpty() ? QStringLiteral("месяц") : QStringLiteral("период ") + periodDays,
                                MoneyText(limit), MoneyText(spent))
                           .arg(percent);
        line += spent < limit
                    ? QStringLiteral("до предела %1 единиц.").arg(RoundedMoneyText(limit - spent))
                    : QStringLiteral("предел достигнут, сверх него %1 единиц.").arg(RoundedMoneyText(spent - limit));
        lines << line;
    }
    if (limits.ConnectionSeconds) {
        const std::int64_t limit = *limits.ConnectionSeconds;
        QString line = QStringLiteral("  Время одного подключения: предел %1").arg(SecondsText(limit));
        if (runningSeconds)
            line += QStringLiteral("; идущее подключение длится %1, %2")
                        .arg(SecondsText(*runningSeconds),
                             *runningSeconds < limit
                                 ? QStringLiteral("до предела %1.").arg(SecondsText(limit - *runningSeconds))
                                 : QStringLiteral("предел достигнут."));
        else
            line += QLatin1Char('.');
        lines << line;
    }
    for (const TSkippedLine& skipped : limits.Skipped)
        lines << QStringLiteral("  ") + SkippedLineText(path, skipped);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace dialmera
