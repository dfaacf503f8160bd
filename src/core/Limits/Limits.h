#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Limits the user sets in a small text file beside the data files, "limits.conf":
//
//     # a comment
//     month = 500            # money of a calendar month, in the units the window shows
//     connection = 1:00:00   # time of one connection, H:MM:SS
//
// Both are optional; no file means no limits. A line that is not one of these is skipped and named, so
// that a typing mistake never passes unnoticed and never switches the other limit off.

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

struct TLimits {
    std::optional<double> Month;                   // money of a month, more than 0
    std::optional<std::int64_t> ConnectionSeconds; // time of one connection, more than 0
    std::vector<TSkippedLine> Skipped;
    QString Problem; // the file is there but could not be read (a folder in its place): no limits then
    bool Exists = false;

    bool Any() const { return Month || ConnectionSeconds; }
    bool operator==(const TLimits&) const = default;
};

// The limits of the file's text (at most LimitsFileLimit bytes are looked at).
TLimits ParseLimits(const QByteArray& text);

// Reads the file in the data folder: only a regular file (or a link to one), never waited on. Never throws:
// what goes wrong is in Problem.
TLimits ReadLimits();
QString LimitsFilePath();

// "Файл «…», строка 3 («mont = 5»): неизвестный предел «mont» …; строка пропущена." and the like.
QString SkippedLineText(const QString& path, const TSkippedLine& line);

// The report's section on the limits of a month: the limits and how far the month's money (the journal's
// and the running connection's) and the running connection's time are from them. monthSpent: money of
// the month; runningSeconds: time of the connection being timed, if any. Empty without a file.
QString LimitsReportText(const TLimits& limits, const QString& path, double monthSpent,
                         std::optional<std::int64_t> runningSeconds);

} // namespace dialmera
