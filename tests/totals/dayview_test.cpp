#include "GuiFixture.h"
#include "core/Interfase/Journal.h"
#include "core/common/Texts.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TStringGrid.h"

#include <QDateEdit>
#include <QFile>
#include <limits>

using namespace dialmera;

namespace {

class DayViewTest : public GuiFixture {
protected:
    QStringList Row(int row) const {
        QStringList cells;
        for (int c = 0; c < Form2->Table->ColCount(); ++c)
            cells << Form2->Table->Cell(c, row);
        return cells;
    }

    static TConnectionRec Rec(TDateTime date, int startHour, int minutes, double cost) {
        const TDateTime start = EncodeTime(startHour, 0, 0);
        const TDateTime duration = EncodeTime(0, minutes, 0);
        return {date, start, start + duration, duration, cost};
    }

    const TDateTime Today = EncodeDate(2026, 12, 15);
};

} // namespace

TEST_F(DayViewTest, EmptyJournalShowsHeadersOneEmptyRowAndZeroTotals) {
    CreateWindows();
    EXPECT_TRUE(QFile::exists(DataFile(JournalFileName)));
    ASSERT_EQ(Form2->Table->RowCount(), 2);
    EXPECT_EQ(Row(0), QStringList({"№", "Начало", "Конец", "Длительн", "Расходы"}));
    EXPECT_EQ(Row(1), QStringList({"", "", "", "", ""}));
    EXPECT_EQ(Form2->Label1->text(), QStringLiteral("Общее время за день:     0:00:00"));
    EXPECT_EQ(Form2->Label4->text(), QStringLiteral("Общее время за месяц:   0:00:00"));
    EXPECT_EQ(Form2->Label5->text(), QStringLiteral("Расходы за день:   0 единиц"));
    EXPECT_EQ(Form2->Label6->text(), QStringLiteral("Расходы за месяц: 0 единиц"));
}

TEST_F(DayViewTest, PickedDaysRecordsInJournalOrderWithDayAndMonthTotals) {
    WriteJournal({
        Rec(Today, 15, 10, 0.1), Rec(Today - 14, 9, 30, 5), // same month
        Rec(EncodeDate(2025, 12, 15), 9, 45, 7),            // same day and month, another year
        Rec(Today, 8, 20, 0.2),                             // earlier in the day, committed later
        Rec(EncodeDate(2026, 11, 30), 9, 5, 9),             // another month
    });
    CreateWindows();
    ASSERT_EQ(Form2->Table->RowCount(), 4);
    EXPECT_EQ(Row(1), QStringList({"1", "15:00:00", "15:10:00", "0:10:00", "0,1"}));
    EXPECT_EQ(Row(2), QStringList({"2", "8:00:00", "8:20:00", "0:20:00", "0,2"}));
    EXPECT_EQ(Row(3), QStringList({"", "", "", "", ""}));
    EXPECT_EQ(Form2->Label1->text(), QStringLiteral("Общее время за день:     0:30:00"));
    EXPECT_EQ(Form2->Label4->text(), QStringLiteral("Общее время за месяц:   1:00:00"));
    EXPECT_EQ(Form2->Label5->text(), QStringLiteral("Расходы за день:   0,3 единиц"));
    EXPECT_EQ(Form2->Label6->text(), QStringLiteral("Расходы за месяц: 5,3 единиц"));

    Form2->DateTime->setDate(QDate(2025, 12, 15));
    ASSERT_EQ(Form2->Table->RowCount(), 3);
    EXPECT_EQ(Row(1), QStringList({"1", "9:00:00", "9:45:00", "0:45:00", "7"}));
    EXPECT_EQ(Form2->Label4->text(), QStringLiteral("Общее время за месяц:   0:45:00"));
}

// The window's totals follow the report's rule: a record of values no sound program writes (a cost that is
// not a number, a duration beyond whole milliseconds) is listed but left out of the sums.
TEST_F(DayViewTest, RecordsOfValuesNoSoundProgramWritesAreListedButNotSummed) {
    TConnectionRec hugeTime = Rec(Today, 11, 1, 4);
    hugeTime.Duration = 9e15;
    WriteJournal({Rec(Today, 9, 10, 0.5), Rec(Today, 10, 5, std::numeric_limits<double>::quiet_NaN()), hugeTime,
                  Rec(Today - 1, 9, 5, -std::numeric_limits<double>::infinity()), Rec(Today - 1, 8, 20, 1)});
    CreateWindows();
    ASSERT_EQ(Form2->Table->RowCount(), 5);
    EXPECT_EQ(Form2->Label1->text(), QStringLiteral("Общее время за день:     0:10:00"));
    EXPECT_EQ(Form2->Label4->text(), QStringLiteral("Общее время за месяц:   0:30:00"));
    EXPECT_EQ(Form2->Label5->text(), QStringLiteral("Расходы за день:   0,5 единиц"));
    EXPECT_EQ(Form2->Label6->text(), QStringLiteral("Расходы за месяц: 1,5 единиц"));
}

struct RunningRowCase {
    const char* name;
    int connectionsAtChange;
    bool timing;
    QDate picked;
    bool rowShown;
};

class RunningRowTest : public DayViewTest, public ::testing::WithParamInterface<RunningRowCase> {};

TEST_P(RunningRowTest, PickingADateShowsTheRunningConnectionOnlyForTodayWithOneConnectionTimed) {
    const RunningRowCase c = GetParam();
    WriteJournal({Rec(Today, 9, 10, 1)});
    CreateWindows();
    Form2->DateTime->setDate(QDate(2026, 12, 1));
    if (c.timing) {
        Probe.Connections = 1;
        Clock.AdvanceMsecs(500);
        Form2->MainTimerTimer();
        ASSERT_TRUE(Form2->ConnectionActive);
    }
    Probe.Connections = c.connectionsAtChange;
    Form2->DateTime->setDate(c.picked);
    const int k = c.picked == QDate(2026, 12, 15) ? 1 : 0;
    ASSERT_EQ(Form2->Table->RowCount(), k + (c.rowShown ? 3 : 2));
    if (c.rowShown) {
        EXPECT_EQ(Row(k + 1)[0], QString::number(k + 1));
        EXPECT_EQ(Row(k + 1)[1], LongTimeText(Form2->CurrentConnection.StartTime));
    }
    EXPECT_EQ(Row(Form2->Table->RowCount() - 1), QStringList({"", "", "", "", ""}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RunningRowTest,
                         ::testing::Values(RunningRowCase{"TodayTimed", 1, true, QDate(2026, 12, 15), true},
                                           RunningRowCase{"AnotherDay", 1, true, QDate(2026, 12, 14), false},
                                           RunningRowCase{"TwoConnections", 2, true, QDate(2026, 12, 15), false},
                                           RunningRowCase{"NotTimedYet", 1, false, QDate(2026, 12, 15), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DayViewTest, CheckpointOfARunningConnectionOfTodayStaysUncommittedWhenAnotherDateIsPicked) {
    CreateWindows();
    Settings->SaveInterval = 1;
    Probe.Connections = 1;
    for (int i = 0; i < 5; ++i) {
        Clock.AdvanceMsecs(500);
        Form2->MainTimerTimer();
    }
    ASSERT_TRUE(QFile::exists(DataFile(CheckpointFileName)));
    Form2->DateTime->setDate(QDate(2026, 12, 3));
    EXPECT_TRUE(QFile::exists(DataFile(CheckpointFileName)));
    EXPECT_EQ(QFileInfo(DataFile(JournalFileName)).size(), 0);
}

// At start the journal is not read before the icon is in the tray: a checkpoint left by an earlier run is
// committed at once (before the monitor's first tick), the table and the totals wait until the trays have
// been looked at, and a user who opens the window sooner sees no figures, then the right ones. A link timed
// meanwhile writes its checkpoint and row into neither.
TEST_F(DayViewTest, AtStartTheViewIsFilledOnceTheTrayHasSettledAndShowsNoFiguresBefore) {
    WriteJournal({Rec(Today, 9, 10, 1.5), Rec(Today - 3, 10, 20, 2)});
    const TConnectionRec left = Rec(Today - 1, 22, 30, 4.25);
    {
        QFile f(DataFile(CheckpointFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const auto bytes = left.Encode();
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    Tray.Settled = false;
    CreateWindows();
    Form2->FormShow();

    // Committed before the first tick.
    EXPECT_FALSE(QFile::exists(DataFile(CheckpointFileName)));
    {
        TJournal j = OpenJournal();
        const std::vector<TConnectionRec> all = ReadAllRecords(j);
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[2], left);
    }
    EXPECT_TRUE(Tray.Added);
    EXPECT_FALSE(Form2->DayViewReady);

    // Opened from the tray before the view is filled: headers, one empty row, no figures.
    emit Tray.MouseMessage(TrayIcon::DoubleClick);
    ASSERT_TRUE(Form2->isVisible());
    const auto shownNothing = [&] {
        EXPECT_EQ(Form2->Table->RowCount(), 2);
        EXPECT_EQ(Row(0), QStringList({"№", "Начало", "Конец", "Длительн", "Расходы"}));
        EXPECT_EQ(Row(1), QStringList({"", "", "", "", ""}));
        for (TLabel* l : {Form2->Label1, Form2->Label4, Form2->Label5, Form2->Label6})
            EXPECT_EQ(l->text(), QString()) << l->objectName().toStdString();
    };
    shownNothing();

    // A link comes up and checkpoints before the trays answer: no row, no totals yet.
    Settings->SaveInterval = 1;
    Probe.Connections = 1;
    for (int i = 0; i < 4; ++i) {
        Form2->MainTimerTimer();
        Clock.AdvanceMsecs(500);
    }
    ASSERT_TRUE(CheckpointPending());
    shownNothing();
    RunQueued();
    EXPECT_FALSE(Form2->DayViewReady);

    // The trays have been looked at: a moment later the view is whole, with the running connection's row.
    Tray.Settle();
    EXPECT_FALSE(Form2->DayViewReady) << "filled only after the event loop has run";
    RunQueued();
    ASSERT_TRUE(Form2->DayViewReady);
    ASSERT_EQ(Form2->Table->RowCount(), 4);
    EXPECT_EQ(Row(1), QStringList({"1", "9:00:00", "9:10:00", "0:10:00", "1,5"}));
    EXPECT_EQ(Row(2)[0], QStringLiteral("2"));
    EXPECT_EQ(Row(2)[1], LongTimeText(Form2->CurrentConnection.StartTime));
    EXPECT_EQ(Form2->Label1->text(), QStringLiteral("Общее время за день:     0:10:00"));
    EXPECT_EQ(Form2->Label4->text(), QStringLiteral("Общее время за месяц:   1:00:00"));
    EXPECT_EQ(Form2->Label5->text(), QStringLiteral("Расходы за день:   1,5 единиц"));
    EXPECT_EQ(Form2->Label6->text(), QStringLiteral("Расходы за месяц: 7,75 единиц"));
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
}

// Where the trays have been looked at before the window is built, the view is still filled from the event
// loop, after the icon's request has gone out: never inside the window's creation.
TEST_F(DayViewTest, WithTheTraySettledAlreadyTheViewIsFilledFromTheEventLoop) {
    WriteJournal({Rec(Today, 9, 10, 1.5)});
    Form2 = std::make_unique<TForm2>(Svc);
    EXPECT_TRUE(Tray.Added);
    EXPECT_FALSE(Form2->DayViewReady);
    EXPECT_EQ(Form2->Label1->text(), QString());
    RunQueued();
    ASSERT_TRUE(Form2->DayViewReady);
    EXPECT_EQ(Row(1), QStringList({"1", "9:00:00", "9:10:00", "0:10:00", "1,5"}));
    EXPECT_EQ(Form2->Label1->text(), QStringLiteral("Общее время за день:     0:10:00"));
}
