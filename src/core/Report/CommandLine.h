#pragma once

#include "core/common/DateTime.h"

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
// is an option of ours, that is any `--name` or `--name=value` that is not an option of Qt's own, or one of
// the short spellings of the help and the version (-h, -help, -V, -v), as tools answer them. Qt takes
// its options with one dash or two (-style, --platform, -reverse ...), and those, their values and
// anything else start the tray program and reach Qt.
bool SelectsCommandLine(const QStringList& args);

// Why the tray program cannot start here, as one line for standard error; empty when it can. It needs a
// display: an X server (DISPLAY, or Qt's -display option) or a Wayland compositor (WAYLAND_DISPLAY), unless
// the platform picked (Qt's -platform option, else QT_QPA_PLATFORM) needs none, such as offscreen. Without
// this check Qt aborts with a message about reinstalling the application.
QString MissingDisplayText(const QStringList& args, const QByteArray& qpaPlatform, const QByteArray& display,
                           const QByteArray& waylandDisplay);

// Runs the command of args (the arguments after the program's name). today: a whole day of the local
// calendar, the default month of the report and the day its estimate counts to. Flushes both outputs.
int RunCommandLine(const QStringList& args, TTextOutput& out, TTextOutput& err, TDateTime today);

// The same on standard output and error, with today from the local clock.
int RunCommandLine(int argc, char** argv);

} // namespace dialmera
