// Renders each of the three windows, and the icon, to PNG files, so that anyone can look at them without a
// display. At QT_SCALE_FACTOR=2 the files have twice the pixels, as a screen at that scale shows them.

#include "core/Interfase/Journal.h"
#include "core/ReadOption/Option.h"
#include "core/Report/MonthChart.h"
#include "core/Report/ReadOnlyFiles.h"
#include "core/common/Paths.h"
#include "core/common/Texts.h"
#include "gui/About/Form3.h"
#include "gui/Interfase/Form2.h"
#include "gui/Option/Form1.h"
#include "gui/controls/AppIcon.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TStringGrid.h"
#include "platform/fake/FakeServices.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

using namespace dialmera;

namespace {

bool WriteRecords(const QString& name, const std::vector<TConnectionRec>& records) {
    QFile file(ExeFile(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const TConnectionRec& r : records) {
        const auto bytes = r.Encode();
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    return file.flush();
}

// The chart of a month of everyday use, as `dialmera --chart` draws it: half a month of connections in the
// evenings and at weekends, today's connection running. The README and the help show it.
bool SaveChart(const QString& out) {
    QTemporaryDir data;
    SetExeFolder(data.path());
    const TDateTime first = EncodeDate(2026, 12, 1);
    std::vector<TConnectionRec> records;
    unsigned seed = 2026;
    const auto next = [&](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int day = 0; day < 14; ++day) {
        if (next(5) == 0)
            continue; // a day offline
        const int weekday = DayOfWeek(first + day);
        const int count = 1 + static_cast<int>(next(weekday == 0 || weekday == 6 ? 4 : 2));
        int start = (weekday == 0 || weekday == 6 ? 11 : 18) * 3600 + static_cast<int>(next(3600));
        for (int i = 0; i < count && start < 23 * 3600; ++i) {
            const int seconds = 600 + static_cast<int>(next(5400));
            const int end = std::min(start + seconds, 86399);
            const double price = start >= 20 * 3600 ? 16.0 : 20.0;
            const TDateTime duration = (end - start) * OneSecond;
            records.push_back(
                {first + day, start * OneSecond, end * OneSecond, duration, RoundMoney((end - start) * price / 3600)});
            start = end + 1800 + static_cast<int>(next(3600));
        }
    }
    const TConnectionRec running{first + 14, EncodeTime(14, 5, 0), EncodeTime(14, 30, 0), EncodeTime(0, 25, 0), 8.33};
    if (!WriteRecords(JournalFileName, records) || !WriteRecords(CheckpointFileName, {running}))
        return false;
    TJournalReader journal;
    const TMonthReport report = BuildMonthReport(journal, ReadCheckpoint(), 2026, 12, first + 14);
    bool ok = true;
    for (const auto& [name, format] :
         {std::pair{"chart.png", TChartFormat::Png}, std::pair{"chart.svg", TChartFormat::Svg}}) {
        QFile file(QDir(out).filePath(QString::fromLatin1(name)));
        ok = file.open(QIODevice::WriteOnly) && file.write(MonthChartBytes(report, format)) > 0 && ok;
        std::printf("%s\n", qPrintable(file.fileName()));
    }
    return ok;
}

} // namespace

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
        QFile journal(DataFile(JournalFileName));
        if (!journal.open(QIODevice::WriteOnly))
            return 1;
        for (const TConnectionRec& r : records) {
            const auto bytes = r.Encode();
            journal.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        }
    }

    // Two schemes to choose from: the default one and a second.
    {
        QFile scheme(TOption::SchemePath(QStringLiteral("Кирпич")));
        QFile second(TOption::SchemePath(QStringLiteral("Песок")));
        if (!scheme.open(QIODevice::WriteOnly) || !second.open(QIODevice::WriteOnly))
            return 1;
        scheme.write(DesignColors.Encode());
        second.write(TColorSchemeRec{0x00FFFFFF, 0x00204060, 0x00D8E8F0, 0x00C8DCE8, 0x0090B0C8}.Encode());
    }

    // Shown as a user sees them: showing applies the settings to all three windows.
    fakes.Tray.HasArea = false;
    TForm2 form2(fakes.Svc);
    form2.FillDayView(); // what the event loop does once the trays have been looked at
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
    // A window with a drop-down of its own window open over it, on one picture large enough for both.
    const auto saveWithPopup = [&](QWidget* window, QWidget* popup, const char* name) {
        if (!popup->isVisible()) {
            std::fprintf(stderr, "%s: the drop-down did not open\n", name);
            return false;
        }
        const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
        const QRect popupRect(popup->mapToGlobal(QPoint(0, 0)), popup->size());
        const QRect all = windowRect.united(popupRect);
        QPixmap picture(all.size());
        picture.fill(Qt::darkGray);
        QPainter p(&picture);
        p.drawPixmap(windowRect.topLeft() - all.topLeft(), window->grab());
        p.drawPixmap(popupRect.topLeft() - all.topLeft(), popup->grab());
        p.end();
        const QString path = QDir(out).filePath(QString::fromLatin1(name));
        if (!picture.save(path)) {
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
    // By keyboard: F10, Right, Down, Right, Down picks "Данные за день", raised as under the mouse.
    for (Qt::Key key : {Qt::Key_F10, Qt::Key_Right, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down})
        QTest::keyClick(form2.Table, key);
    ok = save(&form2, "Form2-menu-keyboard.png") && ok;
    form2.CloseMenus();

    ok = save(&form1, "Form1.png") && ok;
    const char* pages[] = {"Form1-page2.png", "Form1-page3.png"};
    for (int i = 1; i <= 2; ++i) {
        form1.PageControl1->setCurrentIndex(i);
        ok = save(&form1, pages[i - 1]) && ok;
    }
    // The scheme list open on its page: the list is a window of its own, drawn over the settings window.
    form1.PageControl1->setCurrentIndex(1);
    form1.ComboBox1->showPopup();
    ok = saveWithPopup(&form1, form1.ComboBox1->view()->window(), "Form1-page2-list.png") && ok;
    form1.ComboBox1->hidePopup();
    form1.PageControl1->setCurrentIndex(0);
    // The focus on "ОК", reached by Tab.
    form1.activateWindow();
    QApplication::processEvents();
    form1.Panel2->setFocus(Qt::TabFocusReason);
    ok = save(&form1, "Form1-focus.png") && ok;
    form1.PageControl1->tabBar()->setFocus();
    ok = save(&form3, "Form3.png") && ok;

    // The date picker's calendar open.
    QTest::mouseClick(form2.DateTime, Qt::LeftButton, {},
                      QPoint(form2.DateTime->width() - 6, form2.DateTime->height() / 2));
    ok = saveWithPopup(&form2, form2.DateTime->calendarWidget()->window(), "Form2-calendar.png") && ok;
    form2.DateTime->calendarWidget()->window()->hide();

    // A day with more connections than the table shows, scrolled to its end: the header row stays.
    {
        const TDateTime busy = EncodeDate(2026, 12, 10);
        QFile journal(DataFile(JournalFileName));
        if (!journal.open(QIODevice::Append))
            return 1;
        for (int i = 0; i < 14; ++i) {
            const TConnectionRec r{busy, EncodeTime(8 + i, 0, 5), EncodeTime(8 + i, 20, 35), EncodeTime(0, 20, 30),
                                   6.83};
            const auto bytes = r.Encode();
            journal.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        }
    }
    form2.DateTime->setDate(QDate(2026, 12, 10));
    form2.Table->setFocus();
    for (int i = 0; i < form2.Table->RowCount(); ++i)
        QTest::keyClick(form2.Table, Qt::Key_Down);
    ok = save(&form2, "Form2-scrolled.png") && ok;

    // A dark scheme: the date, the calendar and the About title in the scheme's text colour.
    {
        const TColorSchemeRec night{0x00F0F0F0, 0x0080E0FF, 0x00302820, 0x00403830, 0x00604830};
        QFile scheme(TOption::SchemePath(QStringLiteral("Ночь")));
        if (!scheme.open(QIODevice::WriteOnly))
            return 1;
        scheme.write(night.Encode());
    }
    Settings->SetCurrentScheme(QStringLiteral("Ночь"));
    Settings->Save();
    form2.DateTime->setDate(QDate(2026, 12, 15));
    form2.hide();
    form2.show();
    ok = save(&form2, "Form2-night.png") && ok;
    QTest::mouseClick(form2.DateTime, Qt::LeftButton, {},
                      QPoint(form2.DateTime->width() - 6, form2.DateTime->height() / 2));
    ok = saveWithPopup(&form2, form2.DateTime->calendarWidget()->window(), "Form2-night-calendar.png") && ok;
    form2.DateTime->calendarWidget()->window()->hide();
    ok = save(&form3, "Form3-night.png") && ok;
    form1.PageControl1->setCurrentIndex(1);
    form1.ComboBox1->showPopup();
    ok = saveWithPopup(&form1, form1.ComboBox1->view()->window(), "Form1-night-list.png") && ok;
    form1.ComboBox1->hidePopup();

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
    // Last: the chart works in a data folder of its own.
    ok = SaveChart(out) && ok;
    return ok ? 0 : 1;
}
