// The floor for idle cost: what any program that does the program's job must do. A tray icon; one window
// with a line of text, drawn once at start and then hidden into the tray; and every 500 ms the connection
// library loaded, asked for the connections that are up and released again, as the probe must.
// Usage: floor_tray [LIBRARY=./librasapi32.so]. bench/idle_compare.sh runs it beside the program.
#include "rasapi32/RasApi.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

// Hides the window once it has been drawn.
class THideOnceDrawn : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !Done) {
            Done = true;
            QTimer::singleShot(0, static_cast<QWidget*>(watched), &QWidget::hide);
        }
        return false;
    }

private:
    bool Done = false;
};

// One call of the library, loaded for it and released after; the number of connections up.
int CountConnections(const std::string& library) {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return 0;
    int count = 0;
    if (auto fn =
            reinterpret_cast<dialmera::ras::EnumConnectionsFn>(dlsym(handle, dialmera::ras::EnumConnectionsName))) {
        alignas(8) unsigned char buffer[dialmera::ras::ConnRecSize];
        std::memcpy(buffer, &dialmera::ras::ConnRecSize, sizeof dialmera::ras::ConnRecSize);
        std::uint32_t size = sizeof buffer;
        std::uint32_t n = 0;
        const std::uint32_t code = fn(buffer, &size, &n);
        if (code == dialmera::ras::Success || code == dialmera::ras::ErrorBufferTooSmall)
            count = static_cast<int>(n);
    }
    dlclose(handle);
    return count;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const std::string library = argc > 1 ? argv[1] : "./librasapi32.so";
    if (void* probe = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL))
        dlclose(probe);
    else {
        std::fprintf(stderr, "floor_tray: cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    QSystemTrayIcon tray(app.style()->standardIcon(QStyle::SP_ComputerIcon));
    tray.show();
    QLabel window(QStringLiteral("Общее время за день:     0:00:00"));
    THideOnceDrawn hide;
    window.installEventFilter(&hide);
    window.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { CountConnections(library); });
    timer.start(500);
    return app.exec();
}
