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

constexpr qsizetype ShownLineLength = 60;

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\v') ||
           c == QLatin1Char('\f');
}

// A "#" starts a comment at the start of a line or after a blank, as in the link pattern file.
QString WithoutComment(const QString& line) {
    for (qsizetype i = 0; i < line.size(); ++i)
        if (line[i] == QLatin1Char('#') && (i == 0 || IsBlank(line[i - 1])))
            return line.left(i);
    return line;
}

// Money as the window writes it: whole units, and at most two decimals after a comma (or a full stop).
std::optional<double> ParseMoney(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A[0-9]{1,12}(?:[.,][0-9]{1,2})?\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QString dotted = text;
    dotted.replace(QLatin1Char(','), QLatin1Char('.'));
    return dotted.toDouble();
}

// H:MM:SS, hours past 24 allowed.
std::optional<std::int64_t> ParseDuration(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A([0-9]{1,5}):([0-5][0-9]):([0-5][0-9])\\z"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 + m.captured(3).toLongLong();
}

// A line of the file as the report and the notices show it: its controls but tabs written out ("\x1b",
// "\u202e"), cut to ShownLineLength characters with "…", never inside an escape or a character.
QString Shown(const QString& text) {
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
    int monthLine = 0, connectionLine = 0;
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
        if (key == QStringLiteral("month")) {
            take(ParseMoney(value), limits.Month, monthLine,
                 QStringLiteral("нужна сумма в единицах, например 500 или 499,50"));
        } else if (key == QStringLiteral("connection")) {
            take(ParseDuration(value), limits.ConnectionSeconds, connectionLine,
                 QStringLiteral("нужно время Ч:ММ:СС, например 1:30:00"));
        } else {
            skip(QStringLiteral("неизвестный предел «%1»: бывают month (расходы за месяц) и connection "
                                "(время одного подключения)")
                     .arg(Shown(key)));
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
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT)
        return {};
    try {
        return ParseLimits(
            ReadRegularFile(path, LimitsFileLimit + 1, QStringLiteral("Не удаётся прочитать файл пределов")));
    } catch (const EInOutError& e) {
        TLimits limits;
        limits.Exists = true;
        limits.Problem = e.Message() + QStringLiteral(" Пределы не действуют.");
        return limits;
    }
}

QString SkippedLineText(const QString& path, const TSkippedLine& line) {
    if (line.Number == 0)
        return QStringLiteral("Файл «%1»: %2.").arg(EscapeControls(path, false), line.Reason);
    return QStringLiteral("Файл «%1», строка %2 («%3»): %4; строка пропущена.")
        .arg(EscapeControls(path, false))
        .arg(line.Number)
        .arg(line.Text, line.Reason);
}

QString LimitsReportText(const TLimits& limits, const QString& path, double monthSpent,
                         std::optional<std::int64_t> runningSeconds) {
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
        QString line = QStringLiteral("  Расходы за месяц: предел %1 единиц, израсходовано %2 единиц (%3 %), ")
                           .arg(MoneyText(limit), MoneyText(spent))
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
