#include "gui/Dialmera/Program.h"

#include "core/Interfase/Journal.h"
#include "core/ReadOption/Option.h"
#include "core/Report/CommandLine.h"
#include "core/common/Paths.h"
#include "gui/About/Form3.h"
#include "gui/Interfase/Form2.h"
#include "gui/Option/Form1.h"
#include "gui/controls/AppIcon.h"
#include "platform/InstanceGuard.h"
#include "platform/linux/DbusNotifications.h"
#include "platform/linux/ModalFront.h"
#include "platform/linux/QtDesktop.h"
#include "platform/linux/QtDialogs.h"
#include "platform/linux/QtTrayIcon.h"
#include "platform/linux/RasConnectionProbe.h"
#include "platform/linux/SessionBusGate.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/XdgAutostart.h"

#include <QApplication>
#include <cstdio>

namespace dialmera {

bool RefuseSecondInstance(InstanceGuard& guard, Dialogs& dialogs) {
    switch (guard.TryAcquire()) {
    case InstanceGuard::TResult::Acquired:
        return false;
    case InstanceGuard::TResult::HeldByOther:
        dialogs.Information(nullptr, QStringLiteral("Information"), QString::fromUtf8(AlreadyRunningText));
        return true;
    case InstanceGuard::TResult::Unavailable:
        break;
    }
    // Not another instance: the lock itself is wrong. Said so, and nothing starts.
    dialogs.FatalError(nullptr, guard.Problem());
    return true;
}

void RemoveStaleTemporaries() {
    RemoveStaleJournalFiles();
    TOption::RemoveStaleTemporaries();
    XdgAutostart::RemoveStaleTemporaries();
}

void SetUpApplication() {
    // No display name: the desktop would append it to every window title ("Confirm" must read as it is).
    // The name is also the windows' WM_CLASS, which the menu entry names as StartupWMClass.
    QApplication::setApplicationName(QStringLiteral("Dialmera"));
    // The menu entry's name: a Wayland compositor matches the windows to it by this id (the app id).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileId));
    QApplication::setWindowIcon(AppIcon());
    // The windows hide to the tray; only closing the main window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // A modal window comes back on top where the window system lets the window it blocks cover it.
    ModalFront::Install();
}

int RunProgram(int argc, char** argv) {
    // An option of ours selects the command-line commands: no application object, no window, no lock.
    // Qt's own options (-style, -platform, -reverse ...) start the tray program and reach Qt.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (SelectsCommandLine(args))
        return RunCommandLine(argc, argv);
    // Started where no desktop session is (over ssh, from a script): one line says so, rather than Qt's abort.
    const QString missingDisplay =
        MissingDisplayText(args, qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
    if (!missingDisplay.isEmpty()) {
        std::fputs(missingDisplay.toLocal8Bit().constData(), stderr);
        return 1;
    }
    // The loader looks a library up among all those it holds, in the order they came, at every load: the
    // connection library, loaded twice a second, comes before the application object brings Qt's plugins.
    RasConnectionProbe probe;
    probe.Preload();
    // The session bus is asked, with a time limit, while the rest starts: until it answers Qt cannot reach it.
    SessionBusGate::Begin();
    QApplication app(argc, argv);
    // Before any window, the second instance's notice included: its app id names the menu entry.
    SetUpApplication();
    // Before anything is written there, the single-instance lock included.
    CreateDataFolder();
    QtDialogs dialogs;
    InstanceGuard guard;
    if (RefuseSecondInstance(guard, dialogs))
        return 0;
    // This instance alone uses the data folder now: what a crash left half written there goes.
    RemoveStaleTemporaries();

    SystemClock clock;
    QtDesktop desktop;
    QtTrayIcon tray(SessionBusGate::Instance());
    XdgAutostart autostart;
    DbusNotifications notifications(tray);
    Services services{clock, probe, dialogs, desktop, tray, autostart, notifications};

    TForm2 form2(services);
    TForm1 form1;
    TForm3 form3(desktop);
    form2.AttachWindows(&form1, &form3);
    // The monitor counts from here on; the window comes once the desktop's trays have been looked at, so
    // that it hides at once where one holds the icon.
    if (tray.IsSettled())
        form2.show();
    else
        QObject::connect(&tray, &QtTrayIcon::SettledDown, &form2, [&form2] { form2.show(); });
    return app.exec();
}

} // namespace dialmera
