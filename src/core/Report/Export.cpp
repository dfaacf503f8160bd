#include "core/Report/Export.h"

#include "core/Interfase/TrafficFiles.h"

#include "core/Report/ReadOnlyFiles.h"
#include "core/Report/TextOutput.h"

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

// The shortest round-trip text in fixed notation, or nothing for a value that is not finite. A zero is "0"
// whatever its sign, as JSON writes it.
char* PutCost(char* p, char* end, double cost) {
    if (!std::isfinite(cost))
        return p;
    if (cost == 0) {
        *p++ = '0';
        return p;
    }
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

char* PutDuration(char* p, char* end, TDateTime duration, bool json);

constexpr std::string_view CsvHeader = "date,start,end,duration,cost,received,sent\r\n";

// The bytes received and sent, or nothing for traffic that is not known (CSV: empty, JSON: null).
char* PutBytes(char* p, char* end, const std::optional<std::uint64_t>& bytes, bool json) {
    if (bytes)
        return std::to_chars(p, end, *bytes).ptr;
    if (!json)
        return p;
    std::memcpy(p, "null", 4);
    return p + 4;
}

void WriteCsvRecord(TTextOutput& out, TDateCache& dates, const TConnectionRec& rec,
                    const std::optional<TTraffic>& traffic) {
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
    p = PutDuration(p, line + sizeof line, rec.Duration, false);
    *p++ = ',';
    p = PutCost(p, line + sizeof line - 48, rec.Cost);
    *p++ = ',';
    p = PutBytes(p, line + sizeof line, traffic ? std::optional(traffic->Received) : std::nullopt, false);
    *p++ = ',';
    p = PutBytes(p, line + sizeof line, traffic ? std::optional(traffic->Sent) : std::nullopt, false);
    *p++ = '\r';
    *p++ = '\n';
    out.Append(std::string_view(line, static_cast<std::size_t>(p - line)));
}

// A JSON number as Qt's JSON writer spells a double: a whole number up to 2^53 in plain digits; any other
// value in the shorter of plain and exponent notation (plain on a tie), from the shortest digits that read
// back to it, with at least two exponent digits. Not finite: null. At most 26 characters.
char* PutJsonNumber(char* p, double value) {
    if (!std::isfinite(value)) {
        std::memcpy(p, "null", 4);
        return p + 4;
    }
    if (value == 0) {
        *p++ = '0';
        return p;
    }
    char sci[32];
    char* const sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    // sci holds [-]d[.ddd]e(+|-)xx[x]: gather the digits and the exponent.
    const char* q = sci;
    const bool negative = *q == '-';
    q += negative;
    char digits[20];
    int count = 0;
    for (; *q != 'e'; ++q)
        if (*q != '.')
            digits[count++] = *q;
    int exponent = 0;
    std::from_chars(q + 1 + (q[1] == '+'), sciEnd, exponent);
    const int point = exponent + 1; // digits before the decimal point; zero or less: zeros after it
    const int plainLength = negative + (point <= 0 ? 2 - point + count : point >= count ? point : count + 1);
    const bool whole = std::fabs(value) <= 9007199254740992.0 && value == std::trunc(value);
    if (!whole && plainLength > sciEnd - sci) {
        std::memcpy(p, sci, static_cast<std::size_t>(sciEnd - sci));
        return p + (sciEnd - sci);
    }
    if (negative)
        *p++ = '-';
    if (point <= 0) {
        *p++ = '0';
        *p++ = '.';
        std::memset(p, '0', static_cast<std::size_t>(-point));
        p += -point;
        std::memcpy(p, digits, static_cast<std::size_t>(count));
        return p + count;
    }
    if (point >= count) {
        std::memcpy(p, digits, static_cast<std::size_t>(count));
        p += count;
        std::memset(p, '0', static_cast<std::size_t>(point - count));
        return p + (point - count);
    }
    std::memcpy(p, digits, static_cast<std::size_t>(point));
    p += point;
    *p++ = '.';
    std::memcpy(p, digits + point, static_cast<std::size_t>(count - point));
    return p + (count - point);
}

// A duration in whole seconds. Beyond the range of whole milliseconds (a value no sound program writes) the
// stored value is kept as far as the text can carry it: its seconds as a JSON number (1e300 days is
// 8.64e+304); not a number at all: nothing, which JSON writes as null.
char* PutDuration(char* p, char* end, TDateTime duration, bool json) {
    const double msecs = std::round(duration * MSecsPerDay);
    if (std::fabs(msecs) < 9.0e18)
        return std::to_chars(p, end, WholeSeconds(duration)).ptr;
    if (std::isfinite(duration))
        return PutJsonNumber(p, std::trunc(duration * SecsPerDay));
    if (!json)
        return p;
    std::memcpy(p, "null", 4);
    return p + 4;
}

template <std::size_t N> char* PutLiteral(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + (N - 1);
}

// One object, written straight into the output with its keys in the order of the CSV header. Its strings
// are digits and separators only, so none needs an escape.
void WriteJsonRecord(TTextOutput& out, TDateCache& dates, const TConnectionRec& rec,
                     const std::optional<TTraffic>& traffic) {
    char line[224];
    char* p = PutLiteral(line, "{\"date\":\"");
    std::memcpy(p, dates.Text(rec.Date), 10);
    p = PutLiteral(p + 10, "\",\"start\":\"");
    p = PutClock(p, rec.StartTime);
    p = PutLiteral(p, "\",\"end\":\"");
    p = PutClock(p, rec.EndTime);
    p = PutLiteral(p, "\",\"duration\":");
    p = PutDuration(p, line + sizeof line, rec.Duration, true);
    p = PutLiteral(p, ",\"cost\":");
    p = PutJsonNumber(p, rec.Cost);
    p = PutLiteral(p, ",\"received\":");
    p = PutBytes(p, line + sizeof line, traffic ? std::optional(traffic->Received) : std::nullopt, true);
    p = PutLiteral(p, ",\"sent\":");
    p = PutBytes(p, line + sizeof line, traffic ? std::optional(traffic->Sent) : std::nullopt, true);
    *p++ = '}';
    out.Append(std::string_view(line, static_cast<std::size_t>(p - line)));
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

QString JsonNumberText(double value) {
    char buffer[32];
    return QString::fromLatin1(buffer, static_cast<qsizetype>(PutJsonNumber(buffer, value) - buffer));
}

TExportResult ExportJournal(TJournalReader& journal, TExportFormat format, const TDatePeriod& range, TTextOutput& out) {
    TExportResult result;
    TDateCache dates;
    if (format == TExportFormat::Csv)
        out.Append(CsvHeader);
    else
        out.Append(std::string_view("["));
    // Each record's traffic from "Traffic.data" beside the journal, read along with it.
    TTrafficScan traffic;
    journal.ForEachNumbered([&](std::int64_t number, const TConnectionRec& rec) {
        if (!ExportableDates.Holds(rec.Date)) {
            ++result.BadDates;
            return;
        }
        if (!range.Holds(rec.Date))
            return;
        if (format == TExportFormat::Csv) {
            WriteCsvRecord(out, dates, rec, traffic.Of(number, rec));
        } else {
            out.Append(std::string_view(result.Written == 0 ? "\n" : ",\n"));
            WriteJsonRecord(out, dates, rec, traffic.Of(number, rec));
        }
        ++result.Written;
    });
    if (format == TExportFormat::Json)
        out.Append(std::string_view(result.Written == 0 ? "]\n" : "\n]\n"));
    return result;
}

} // namespace dialmera
