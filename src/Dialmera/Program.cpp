#include "Dialmera/Program.h"

#include "core/Interfase/Journal.h"
#include "core/ReadOption/Option.h"
#include "core/Report/CommandLine.h"
#include "core/common/Paths.h"
#include "gui/About/Form3.h"
#include "gui/Interfase/Form2.h"
#include "gui/Option/Form1.h"
#include "gui/controls/AppIcon.h"
#include "platform/linux/DbusNotifications.h"
#include "platform/linux/FlockInstanceGuard.h"
#include "platform/linux/ModalFront.h"
#include "platform/linux/NetlinkLinkCounters.h"
#include "platform/linux/QtDesktop.h"
#include "platform/linux/QtDialogs.h"
#include "platform/linux/QtTrayIcon.h"
#include "platform/linux/RasConnectionProbe.h"
#include "platform/linux/SessionBusGate.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/X11WindowSystem.h"
#include "platform/linux/XdgAutostart.h"

#include <QApplication>
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace dialmera {

QString MissingDisplayText(const QStringList& args, const QByteArray& qpaPlatform, const QByteArray& display,
                           const QByteArray& waylandDisplay) {
    QString platform = QString::fromLocal8Bit(qpaPlatform);
    bool displayOption = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const QString word = arg.mid(arg.startsWith(QStringLiteral("--")) ? 2 : 1);
        if (!arg.startsWith(QLatin1Char('-')))
            continue;
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? word : word.left(eq);
        const TQtOption* qt = QtOption(name);
        if (!qt)
            continue;
        QString value;
        if (eq >= 0)
            value = word.mid(eq + 1);
        else if (qt->TakesValue && i + 1 < args.size())
            value = args[++i];
        if (name == QStringLiteral("platform"))
            platform = value;
        else if (name == QStringLiteral("display") && !value.isEmpty())
            displayOption = true;
    }
    if (!display.isEmpty() || !waylandDisplay.isEmpty() || displayOption)
        return {};
    // "wayland;xcb" tries each in turn; "offscreen:fontengine=..." carries the platform's options.
    const QStringList tried = platform.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& entry : tried) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        if (name != QStringLiteral("xcb") && !name.startsWith(QStringLiteral("wayland")))
            return {}; // offscreen, minimal, vnc, linuxfb, eglfs ...: no desktop session needed
    }
    return QStringLiteral("dialmera: нет дисплея (не заданы DISPLAY и WAYLAND_DISPLAY): значку в области уведомлений "
                          "нужен сеанс рабочего стола; без него работают только команды, см. dialmera --help\n");
}

std::unique_ptr<QObject> OffscreenApplication() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    static char name[] = "dialmera", platform[] = "-platform", offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    static int argc = 3;
    // What the platform says while it starts (no runtime folder in a cron job, and the like) is no concern
    // of the command's user; a fatal message still ends the program as it would.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtFatalMsg)
                std::fputs(qPrintable(message + QLatin1Char('\n')), stderr);
        });
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    qInstallMessageHandler(previous);
    return application;
}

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

void EndWithin(int code, int seconds) {
    std::thread([code, seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::fflush(nullptr);
        _exit(code);
    }).detach();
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

namespace {

// The tray program, once the application object and the data folder are there: its code of exit.
int RunTray(QApplication& app, RasConnectionProbe& probe) {
    QtDialogs dialogs;
    FlockInstanceGuard guard;
    if (RefuseSecondInstance(guard, dialogs))
        return 0;
    // This instance alone uses the data folder now: what a crash left half written there goes.
    RemoveStaleTemporaries();

    SystemClock clock;
    QtDesktop desktop;
    QtTrayIcon tray(SessionBusGate::Instance());
    XdgAutostart autostart;
    DbusNotifications notifications(tray);
    X11WindowSystem windowSystem;
    NetlinkLinkCounters counters;
    Services services{clock, probe, dialogs, desktop, tray, autostart, notifications, windowSystem, guard, counters};

    TForm2 form2(services);
    TForm1 form1(windowSystem);
    TForm3 form3(desktop, windowSystem);
    form2.AttachWindows(&form1, &form3);
    // The monitor counts from here on; the window comes once the desktop's trays have been looked at, so
    // that it hides at once where one holds the icon.
    if (tray.IsSettled())
        form2.show();
    else
        QObject::connect(&tray, &QtTrayIcon::SettledDown, &form2, [&form2] { form2.show(); });
    return app.exec();
}

} // namespace

int RunProgram(int argc, char** argv) {
    // An option of ours selects the command-line commands: no application object, no window, no lock.
    // Qt's own options (-style, -platform, -reverse ...) start the tray program and reach Qt.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (SelectsCommandLine(args))
        return RunCommandLine(args, OffscreenApplication);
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
    const int code = RunTray(app, probe);
    // Everything is saved and the lock given back; a teardown stuck in the window system's code must not
    // leave the process behind (Qt's Wayland event thread can wait on a read that it never ends).
    EndWithin(code, 10);
    return code;
}

} // namespace dialmera
