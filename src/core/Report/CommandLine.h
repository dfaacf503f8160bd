#pragma once

#include "common/DateTime.h"

#include <QStringList>

// The program started with arguments: the journal exported or a month reported on standard output, from
// the data files beside the executable, read-only. No window, no application object, no single-instance
// lock: the commands run while the tray program runs.

namespace dialmera {

class TTextOutput;

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFileError = 1; // a data file could not be read, or the output not written
inline constexpr int ExitUsage = 2;     // unknown option, missing or extra value, malformed date

// True when the arguments (after the program's name) ask for a command of the command line: one of them
// is an option of ours, that is any `--name` or `--name=value` that is not an option of Qt's own. Qt takes
// its options with one dash or two (-style, --platform, -reverse ...), and those, their values and
// anything else start the tray program and reach Qt.
bool SelectsCommandLine(const QStringList& args);

// Runs the command of args (the arguments after the program's name). today: a whole day of the local
// calendar, the default month of the report and the day its estimate counts to. Flushes both outputs.
int RunCommandLine(const QStringList& args, TTextOutput& out, TTextOutput& err, TDateTime today);

// The same on standard output and error, with today from the local clock.
int RunCommandLine(int argc, char** argv);

} // namespace dialmera
