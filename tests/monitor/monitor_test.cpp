/*
 * Drives the connection monitor of Form2 with a hand-moved clock and a fake link probe, then
 * checks what reaches the screen, the checkpoint file, the journal and the error dialogs. The path
 * under test is the same throughout: a tick with exactly one connection starts a record, later
 * ticks count its seconds, a checkpoint stores the record at each save interval, and the end of
 * the link or of the day commits that checkpoint to the journal. The journal therefore holds what
 * was last checkpointed, not what was last counted. Failures are made with journal step hooks or
 * with a folder in a file's place, and must lose no checkpointed record, commit none twice and
 * raise one report for as long as they last.
 */
#include "GuiFixture.h"
#include "core/Interfase/Journal.h"
#include "core/common/Texts.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TStringGrid.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cmath>

using namespace dialmera;

namespace {

TDateTime Hms(int h, int m, int s) {
    return EncodeTime(h, m, s);
}

// The tests call the timer handler themselves, so time passes for the monitor only when the clock
// is advanced, and each result can be worked out from the number of ticks.
class MonitorTest : public GuiFixture {
protected:
    // One tick of the monitor, half a second after the last.
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            // The clock moves before the handler runs: with the clock set to 2:00:00, the first
            // tick sees 2:00:00.5. The first second is counted half a second after timing starts
            // and the others one second apart, so odd ticks count and even ticks count nothing.
            Clock.AdvanceMsecs(500);
            Form2->MainTimerTimer();
        }
    }
    // The ticks that count this many more seconds while timing.
    void CountSeconds(int seconds) { Tick(2 * seconds); }

    // The setting is one byte, so a value above 255 would wrap. Zero is a legal input with a test
    // of its own.
    void SetInterval(int seconds) { Settings->SaveInterval = static_cast<std::uint8_t>(seconds); }

    // Opens the journal anew on each call, so the tests see what was stored and not what the form
    // holds in memory.
    std::vector<TConnectionRec> Journal() {
        TJournal j = OpenJournal();
        return ReadAllRecords(j);
    }

    // QFile::exists is also true for a folder, so the tests that put a folder in this place ask
    // only after it has been removed.
    bool CheckpointExists() const { return QFile::exists(DataFile(CheckpointFileName)); }

    // Row 0 is the heading and the first record is in row 1. A blank row follows the last record,
    // so the row count is the number of records shown plus two.
    QString Cell(int col, int row) const { return Form2->Table->Cell(col, row); }
    QString Status() const { return Form2->StatusBar->Caption(); }

    // The end is derived from start and duration, which keeps the three times of a stored record
    // consistent.
    static TConnectionRec Rec(TDateTime date, TDateTime start, TDateTime duration, double cost) {
        return {date, start, start + duration, duration, cost};
    }

    // Tests that leave the clock alone rely on this being the date the fixture's clock starts on:
    // a running record gets a row only in the view of its own day.
    const TDateTime Today = EncodeDate(2026, 12, 15);
};

} // namespace

TEST_F(MonitorTest, TimingStartsAtZeroAndCountsTheFirstSecondOnTheNextTick) {
    // Night tariff, 16 per hour: the first second costs less than half a hundredth.
    Clock.Set(2026, 12, 15, 2, 0, 0);
    CreateWindows();
    Probe.Connections = 1;
    Tick();
    EXPECT_TRUE(Form2->ConnectionActive);
    EXPECT_EQ(Status(), QStringLiteral(" Подключено: 0:00:00    Расход: 0"));
    EXPECT_EQ(Form2->CurrentConnection.Date, Today);
    EXPECT_EQ(LongTimeText(Form2->CurrentConnection.StartTime), QStringLiteral("2:00:00"));
    Tick();
    EXPECT_EQ(Status(), QStringLiteral(" Подключено: 0:00:01    Расход: 0"));
    // The second tick after the first count falls between two seconds, so neither time nor cost
    // may move.
    Tick();
    EXPECT_EQ(Status(), QStringLiteral(" Подключено: 0:00:01    Расход: 0"));
    // One second costs 16 / 3600 = 0.0044, yet the record holds exactly 0: its cost is rounded to
    // hundredths. Two seconds make 0.0089, which becomes 0,01 after the next tick.
    EXPECT_EQ(Form2->CurrentConnection.Cost, 0);
    Tick();
    EXPECT_EQ(Status(), QStringLiteral(" Подключено: 0:00:02    Расход: 0,01"));
}

TEST_F(MonitorTest, ConnectionShorterThanTheIntervalLeavesNothing) {
    CreateWindows();
    Probe.Connections = 1;
    Tick();
    // One second short of the first checkpoint. With no checkpoint written there is nothing to
    // commit when the link goes down.
    CountSeconds(59);
    Probe.Connections = 0;
    Tick();
    EXPECT_EQ(Status(), QStringLiteral(" Подключения нет"));
    EXPECT_FALSE(Form2->ConnectionActive);
    EXPECT_TRUE(Journal().empty());
    EXPECT_FALSE(CheckpointExists());
}

// One save interval and the number of seconds that must survive in the journal, out of the same
// connection of 1:39:59.
struct RecordedCase {
    const char* name;
    int interval;
    int recordedSeconds;
};

class RecordedTimeTest : public MonitorTest, public ::testing::WithParamInterface<RecordedCase> {};

TEST_P(RecordedTimeTest, JournalHoldsTheConnectionAsOfItsLastCheckpoint) {
    const RecordedCase c = GetParam();
    CreateWindows();
    SetInterval(c.interval);
    Probe.Connections = 1;
    Tick();
    // This is 5999 seconds. With an interval of 60 the last checkpoint falls at 5940 and the
    // remaining 59 seconds are dropped; with an interval of 1 all 5999 are kept.
    CountSeconds(1 * 3600 + 39 * 60 + 59);
    Probe.Connections = 0;
    Tick();

    const auto records = Journal();
    ASSERT_EQ(records.size(), 1u);
    // Durations are fractions of a day, hence the division by 86400. Comparing the texts avoids a
    // mismatch in the last bits of the floating-point values.
    EXPECT_EQ(LongTimeText(records[0].Duration), LongTimeText(c.recordedSeconds / 86400.0));
    // Every second of this afternoon costs the day price of 20 per hour.
    EXPECT_DOUBLE_EQ(records[0].Cost, RoundMoney(c.recordedSeconds * 20.0 / 3600));
    EXPECT_FALSE(CheckpointExists());
    // The rebuild shows the committed record.
    EXPECT_EQ(Cell(3, 1), LongTimeText(c.recordedSeconds / 86400.0));
    EXPECT_EQ(Form2->Table->RowCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Intervals, RecordedTimeTest,
                         ::testing::Values(RecordedCase{"PerMinute", 60, 1 * 3600 + 39 * 60},
                                           RecordedCase{"PerSecond", 1, 1 * 3600 + 39 * 60 + 59}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorTest, RunningRowIsNumberedAfterTheDaysRecordsAndEveryCheckpointRewritesIt) {
    WriteJournal({Rec(Today, Hms(9, 0, 0), Hms(0, 10, 0), 3.33), Rec(Today - 1, Hms(9, 0, 0), Hms(1, 0, 0), 20),
                  Rec(Today, Hms(11, 0, 0), Hms(0, 5, 0), 1.67)});
    CreateWindows();
    SetInterval(2);
    // Two of the three records belong to today: heading, two rows and the blank one.
    ASSERT_EQ(Form2->Table->RowCount(), 4);
    Probe.Connections = 1;
    Tick();
    ASSERT_EQ(Form2->Table->RowCount(), 5);
    EXPECT_EQ(Cell(0, 3), QStringLiteral("3"));
    EXPECT_EQ(Cell(3, 3), QStringLiteral("0:00:00"));
    // The blank row moves down to make room for the running row and must stay empty at the
    // checkpoints too, which overwrite row 3 instead of adding a row.
    EXPECT_EQ(Cell(0, 4), QString());
    CountSeconds(2);
    EXPECT_EQ(Cell(0, 3), QStringLiteral("3"));
    EXPECT_EQ(Cell(3, 3), QStringLiteral("0:00:02"));
    CountSeconds(2);
    EXPECT_EQ(Form2->Table->RowCount(), 5);
    EXPECT_EQ(Cell(3, 3), QStringLiteral("0:00:04"));
    EXPECT_EQ(Cell(2, 3), LongTimeText(Form2->CurrentConnection.EndTime));
    EXPECT_EQ(Cell(0, 4), QString());
    // The checkpoint of a connection of today stays out of the journal while it runs.
    EXPECT_TRUE(CheckpointExists());
    // Still only the three records written above. A running record that was already in the journal
    // would be entered a second time at its end.
    EXPECT_EQ(Journal().size(), 3u);
}

TEST_F(MonitorTest, CheckpointLabelsShowTheStoredTotalsPlusTheRunningRecord) {
    WriteJournal({Rec(Today, Hms(8, 0, 0), Hms(1, 50, 0), 36.67), Rec(Today - 3, Hms(8, 0, 0), Hms(23, 0, 0), 10)});
    CreateWindows();
    EXPECT_EQ(Form2->Label1->text(), QStringLiteral("Общее время за день:     1:50:00"));
    // 1:50 today plus 23:00 three days earlier. Hours run on past 24 and are not turned into days.
    EXPECT_EQ(Form2->Label4->text(), QStringLiteral("Общее время за месяц:   24:50:00"));
    Probe.Connections = 1;
    Tick();
    CountSeconds(20 * 60);
    EXPECT_EQ(Form2->Label1->text(), QStringLiteral("Общее время за день:     2:10:00"));
    EXPECT_EQ(Form2->Label4->text(), QStringLiteral("Общее время за месяц:   25:10:00"));
    // Twenty minutes at 20 per hour cost 6.67, added to the stored 36.67 for the day and 46.67 for
    // the month.
    EXPECT_EQ(Form2->Label5->text(), QStringLiteral("Расходы за день:   43,34 единиц"));
    EXPECT_EQ(Form2->Label6->text(), QStringLiteral("Расходы за месяц: 53,34 единиц"));
    // The stored totals stay as the journal has them.
    EXPECT_EQ(Form2->DayHours, 1);
    EXPECT_DOUBLE_EQ(Form2->DayCost, 36.67);
    CountSeconds(60);
    EXPECT_EQ(Form2->Label1->text(), QStringLiteral("Общее время за день:     2:11:00"));
}

TEST_F(MonitorTest, AnotherDayOfTheMonthGetsNoRunningRowButItsMonthLabelsFollow) {
    WriteJournal({Rec(Today - 2, Hms(8, 0, 0), Hms(0, 30, 0), 10)});
    CreateWindows();
    // Changing the date is enough to rebuild the view; the labels are read directly afterwards
    // with no other call.
    Form2->DateTime->setDate(QDate(2026, 12, 13));
    const QString dayLabel = Form2->Label1->text();
    const QString dayCost = Form2->Label5->text();
    EXPECT_EQ(dayLabel, QStringLiteral("Общее время за день:     0:30:00"));
    Probe.Connections = 1;
    Tick();
    CountSeconds(60);
    EXPECT_EQ(Form2->Table->RowCount(), 3);
    EXPECT_EQ(Cell(3, 1), QStringLiteral("0:30:00"));
    EXPECT_EQ(Form2->Label1->text(), dayLabel);
    EXPECT_EQ(Form2->Label5->text(), dayCost);
    // The running minute still belongs to the displayed month: 0:30 + 0:01, and 10 + 0.33 for the
    // cost.
    EXPECT_EQ(Form2->Label4->text(), QStringLiteral("Общее время за месяц:   0:31:00"));
    EXPECT_EQ(Form2->Label6->text(), QStringLiteral("Расходы за месяц: 10,33 единиц"));
}

TEST_F(MonitorTest, SecondConnectionEndsTimingAndTheCheckpointIsCommittedBeforeTheNextRecord) {
    CreateWindows();
    SetInterval(1);
    Probe.Connections = 1;
    Tick();
    CountSeconds(5);
    // Timing needs exactly one connection, so a second one ends the record just as a lost link
    // does.
    Probe.Connections = 2;
    Tick();
    EXPECT_EQ(Status(), QStringLiteral(" Подключения нет"));
    EXPECT_FALSE(Form2->ConnectionActive);
    auto records = Journal();
    ASSERT_EQ(records.size(), 1u);
    // The tick that finds two connections comes 5.5 seconds after the start, when a sixth second
    // would be due. It ends the record without counting it.
    EXPECT_EQ(LongTimeText(records[0].Duration), QStringLiteral("0:00:05"));
    EXPECT_FALSE(CheckpointExists());

    // One connection remains: a new record starts, and both reach the journal, each once.
    Probe.Connections = 1;
    Tick();
    CountSeconds(3);
    Probe.Connections = 0;
    Tick();
    records = Journal();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(LongTimeText(records[1].Duration), QStringLiteral("0:00:03"));
}

TEST_F(MonitorTest, MidnightSplitsTheConnectionIntoOneRecordPerDay) {
    Clock.Set(2026, 12, 15, 23, 59, 50);
    CreateWindows();
    SetInterval(60);
    Probe.Connections = 1;
    Tick();   // 23:59:50.5, timing starts
    Tick(19); // the tenth second is counted at 00:00:00
    EXPECT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();
    // The tick at 00:00:00 counted the tenth second into the old day and closed that record.
    EXPECT_FALSE(Form2->ConnectionActive);
    auto records = Journal();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Date, Today);
    // Ten seconds are kept although the interval is 60: closing the day's record writes a
    // checkpoint of its own, whatever the interval.
    EXPECT_EQ(LongTimeText(records[0].Duration), QStringLiteral("0:00:10"));
    EXPECT_EQ(LongTimeText(records[0].EndTime), QStringLiteral("0:00:00"));
    EXPECT_FALSE(CheckpointExists());

    Tick();
    EXPECT_TRUE(Form2->ConnectionActive);
    EXPECT_EQ(Form2->CurrentConnection.Date, Today + 1);
    // Sixty seconds bring the new record exactly to its first regular checkpoint. One second fewer
    // and the link's end would leave no second record.
    CountSeconds(60);
    Probe.Connections = 0;
    Tick();
    records = Journal();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Date, Today + 1);
    EXPECT_EQ(LongTimeText(records[1].Duration), QStringLiteral("0:01:00"));
}

TEST_F(MonitorTest, ProgramClosedDuringAConnectionCommitsTheCheckpointOnceAtTheNextStart) {
    CreateWindows();
    SetInterval(1);
    Probe.Connections = 1;
    Tick();
    CountSeconds(4);
    ASSERT_TRUE(CheckpointExists());
    Form3.reset();
    Form1.reset();
    Form2.reset();

    // Started again with the link still up: the old record goes in, and a new one is timed.
    CreateWindows();
    // No tick has run since the restart, so the commit comes from building the windows, not from
    // the timer.
    auto records = Journal();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(LongTimeText(records[0].Duration), QStringLiteral("0:00:04"));
    EXPECT_FALSE(CheckpointExists());
    EXPECT_EQ(Form2->Table->RowCount(), 3);
    // Loading the view again finds no checkpoint left and must not enter the record twice.
    Form2->LoadDayView();
    EXPECT_EQ(Journal().size(), 1u);
}

TEST_F(MonitorTest, ZeroIntervalFromAHandMadeFileCountsAsOneSecond) {
    CreateWindows();
    SetInterval(0);
    Probe.Connections = 1;
    Tick();
    CountSeconds(3);
    // All three seconds must also reach the journal below, which needs a checkpoint at every
    // second. An interval of 0 taken as "no checkpoints" would leave the journal empty.
    EXPECT_EQ(LongTimeText(Form2->ConnectionTime), QStringLiteral("0:00:03"));
    Probe.Connections = 0;
    Tick();
    const auto records = Journal();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(LongTimeText(records[0].Duration), QStringLiteral("0:00:03"));
}

TEST_F(MonitorTest, ProbeErrorIsReportedAndEndsTheTickBeforeAnythingChanges) {
    CreateWindows();
    Probe.Fail = true;
    Tick();
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_EQ(Dialogs.Errors[0], QStringLiteral("RasEnumConnectionsA not found in rasapi32.dll"));
    EXPECT_FALSE(Form2->ConnectionActive);
    // The status still reads as before the tick: a failed probe is neither taken as a link nor as
    // the end of one.
    EXPECT_EQ(Status(), QStringLiteral(" Подключения нет"));
}

namespace {
// How many further appends to the journal are to fail. The hook counts it down, so a test can let
// the failure end by itself.
int AppendFailures = 0;
// Returning false makes the step fail. Other steps pass, so checkpoints can still be written while
// the journal refuses records.
bool FailAppends(TJournalStep step) {
    if (step == TJournalStep::CommitAppend && AppendFailures > 0) {
        --AppendFailures;
        return false;
    }
    return true;
}
} // namespace

TEST_F(MonitorTest, CheckpointThatCannotBeCommittedIsNeverReplacedByTheNextRecord) {
    CreateWindows();
    SetInterval(1);
    Probe.Connections = 1;
    Tick();
    CountSeconds(4);
    // A file that cannot be opened gives an empty array, which the size check below turns into a
    // failure. 40 bytes is one encoded record.
    const QByteArray first = [&] {
        QFile f(DataFile(CheckpointFileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_EQ(first.size(), 40);

    // The journal refuses the record for a while: two connections end the timing, one remains.
    AppendFailures = 6;
    SetJournalStepHook(FailAppends);
    Probe.Connections = 2;
    Tick();
    Probe.Connections = 1;
    Tick();
    CountSeconds(2);
    EXPECT_FALSE(Dialogs.Errors.isEmpty());
    QFile f(DataFile(CheckpointFileName));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), first) << "the earlier record's checkpoint was replaced";
    // Closed before the monitor has to remove or replace the file, which an open handle can
    // prevent on Windows.
    f.close();

    // Once the journal takes it again, both records arrive, each once.
    CountSeconds(4);
    SetJournalStepHook(nullptr);
    Probe.Connections = 0;
    Tick();
    const auto records = Journal();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(LongTimeText(records[0].Duration), QStringLiteral("0:00:04"));
    // Only a lower bound: what matters here is that the second record was kept at all, after its
    // checkpoints had to wait behind the first.
    EXPECT_GE(records[1].Duration, EncodeTime(0, 0, 1));
    EXPECT_FALSE(CheckpointExists());
}

struct WaitingCommitCase {
    const char* name;
    bool restart;    // the program is started again with the record in "Process", else the link just went down
    bool unopenable; // the journal cannot even be opened (a folder in its place), else the disk is full
};

class WaitingCommitTest : public MonitorTest, public ::testing::WithParamInterface<WaitingCommitCase> {};

TEST_P(WaitingCommitTest, AFailedCommitIsRetriedAtEveryTickReportedOnceAndShownWhenItGoesThrough) {
    CreateWindows();
    SetInterval(1);
    Probe.Connections = 1;
    Tick();
    CountSeconds(3);
    // For a while the commit at the end of the connection fails.
    const QString journal = DataFile(JournalFileName);
    if (GetParam().unopenable) {
        // The removal must succeed, so the journal file already exists here. It holds no record
        // yet, as the first one is still in its checkpoint.
        ASSERT_TRUE(QFile::remove(journal));
        ASSERT_TRUE(QDir().mkdir(journal));
    } else {
        // Far more refusals than six ticks can use up, so the failure lasts until the test ends
        // it.
        AppendFailures = 1000;
        SetJournalStepHook(FailAppends);
    }
    if (GetParam().restart) {
        // The failure is in place before the windows are closed, so the commit tried at the next
        // start fails as well.
        Form3.reset();
        Form1.reset();
        Form2.reset();
        Probe.Connections = 0;
        CreateWindows();
    } else {
        Probe.Connections = 0;
    }
    Tick(6);
    ASSERT_TRUE(CheckpointExists());
    ASSERT_EQ(Dialogs.Errors.size(), 1) << "reported once while it lasts";
    EXPECT_TRUE(Dialogs.Errors[0].contains(JournalFileName)) << Dialogs.Errors[0].toStdString();
    // Journal() opens the journal itself, which cannot work while a folder stands in its place.
    if (!GetParam().unopenable) {
        EXPECT_TRUE(Journal().empty());
        EXPECT_TRUE(Dialogs.Errors[0].contains(CheckpointFileName)) << Dialogs.Errors[0].toStdString();
        EXPECT_EQ(Form2->Table->RowCount(), 2) << "nothing to show yet";
    }

    // Put right: the next tick commits the record, once, and the view shows it with its totals.
    AppendFailures = 0;
    if (GetParam().unopenable) {
        ASSERT_TRUE(QDir().rmdir(journal));
    }
    // One tick must be enough, since the commit is retried at every tick and not only at the next
    // checkpoint or link.
    Tick();
    SetJournalStepHook(nullptr);
    auto records = Journal();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(LongTimeText(records[0].Duration), QStringLiteral("0:00:03"));
    EXPECT_FALSE(CheckpointExists());
    EXPECT_EQ(Form2->Table->RowCount(), 3);
    EXPECT_EQ(Cell(3, 1), QStringLiteral("0:00:03"));
    // The record went in without any user action, so this shows that the commit also reloads the
    // day's totals.
    EXPECT_EQ(Form2->Label1->text(), QStringLiteral("Общее время за день:     0:00:03"));
    Tick(4);
    EXPECT_EQ(Journal().size(), 1u);
    EXPECT_EQ(Dialogs.Errors.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(When, WaitingCommitTest,
                         ::testing::Values(WaitingCommitCase{"LinkWentDown", false, false},
                                           WaitingCommitCase{"ProgramStartedAgain", true, false},
                                           WaitingCommitCase{"JournalTakenByAFolder", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorTest, EverySecondIsPricedAtTheMomentItIsCounted) {
    // Night is free and every day second costs one unit: a second priced at the record's start, or at
    // its end, gives another sum.
    Clock.Set(2026, 12, 15, 7, 59, 58);
    CreateWindows();
    Settings->NightPrice = 0;
    // Prices are per hour, so 3600 makes one unit a second. Priced at the start the four seconds
    // would cost 0, at the end 4, each at its own moment 2.
    Settings->DayPrice = 3600;
    SetInterval(1);
    Probe.Connections = 1;
    // Called without advancing the clock, so timing starts exactly at 7:59:58 and not half a
    // second later.
    Form2->MainTimerTimer(); // timing starts at 7:59:58
    CountSeconds(4);         // counted at 7:59:58.5 and 7:59:59.5 (night), 8:00:00.5 and 8:00:01.5 (day)
    EXPECT_DOUBLE_EQ(Form2->ConnectionCost, 2);
    Probe.Connections = 0;
    Tick();
    const auto records = Journal();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Cost, 2);
    // The end is the moment the last second was counted, 8:00:01.5, and not start plus duration,
    // which would give 8:00:02.
    EXPECT_EQ(LongTimeText(records[0].EndTime), QStringLiteral("8:00:01"));
}

namespace {
int RenameFailures = 0;
// Fails the rename that puts a finished checkpoint in its place, so the file does not appear under
// its own name.
bool FailRenames(TJournalStep step) {
    if (step == TJournalStep::CheckpointRename && RenameFailures > 0) {
        --RenameFailures;
        return false;
    }
    return true;
}
} // namespace

TEST_F(MonitorTest, ACheckpointThatFailsIsWrittenAtTheNextTick) {
    CreateWindows();
    SetInterval(2);
    Probe.Connections = 1;
    Tick();
    RenameFailures = 1;
    SetJournalStepHook(FailRenames);
    Tick(3); // the second second is counted and the checkpoint is due
    SetJournalStepHook(nullptr);
    EXPECT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_FALSE(CheckpointExists());
    // Waiting for the next regular checkpoint would leave the record unsaved until second 4.
    Tick(); // counts nothing (odd tick), yet the checkpoint is due
    ASSERT_TRUE(CheckpointExists());
    QFile f(DataFile(CheckpointFileName));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 40);
    const TConnectionRec written = TConnectionRec::Decode(reinterpret_cast<const std::uint8_t*>(bytes.constData()));
    EXPECT_EQ(LongTimeText(written.Duration), QStringLiteral("0:00:02"));
}

TEST_F(MonitorTest, AFailureThatLastsIsReportedOnceRetriedEveryTickAndReportedAgainAfterASuccess) {
    CreateWindows();
    SetInterval(1);
    Probe.Connections = 1;
    Tick();
    // Something else than a file takes the checkpoint's place: every checkpoint fails.
    ASSERT_TRUE(QDir(Dir.path()).mkdir(CheckpointFileName));
    CountSeconds(5);
    ASSERT_EQ(Dialogs.Errors.size(), 1) << "one report while the failure lasts";
    EXPECT_TRUE(Dialogs.Errors[0].contains(CheckpointFileName));
    EXPECT_TRUE(Dialogs.Errors[0].contains(QStringLiteral("это папка")));
    EXPECT_EQ(LongTimeText(Form2->ConnectionTime), QStringLiteral("0:00:05")) << "counting went on";
    // The folder goes: the next tick counts the sixth second and writes the checkpoint with all six.
    ASSERT_TRUE(QDir(Dir.path()).rmdir(CheckpointFileName));
    Tick();
    ASSERT_TRUE(CheckpointExists());
    QFile f(DataFile(CheckpointFileName));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const TConnectionRec written =
        TConnectionRec::Decode(reinterpret_cast<const std::uint8_t*>(f.readAll().constData()));
    EXPECT_EQ(LongTimeText(written.Duration), QStringLiteral("0:00:06"));
    f.close();
    // After that success the same failure is a new one, and is reported again.
    ASSERT_TRUE(QFile::remove(DataFile(CheckpointFileName)));
    ASSERT_TRUE(QDir(Dir.path()).mkdir(CheckpointFileName));
    // The folder makes several ticks fail again, yet only one report is added to the first.
    CountSeconds(2);
    EXPECT_EQ(Dialogs.Errors.size(), 2);
}

TEST_F(MonitorTest, AProbeThatFailsEveryTickIsReportedOnce) {
    CreateWindows();
    Probe.Fail = true;
    Tick(10);
    EXPECT_EQ(Dialogs.Errors.size(), 1);
    Probe.Fail = false;
    // One tick that works ends the first episode. Without it the later failures would count as the
    // same one and stay silent.
    Tick();
    Probe.Fail = true;
    Tick(3);
    EXPECT_EQ(Dialogs.Errors.size(), 2);
}

TEST_F(MonitorTest, ACheckpointPlaceTakenBySomethingElseIsNamedAtStartAndTheViewIsStillBuilt) {
    WriteJournal({Rec(Today, EncodeTime(9, 0, 0), EncodeTime(0, 10, 0), 2)});
    ASSERT_TRUE(QDir(Dir.path()).mkdir(CheckpointFileName));
    CreateWindows();
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors[0].contains(CheckpointFileName));
    // The stored record is shown although the start could not deal with the checkpoint.
    EXPECT_EQ(Cell(1, 1), QStringLiteral("9:00:00"));
    EXPECT_TRUE(Form2->MainTimer->isActive()) << "the monitor runs whatever the start reported";
}
