#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Limits the user sets in a small text file beside the data files, "limits.conf":
//
//     # a comment
//     month = 500            # money of the plan's period (the calendar month without period_start), in
//                            #   the units the window shows
//     connection = 1:00:00   # time of one connection, H:MM:SS
//     traffic = 20 GB        # the plan's traffic of its period: KB, MB or GB of 1024 (КБ, МБ, ГБ too)
//     period_start = 15      # the plan's period starts on that day of each month, 1 to 28
//     free_traffic = 01:00-07:00, 13:00-14:00   # local hours whose traffic neither counts nor is priced
//     mb_price = 0,5         # money of a megabyte beyond the quota (of all counted traffic without one),
//                            #   at most two decimals, as money is written
//     traffic_unit = 100 KB  # each connection's priced volume is rounded up to whole units
//
// Every line is optional; no file means no limits. A line that is not one of these is skipped and named, so
// that a typing mistake never passes unnoticed and never switches the other limits off.

namespace dialmera {

inline const QString LimitsFileName = QStringLiteral("limits.conf");
// Only the start of a longer file is read; the line that this cuts is skipped.
inline constexpr qint64 LimitsFileLimit = 4096;

// A line of the file that was skipped, and why.
struct TSkippedLine {
    int Number = 0; // from 1; 0 for the file as a whole
    QString Text;   // the line without its comment, cut to a readable length
    QString Reason;
    bool operator==(const TSkippedLine&) const = default;
};

// Local hours of free traffic, [Start, End) in seconds of the day; Start > End crosses midnight.
struct TFreeWindow {
    int Start = 0;
    int End = 0;
    bool operator==(const TFreeWindow&) const = default;
};

struct TLimits {
    std::optional<double> Month;                   // money of a month, more than 0
    std::optional<std::int64_t> ConnectionSeconds; // time of one connection, more than 0
    std::optional<std::uint64_t> TrafficBytes;     // the quota of a period, more than 0
    int PeriodStart = 1;                           // the day of the month a period starts on, 1 to 28
    std::vector<TFreeWindow> FreeTraffic;          // in the order the line gives them
    std::optional<double> MbPrice;                 // money of a megabyte (1024 * 1024 bytes), 0 or more
    std::optional<std::uint64_t> TrafficUnitBytes; // the unit priced volume is rounded up to, more than 0
    std::vector<TSkippedLine> Skipped;
    QString Problem; // the file is there but could not be read (a folder in its place): no limits then
    bool Exists = false;

    // A limit to keep to; a price or free hours are none.
    bool Any() const { return Month || ConnectionSeconds || TrafficBytes; }
    // A line of a plan that bills traffic: a quota, free hours, a price of a megabyte, or a period that is not
    // the calendar month ("period_start = 1" is the calendar month, as without the line).
    bool HasPlan() const { return TrafficBytes || PeriodStart != 1 || !FreeTraffic.empty() || MbPrice; }
    bool operator==(const TLimits&) const = default;
};

// The limits of the file's text (at most LimitsFileLimit bytes are looked at).
TLimits ParseLimits(const QByteArray& text);

// Reads the file in the data folder: only a regular file (or a link to one), never waited on. Never throws:
// what goes wrong is in Problem.
TLimits ReadLimits();
QString LimitsFilePath();

// "Файл «…», строка 3 («mont = 5»): неизвестный предел «mont»: бывают month …; строка пропущена." and the like.
QString SkippedLineText(const QString& path, const TSkippedLine& line);

// The report's section on the limits of a month: the limits and how far the month's money (the journal's
// and the running connection's) and the running connection's time are from them. monthSpent: money of
// the month; runningSeconds: time of the connection being timed, if any. Empty without a file. periodDays: for a
// plan whose period is not the calendar month, the money is of that period, named by its days
// ("15.12.2026–14.01.2027").
QString LimitsReportText(const TLimits& limits, const QString& path, double monthSpent,
                         std::optional<std::int64_t> runningSeconds, const QString& periodDays = {});

} // namespace dialmera
