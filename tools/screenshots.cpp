// Renders each of the three windows, and the icon, to PNG files, so that anyone can look at them without a
// display. At QT_SCALE_FACTOR=2 the files have twice the pixels, as a screen at that scale shows them.

#include "About/Form3.h"
#include "Interfase/Form2.h"
#include "Interfase/Journal.h"
#include "Option/Form1.h"
#include "common/Paths.h"
#include "controls/AppIcon.h"
#include "controls/TLabel.h"
#include "controls/TPanel.h"
#include "platform/fake/FakeServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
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
    // A day with a few connections, so that the table and the totals show what they look like.
    {
        const TDateTime today = EncodeDate(2026, 12, 15);
        const TConnectionRec records[] = {
            {today, EncodeTime(9, 5, 12), EncodeTime(9, 47, 3), EncodeTime(0, 41, 51), 13.95},
            {today, EncodeTime(12, 30, 0), EncodeTime(13, 2, 45), EncodeTime(0, 32, 45), 10.92},
            {today - 3, EncodeTime(21, 0, 0), EncodeTime(23, 59, 59), EncodeTime(2, 59, 59), 47.99},
        };
        QFile journal(ExeFile(JournalFileName));
        if (!journal.open(QIODevice::WriteOnly))
            return 1;
        for (const TConnectionRec& r : records) {
            const auto bytes = r.Encode();
            journal.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        }
    }

    // Shown as a user sees them: showing applies the settings to all three windows.
    fakes.Tray.HasArea = false;
    TForm2 form2(fakes.Svc);
    TForm1 form1;
    TForm3 form3(fakes.Desktop);
    form2.AttachWindows(&form1, &form3);
    form2.show();
    form1.show();
    form3.show();
    // A connection timed for a while: the status bar at its longest everyday text.
    fakes.Probe.Connections = 1;
    for (int tick = 0; tick < 2 * 3725 + 1; ++tick) {
        fakes.Clock.AdvanceMsecs(500);
        form2.MainTimerTimer();
    }
    form2.Timer1Timer();

    const auto save = [&](QWidget* window, const char* name) {
        const QString path = QDir(out).filePath(QString::fromLatin1(name));
        if (!window->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    };
    bool ok = save(&form2, "Form2.png");
    // Each menu open, and the delete submenu.
    const struct {
        TPanel* title;
        const char* name;
    } menus[] = {{form2.MFile, "Form2-menu-file.png"},
                 {form2.MEdit, "Form2-menu-edit.png"},
                 {form2.MInform, "Form2-menu-help.png"}};
    for (const auto& m : menus) {
        QTest::mousePress(m.title, Qt::LeftButton);
        QTest::mouseRelease(m.title, Qt::LeftButton);
        ok = save(&form2, m.name) && ok;
    }
    QTest::mousePress(form2.MEdit, Qt::LeftButton);
    QTest::mouseRelease(form2.MEdit, Qt::LeftButton);
    QTest::mousePress(form2.Label3, Qt::LeftButton);
    QTest::mouseRelease(form2.Label3, Qt::LeftButton);
    ok = save(&form2, "Form2-menu-delete.png") && ok;
    form2.CloseMenus();

    ok = save(&form1, "Form1.png") && ok;
    const char* pages[] = {"Form1-page2.png", "Form1-page3.png"};
    for (int i = 1; i <= 2; ++i) {
        form1.PageControl1->setCurrentIndex(i);
        ok = save(&form1, pages[i - 1]) && ok;
    }
    form1.PageControl1->setCurrentIndex(0);
    ok = save(&form3, "Form3.png") && ok;

    // The icon at the sizes trays and menus take, drawn at this screen's pixel ratio.
    {
        const int sizes[] = {16, 22, 24, 32, 48, 64};
        QWidget strip;
        strip.setAutoFillBackground(true);
        strip.setFixedSize(8 + (64 + 8) * 6, 64 + 16);
        strip.show();
        const QIcon icon = AppIcon();
        int x = 8;
        for (const int size : sizes) {
            auto* l = new QLabel(&strip);
            l->setGeometry(x, 8 + 64 - size, size, size);
            l->setPixmap(icon.pixmap(QSize(size, size), strip.devicePixelRatioF()));
            l->show();
            x += 64 + 8;
        }
        ok = save(&strip, "AppIcon.png") && ok;
    }
    return ok ? 0 : 1;
}
