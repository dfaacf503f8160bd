#include "Report/Export.h"

#include "Report/ReadOnlyFiles.h"
#include "Report/TextOutput.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <charconv>
#include <cmath>
#include <cstring>

namespace dialmera {

namespace {

// Writes n as exactly `width` decimal digits at p; returns the end.
char* Digits(char* p, std::int64_t n, int width) {
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return p + width;
}

// YYYY-MM-DD of a date in ExportableDates; 10 characters.
char* PutDate(char* p, TDateTime date) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    p = Digits(p, y, 4);
    *p++ = '-';
    p = Digits(p, m, 2);
    *p++ = '-';
    return Digits(p, d, 2);
}

// HH:MM:SS of a time of day, by the rule of the window's time texts: rounded to the millisecond, the
// time of day of its absolute value. 8 characters.
char* PutClock(char* p, TDateTime time) {
    const double msecs = std::fabs(std::round(time * MSecsPerDay));
    const auto dayMsecs = static_cast<std::int64_t>(MSecsPerDay);
    const std::int64_t ms = msecs < 9.0e18 ? static_cast<std::int64_t>(msecs) % dayMsecs : 0;
    const std::int64_t secs = ms / 1000;
    p = Digits(p, secs / 3600, 2);
    *p++ = ':';
    p = Digits(p, secs / 60 % 60, 2);
    *p++ = ':';
    return Digits(p, secs % 60, 2);
}

// The shortest round-trip text in fixed notation, or nothing for a value that is not finite.
char* PutCost(char* p, char* end, double cost) {
    if (!std::isfinite(cost))
        return p;
    return std::to_chars(p, end, cost, std::chars_format::fixed).ptr;
}

// Remembers the text of the last date: a journal holds runs of records of one day.
class TDateCache {
public:
    const char* Text(TDateTime date) {
        if (!Valid || std::memcmp(&date, &Date, sizeof date) != 0) {
            PutDate(Buffer, date);
            Date = date;
            Valid = true;
        }
        return Buffer;
    }

private:
    bool Valid = false;
    TDateTime Date = 0;
    char Buffer[10];
};

constexpr std::string_view CsvHeader = "date,start,end,duration,cost\r\n";

void WriteCsvRecord(TTextOutput& out, TDateCache& dates, const TConnectionRec& rec) {
    // A cost in fixed notation takes at most about 330 characters (the smallest subnormal double).
    char line[512];
    char* p = line;
    std::memcpy(p, dates.Text(rec.Date), 10);
    p += 10;
    *p++ = ',';
    p = PutClock(p, rec.StartTime);
    *p++ = ',';
    p = PutClock(p, rec.EndTime);
    *p++ = ',';
    p = std::to_chars(p, line + sizeof line, WholeSeconds(rec.Duration)).ptr;
    *p++ = ',';
    p = PutCost(p, line + sizeof line - 2, rec.Cost);
    *p++ = '\r';
    *p++ = '\n';
    out.Append(std::string_view(line, static_cast<std::size_t>(p - line)));
}

struct TJsonKeys {
    const QString Date = QStringLiteral("date");
    const QString Start = QStringLiteral("start");
    const QString End = QStringLiteral("end");
    const QString Duration = QStringLiteral("duration");
    const QString Cost = QStringLiteral("cost");
};

// One object, serialised by itself: the array is never held whole.
void WriteJsonRecord(TTextOutput& out, TDateCache& dates, const TJsonKeys& keys, const TConnectionRec& rec) {
    char clock[8];
    QJsonObject object;
    object.insert(keys.Date, QString::fromLatin1(dates.Text(rec.Date), 10));
    PutClock(clock, rec.StartTime);
    object.insert(keys.Start, QString::fromLatin1(clock, 8));
    PutClock(clock, rec.EndTime);
    object.insert(keys.End, QString::fromLatin1(clock, 8));
    object.insert(keys.Duration, QJsonValue(static_cast<qint64>(WholeSeconds(rec.Duration))));
    // QJsonDocument writes a value that is not finite as null.
    object.insert(keys.Cost, rec.Cost);
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    out.Append(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

} // namespace

QString IsoDateText(TDateTime date) {
    char buffer[10];
    PutDate(buffer, date);
    return QString::fromLatin1(buffer, 10);
}

QString ClockText(TDateTime time) {
    char buffer[8];
    PutClock(buffer, time);
    return QString::fromLatin1(buffer, 8);
}

std::int64_t WholeSeconds(TDateTime duration) {
    // Rounded to the millisecond first, as the window's time texts are, then cut to the second.
    const double msecs = std::round(duration * MSecsPerDay);
    if (!(std::fabs(msecs) < 9.0e18))
        return 0;
    return static_cast<std::int64_t>(msecs) / 1000;
}

QString CostText(double cost) {
    char buffer[400];
    return QString::fromLatin1(buffer, static_cast<qsizetype>(PutCost(buffer, buffer + sizeof buffer, cost) - buffer));
}

TExportResult ExportJournal(TJournalReader& journal, TExportFormat format, const TDatePeriod& range, TTextOutput& out) {
    TExportResult result;
    TDateCache dates;
    const TJsonKeys keys;
    if (format == TExportFormat::Csv)
        out.Append(CsvHeader);
    else
        out.Append(std::string_view("["));
    journal.ForEach([&](const TConnectionRec& rec) {
        if (!ExportableDates.Holds(rec.Date)) {
            ++result.BadDates;
            return;
        }
        if (!range.Holds(rec.Date))
            return;
        if (format == TExportFormat::Csv) {
            WriteCsvRecord(out, dates, rec);
        } else {
            out.Append(std::string_view(result.Written == 0 ? "\n" : ",\n"));
            WriteJsonRecord(out, dates, keys, rec);
        }
        ++result.Written;
    });
    if (format == TExportFormat::Json)
        out.Append(std::string_view(result.Written == 0 ? "]\n" : "\n]\n"));
    return result;
}

} // namespace dialmera
