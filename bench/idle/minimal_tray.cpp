// The floor for idle cost: a tray icon, a hidden window and two 500 ms timers that do nothing.
// bench/idle_compare.sh runs it beside the program and compares the two.
#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QSystemTrayIcon tray(app.style()->standardIcon(QStyle::SP_ComputerIcon));
    tray.show();
    QWidget window;
    window.winId(); // a real X window, never mapped
    QTimer first, second;
    QObject::connect(&first, &QTimer::timeout, [] {});
    QObject::connect(&second, &QTimer::timeout, [] {});
    first.start(500);
    second.start(500);
    return app.exec();
}
