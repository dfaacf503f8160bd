// Renders each of the three windows to a PNG file, so that anyone can look at them without a display.

#include "About/Form3.h"
#include "Interfase/Form2.h"
#include "Option/Form1.h"
#include "common/Paths.h"
#include "platform/fake/FakeServices.h"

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

    FakeServices fakes;
    fakes.Clock.Set(2026, 12, 15, 14, 30, 0);

    TForm2 form2(fakes.Svc);
    TForm1 form1;
    TForm3 form3(fakes.Desktop);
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
