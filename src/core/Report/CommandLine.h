#pragma once

#include "core/common/DateTime.h"

#include <QStringList>
#include <functional>
#include <memory>

// The program started with arguments: the journal exported, a month reported on standard output or drawn
// as a chart into a file, from the data files in the data folder, read-only. No window, no single-instance
// lock: the commands run while the tray program runs.

class QObject;

namespace dialmera {

class TTextOutput;

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFileError = 1; // a data file could not be read, or the output not written
inline constexpr int ExitUsage = 2;     // unknown option, missing or extra value, malformed date

// True when the arguments (after the program's name) ask for a command of the command line: one of them
// is an option of ours, that is any `--name` or `--name=value` that is not an option of Qt's own, or one of
// the short spellings of the help and the version (-h, -help, -V, -v), as tools answer them. Qt takes
// its options with one dash or two (-style, --platform, -reverse ...), and those, their values and
// anything else start the tray program and reach Qt.
bool SelectsCommandLine(const QStringList& args);

// One of the options that Qt's application object, its platform plugins and the widget styles read from
// the command line, and whether it takes the next argument as its value.
struct TQtOption {
    const char* Name;
    bool TakesValue;
};
// The option of Qt's called `name` (without its dashes and any "=value"), or null.
const TQtOption* QtOption(const QString& name);

// What the chart's drawing needs of the program that runs the command: its fonts need an application
// object of QtGui. Called once the month has been read, just before the drawing; what it returns lives
// until the picture has been written. Null, or returning null: the caller has such an object already.
using TDrawingSetup = std::function<std::unique_ptr<QObject>()>;

// Runs the command of args (the arguments after the program's name). today: a whole day of the local
// calendar, the default month of the report and the day its estimate counts to. Flushes both outputs.
int RunCommandLine(const QStringList& args, TTextOutput& out, TTextOutput& err, TDateTime today,
                   const TDrawingSetup& beforeDrawing = {});

// The same on standard output and error, with today from the local clock.
int RunCommandLine(const QStringList& args, const TDrawingSetup& beforeDrawing);

} // namespace dialmera
