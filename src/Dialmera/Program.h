#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QObject;

namespace dialmera {

class Dialogs;
class InstanceGuard;

// The id of the program's menu entry (its file is DesktopFileId + ".desktop"): the windows' app id.
inline constexpr const char* DesktopFileId = "org.dialmera.Dialmera";

// The notice a second start shows before it ends.
inline constexpr const char* AlreadyRunningText =
    "Dialmera уже запущен! Активизируйте его двойным щелчком по его иконке в System Tray (в правом нижнем углу "
    "экрана).";

// Why the tray program cannot start here, as one line for standard error; empty when it can. It needs a
// display: an X server (DISPLAY, or Qt's -display option) or a Wayland compositor (WAYLAND_DISPLAY), unless
// the platform picked (Qt's -platform option, else QT_QPA_PLATFORM) needs none, such as offscreen. Without
// this check Qt aborts with a message about reinstalling the application.
QString MissingDisplayText(const QStringList& args, const QByteArray& qpaPlatform, const QByteArray& display,
                           const QByteArray& waylandDisplay);

// What the command line's chart needs to draw: an application object of QtGui on Qt's offscreen platform,
// which needs no display. Null when the process has one already.
std::unique_ptr<QObject> OffscreenApplication();

// True when this start must end: another instance runs (the notice has been shown and dismissed), or the
// lock cannot be taken at all (a message has said why).
bool RefuseSecondInstance(InstanceGuard& guard, Dialogs& dialogs);

// Ends the process with code once seconds have passed, from a thread of its own, unless it has ended by
// then. For the application object's teardown alone: Qt's Wayland platform can wait there forever on an
// event thread of its own, once all has been saved and the lock given back.
void EndWithin(int code, int seconds);

// Removes what a crash left half written: the new checkpoint, the scratch file of a deletion, new settings,
// scheme and autostart files that never replaced the old ones. Only once this instance holds its locks.
void RemoveStaleTemporaries();

// What the application object is told once the start goes ahead: its name, the menu entry's id, the
// windows' icon, and that closing a window does not end the program.
void SetUpApplication();

// The program: one instance, its three windows with the platform's services, the message loop. Returns the
// exit code. Started with an option of ours, it runs the command-line commands instead
// (core/Report/CommandLine.h).
int RunProgram(int argc, char** argv);

} // namespace dialmera
