// Renders each of the three windows to a PNG file, so that anyone can look at them without a display.

#include "About/Form3.h"
#include "Interfase/Form2.h"
#include "Option/Form1.h"
#include "common/Paths.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeProbe.h"
#include "platform/fake/FakeTrayIcon.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

using namespace dialmera;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);
    // The windows read and write their files in a folder of their own, not beside this tool.
    QTemporaryDir data;
    SetExeFolder(data.path());

    FakeClock clock;
    clock.Set(2026, 12, 15, 14, 30, 0);
    FakeProbe probe;
    FakeDialogs dialogs;
    FakeDesktop desktop;
    FakeTrayIcon tray;
    Services services{clock, probe, dialogs, desktop, tray};

    TForm2 form2(services);
    TForm1 form1;
    TForm3 form3(desktop);
    form2.AttachWindows(&form1, &form3);

    const struct {
        QWidget* window;
        const char* name;
    } shots[] = {{&form2, "Form2.png"}, {&form1, "Form1.png"}, {&form3, "Form3.png"}};
    for (const auto& s : shots) {
        const QString path = QDir(out).filePath(QString::fromLatin1(s.name));
        if (!s.window->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
