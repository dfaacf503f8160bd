// Renders each of the three windows, and the icon, to PNG files, so that anyone can look at them without a
// display. At QT_SCALE_FACTOR=2 the files have twice the pixels, as a screen at that scale shows them.

#include "core/Interfase/Journal.h"
#include "core/Interfase/TrafficFiles.h"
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
#include <QCheckBox>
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
#include <memory>
#include <utility>
#include <vector>

using namespace dialmera;

namespace {

// Writes the records to the file at path, after what it holds with `mode` Append.
bool WriteRecords(const QString& path, const std::vector<TConnectionRec>& records,
                  QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QFile file(path);
    if (!file.open(mode))
        return false;
    for (const TConnectionRec& r : records) {
        const auto bytes = r.Encode();
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    return file.flush();
}

// "Traffic.data" holding the traffic of these journal records: a record's number, and the record.
bool WriteTraffic(const std::vector<std::pair<TTrafficRec, TConnectionRec>>& records) {
    QFile file(DataFile(TrafficFileName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const auto& [traffic, rec] : records) {
        TTrafficRec named = traffic;
        named.Date = rec.Date;
        named.StartTime = rec.StartTime;
        const auto bytes = named.Encode();
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    return file.flush();
}

bool WriteScheme(const QString& name, const TColorSchemeRec& colors) {
    QFile scheme(TOption::SchemePath(name));
    return scheme.open(QIODevice::WriteOnly) && scheme.write(colors.Encode()) > 0;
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
    if (!WriteRecords(ExeFile(JournalFileName), records) || !WriteRecords(ExeFile(CheckpointFileName), {running}))
        return false;
    bool ok = true;
    const auto save = [&](const char* png, const char* svg) {
        TJournalReader journal;
        const TMonthReport report = BuildMonthReport(journal, ReadCheckpoint(), 2026, 12, first + 14);
        for (const auto& [name, format] : {std::pair{png, TChartFormat::Png}, std::pair{svg, TChartFormat::Svg}}) {
            QFile file(QDir(out).filePath(QString::fromLatin1(name)));
            ok = file.open(QIODevice::WriteOnly) && file.write(MonthChartBytes(report, format)) > 0 && ok;
            std::printf("%s\n", qPrintable(file.fileName()));
        }
    };
    save("chart.png", "chart.svg");

    // The same month with its traffic kept beside the journal: some megabytes a connection, mostly received;
    // two records from before the traffic was counted.
    QFile traffic(ExeFile(TrafficFileName));
    if (!traffic.open(QIODevice::WriteOnly))
        return false;
    for (std::size_t i = 2; i < records.size(); ++i) {
        const std::uint64_t seconds = static_cast<std::uint64_t>(std::llround(records[i].Duration * SecsPerDay));
        const std::uint64_t received = seconds * (2000 + next(30000));
        const TTrafficRec t{i, records[i].Date, records[i].StartTime, {received, received / 9 + next(100000)}};
        const TTrafficRec::TBytes bytes = t.Encode();
        traffic.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    traffic.close();
    WriteCheckpointTraffic(running, {38'000'000, 2'100'000});
    save("chart-traffic.png", "chart-traffic.svg");

    // The same month under a mobile plan: a quota of 4 GB a month, and the evenings' share after 20:00 free.
    QFile free(ExeFile(QString::fromLatin1(FreeTraffic.Data)));
    if (!free.open(QIODevice::WriteOnly))
        return false;
    TTrafficScan moved;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::optional<TTraffic> t = moved.Of(static_cast<std::int64_t>(i), records[i]);
        if (!t || records[i].StartTime < EncodeTime(20, 0, 0))
            continue;
        const TTrafficRec share{i, records[i].Date, records[i].StartTime, {t->Received * 2 / 3, t->Sent * 2 / 3}};
        const TTrafficRec::TBytes bytes = share.Encode();
        free.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    free.close();
    {
        TJournalReader journal;
        const TMonthReport report = BuildMonthReport(journal, ReadCheckpoint(), 2026, 12, first + 14);
        const TChartQuota quota{4ull << 30, 31};
        for (const auto& [name, format] :
             {std::pair{"chart-plan.png", TChartFormat::Png}, std::pair{"chart-plan.svg", TChartFormat::Svg}}) {
            QFile file(QDir(out).filePath(QString::fromLatin1(name)));
            ok = file.open(QIODevice::WriteOnly) && file.write(MonthChartBytes(report, format, quota)) > 0 && ok;
            std::printf("%s\n", qPrintable(file.fileName()));
        }
        // The plan's own period, from the 5th (--chart --period with period_start = 5).
        TJournalReader again;
        TMonthReport period =
            BuildPeriodReport(again, ReadCheckpoint(), {EncodeDate(2026, 12, 5), EncodeDate(2027, 1, 5)}, first + 14);
        period.PlanPeriod = true;
        QFile file(QDir(out).filePath(QStringLiteral("chart-period.png")));
        ok = file.open(QIODevice::WriteOnly) && file.write(MonthChartBytes(period, TChartFormat::Png, quota)) > 0 && ok;
        std::printf("%s\n", qPrintable(file.fileName()));
    }
    return ok;
}

// The three windows on fake services, in a data folder of their own, and the pictures taken of them in
// turn: each step leaves the windows as the next one expects them.
class TShots {
public:
    explicit TShots(const QString& out) : Out(out) {
        SetExeFolder(Data.path());
        Fakes.Clock.Set(2026, 12, 15, 14, 30, 0);
    }

    // A day with a few connections, so that the table and the totals show what they look like; two schemes
    // to choose from, the default one and a second.
    // The traffic of the first and the last of them is known; the second's, of an older program, is not.
    bool WriteFiles() {
        const TDateTime today = EncodeDate(2026, 12, 15);
        const std::vector<TConnectionRec> records = {
            {today, EncodeTime(9, 5, 12), EncodeTime(9, 47, 3), EncodeTime(0, 41, 51), 13.95},
            {today, EncodeTime(12, 30, 0), EncodeTime(13, 2, 45), EncodeTime(0, 32, 45), 10.92},
            {today - 3, EncodeTime(21, 0, 0), EncodeTime(23, 59, 59), EncodeTime(2, 59, 59), 47.99},
        };
        return WriteRecords(DataFile(JournalFileName), records) &&
               WriteTraffic({{{0, 0, 0, {12'517'376, 482'304}}, records[0]},
                             {{2, 0, 0, {268'435'456, 9'437'184}}, records[2]}}) &&
               WriteScheme(QStringLiteral("Кирпич"), DesignColors) &&
               WriteScheme(QStringLiteral("Песок"), {0x00FFFFFF, 0x00204060, 0x00D8E8F0, 0x00C8DCE8, 0x0090B0C8});
    }

    // Shown as a user sees them (showing applies the settings to all three windows), with a connection
    // timed for a while: the status bar at its longest everyday text.
    void ShowWindows() {
        // No tray: the main window stays on the screen.
        Fakes.Tray.HasArea = false;
        Form2 = std::make_unique<TForm2>(Fakes.Svc);
        Form2->FillDayView(); // what the event loop does once the trays have been looked at
        Form1 = std::make_unique<TForm1>(Fakes.Windowing);
        Form3 = std::make_unique<TForm3>(Fakes.Desktop, Fakes.Windowing);
        Form2->AttachWindows(Form1.get(), Form3.get());
        Form2->show();
        Form1->show();
        Form3->show();
        Fakes.Probe.Connections = 1;
        for (int tick = 0; tick < 2 * 3725 + 1; ++tick) {
            Fakes.Clock.AdvanceMsecs(500);
            // Some 5 MB an hour, received mostly.
            Fakes.Counters.Links[Fakes.Probe.Link] += TTraffic{700, 30};
            Form2->MainTimerTimer();
        }
        Form2->Timer1Timer();
    }

    // The main window, each menu open, the delete submenu, and a menu item picked by keyboard.
    void ShootMainWindow() {
        Save(Form2.get(), "Form2.png");
        const struct {
            TPanel* title;
            const char* name;
        } menus[] = {{Form2->MFile, "Form2-menu-file.png"},
                     {Form2->MEdit, "Form2-menu-edit.png"},
                     {Form2->MInform, "Form2-menu-help.png"}};
        for (const auto& m : menus) {
            QTest::mousePress(m.title, Qt::LeftButton);
            QTest::mouseRelease(m.title, Qt::LeftButton);
            Save(Form2.get(), m.name);
        }
        ShootDeleteSubmenu("Form2-menu-delete.png");
        // By keyboard: F10, Right, Down, Right, Down picks "Данные за день", raised as under the mouse.
        for (Qt::Key key : {Qt::Key_F10, Qt::Key_Right, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down})
            QTest::keyClick(Form2->Table, key);
        Save(Form2.get(), "Form2-menu-keyboard.png");
        Form2->CloseMenus();
    }

    // Each page of the settings window, the scheme list open, the focus on "ОК"; then the About window.
    void ShootSettingsAndAbout() {
        Save(Form1.get(), "Form1.png");
        const char* pages[] = {"Form1-page2.png", "Form1-page3.png"};
        for (int i = 1; i <= 2; ++i) {
            Form1->PageControl1->setCurrentIndex(i);
            Save(Form1.get(), pages[i - 1]);
        }
        // The scheme list open on its page: the list is a window of its own, drawn over the settings window.
        ShootSchemeList("Form1-page2-list.png");
        Form1->PageControl1->setCurrentIndex(0);
        // The focus on "ОК", reached by Tab.
        Form1->activateWindow();
        QApplication::processEvents();
        Form1->Panel2->setFocus(Qt::TabFocusReason);
        Save(Form1.get(), "Form1-focus.png");
        Form1->PageControl1->tabBar()->setFocus();
        Save(Form3.get(), "Form3.png");
    }

    // The traffic switched on as a user does it, on the page "Интерфейс" and with "Применить": the main
    // window with its column and panel (filled at once, the running connection included), the settings page
    // and the delete submenu; then switched off again the same way, so that the pictures taken after these
    // show the window as it was before.
    bool ShootTraffic() {
        Form1->PageControl1->setCurrentIndex(1);
        const auto toggle = [&] {
            QTest::mouseClick(Form1->CheckBox10, Qt::LeftButton);
            QTest::mousePress(Form1->Panel6, Qt::LeftButton);
            QTest::mouseRelease(Form1->Panel6, Qt::LeftButton);
        };
        toggle();
        if (!Form2->TrafficShown()) {
            std::fprintf(stderr, "the traffic was not switched on\n");
            return false;
        }
        Save(Form2.get(), "Form2-traffic.png");
        Save(Form1.get(), "Form1-page2-traffic.png");
        ShootSchemeList("Form1-page2-list-traffic.png");
        ShootDeleteSubmenu("Form2-menu-delete-traffic.png");
        toggle();
        Form1->PageControl1->setCurrentIndex(0);
        if (Form2->TrafficShown()) {
            std::fprintf(stderr, "the traffic was not switched off\n");
            return false;
        }
        return true;
    }

    // The date picker's calendar open.
    void ShootCalendar(const char* name) {
        QTest::mouseClick(Form2->DateTime, Qt::LeftButton, {},
                          QPoint(Form2->DateTime->width() - 6, Form2->DateTime->height() / 2));
        SaveWithPopup(Form2.get(), Form2->DateTime->calendarWidget()->window(), name);
        Form2->DateTime->calendarWidget()->window()->hide();
    }

    // A day with more connections than the table shows, scrolled to its end: the header row stays.
    bool ShootBusyDay() {
        const TDateTime busy = EncodeDate(2026, 12, 10);
        std::vector<TConnectionRec> records;
        for (int i = 0; i < 14; ++i)
            records.push_back({busy, EncodeTime(8 + i, 0, 5), EncodeTime(8 + i, 20, 35), EncodeTime(0, 20, 30), 6.83});
        if (!WriteRecords(DataFile(JournalFileName), records, QIODevice::Append))
            return false;
        Form2->DateTime->setDate(QDate(2026, 12, 10));
        Form2->Table->setFocus();
        for (int i = 0; i < Form2->Table->RowCount(); ++i)
            QTest::keyClick(Form2->Table, Qt::Key_Down);
        Save(Form2.get(), "Form2-scrolled.png");
        return true;
    }

    // A dark scheme: the date, the calendar and the About title in the scheme's text colour.
    bool ShootNightScheme() {
        if (!WriteScheme(QStringLiteral("Ночь"), {0x00F0F0F0, 0x0080E0FF, 0x00302820, 0x00403830, 0x00604830}))
            return false;
        Settings->SetCurrentScheme(QStringLiteral("Ночь"));
        Settings->Save();
        Form2->DateTime->setDate(QDate(2026, 12, 15));
        Form2->hide();
        Form2->show();
        Save(Form2.get(), "Form2-night.png");
        ShootCalendar("Form2-night-calendar.png");
        Save(Form3.get(), "Form3-night.png");
        ShootSchemeList("Form1-night-list.png");
        return true;
    }

    // The icon at the sizes trays and menus take, drawn at this screen's pixel ratio.
    void ShootIcon() {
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
        Save(&strip, "AppIcon.png");
    }

    // Whether every picture was written.
    bool Ok = true;

private:
    // "Правка", then "Удалить >>": the submenu open beside the drop-down.
    void ShootDeleteSubmenu(const char* name) {
        QTest::mousePress(Form2->MEdit, Qt::LeftButton);
        QTest::mouseRelease(Form2->MEdit, Qt::LeftButton);
        QTest::mousePress(Form2->Label3, Qt::LeftButton);
        QTest::mouseRelease(Form2->Label3, Qt::LeftButton);
        Save(Form2.get(), name);
        Form2->CloseMenus();
    }

    void ShootSchemeList(const char* name) {
        Form1->PageControl1->setCurrentIndex(1);
        Form1->ComboBox1->showPopup();
        SaveWithPopup(Form1.get(), Form1->ComboBox1->view()->window(), name);
        Form1->ComboBox1->hidePopup();
    }

    void Save(QWidget* window, const char* name) { Write(window->grab(), name); }

    // A window with a drop-down of its own window open over it, on one picture large enough for both.
    void SaveWithPopup(QWidget* window, QWidget* popup, const char* name) {
        if (!popup->isVisible()) {
            std::fprintf(stderr, "%s: the drop-down did not open\n", name);
            Ok = false;
            return;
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
        Write(picture, name);
    }

    void Write(const QPixmap& picture, const char* name) {
        const QString path = QDir(Out).filePath(QString::fromLatin1(name));
        if (!picture.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            Ok = false;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    }

    QString Out;
    // The windows read and write their files in a folder of their own, not beside this tool.
    QTemporaryDir Data;
    FakeServices Fakes;
    // Made by ShowWindows, once the files are there.
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm3> Form3;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);
    bool ok;
    {
        TShots shots(out);
        if (!shots.WriteFiles())
            return 1;
        shots.ShowWindows();
        shots.ShootMainWindow();
        shots.ShootSettingsAndAbout();
        shots.ShootCalendar("Form2-calendar.png");
        if (!shots.ShootTraffic() || !shots.ShootBusyDay() || !shots.ShootNightScheme())
            return 1;
        shots.ShootIcon();
        ok = shots.Ok;
    }
    // Last: the chart works in a data folder of its own.
    ok = SaveChart(out) && ok;
    return ok ? 0 : 1;
}
