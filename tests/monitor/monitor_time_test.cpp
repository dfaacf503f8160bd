// The seconds of a link by the steady clock: ticks that come late or not at all (a busy machine, a stopped
// program), a machine that sleeps, a local clock that is set back or forward during a link, and a disk that
// takes no checkpoint for a while. Every second the link was up is counted once, priced at its own local
// time, and reaches the journal by the usual rules.

#include "GuiFixture.h"
#include "core/Interfase/Journal.h"
#include "core/common/Texts.h"
#include "gui/controls/TStringGrid.h"

#include <QDir>
#include <QFile>
#include <cmath>

using namespace dialmera;

namespace {

class MonitorTimeTest : public GuiFixture {
protected:
    // One tick of the monitor, half a second after the last.
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            Clock.AdvanceMsecs(500);
            Form2->MainTimerTimer();
        }
    }
    // The program gets no CPU for this long (stopped, or a busy machine): no tick comes, the clocks go on.
    void Stall(long msecs) { Clock.AdvanceMsecs(msecs); }

    // A link comes up; timing starts on this tick. A checkpoint every second unless said otherwise.
    void StartLink(int interval = 1) {
        Settings->SaveInterval = static_cast<std::uint8_t>(interval);
        Probe.Connections = 1;
        Tick();
    }
    void EndLink() {
        Probe.Connections = 0;
        Tick();
    }

    std::vector<TConnectionRec> Journal() {
        TJournal j = OpenJournal();
        return ReadAllRecords(j);
    }
    std::optional<TConnectionRec> Checkpoint() const {
        QFile f(DataFile(CheckpointFileName));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray b = f.readAll();
        if (b.size() != 40)
            return std::nullopt;
        return TConnectionRec::Decode(reinterpret_cast<const std::uint8_t*>(b.constData()));
    }
    static long long Seconds(TDateTime duration) { return std::llround(duration * SecsPerDay); }
    long long Counted() const { return Seconds(Form2->ConnectionTime); }
    static std::string Describe(const std::vector<TConnectionRec>& records) {
        std::string out;
        for (const TConnectionRec& r : records)
            out += ShortDateText(r.Date).toStdString() + " " + LongTimeText(r.StartTime).toStdString() + " - " +
                   LongTimeText(r.EndTime).toStdString() + " " + LongTimeText(r.Duration).toStdString() + " " +
                   MoneyText(r.Cost).toStdString() + "\n";
        return out;
    }
};

struct StallCase {
    const char* name;
    long stallMs;       // no tick for this long, from the tenth counted second on
    long long expected; // seconds counted after 20 s of ticks on both sides of the stall
};

class StallTest : public MonitorTimeTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StallTest, ALateTickCountsEverySecondThatPassedOnceAndPricesEachAtItsOwnTime) {
    const StallCase c = GetParam();
    // Free at night, one unit a second from 8:00 on: the stall spans the tariff's change.
    Clock.Set(2026, 12, 15, 7, 59, 40);
    CreateWindows();
    Settings->NightPrice = 0;
    Settings->DayPrice = 3600;
    StartLink(); // at 7:59:40.5
    Tick(20);    // 10 seconds counted, the last at 7:59:50.0
    ASSERT_EQ(Counted(), 10);
    Stall(c.stallMs);
    Tick(20);
    EXPECT_EQ(Counted(), c.expected);
    // Second k falls at 7:59:40 + k: from the 20th on (8:00:00) each costs one unit.
    EXPECT_DOUBLE_EQ(Form2->ConnectionCost, static_cast<double>(std::max<long long>(0, c.expected - 19)));
    const TDateTime expectedEnd = EncodeTime(7, 59, 40) + static_cast<double>(c.expected) / SecsPerDay;
    EXPECT_EQ(LongTimeText(Form2->CurrentConnection.EndTime), LongTimeText(expectedEnd));
    // A tick that comes again at the same moment counts nothing.
    Form2->MainTimerTimer();
    EXPECT_EQ(Counted(), c.expected);
    EndLink();
    const auto records = Journal();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Seconds(records[0].Duration), c.expected) << Describe(records);
    EXPECT_DOUBLE_EQ(records[0].Cost, static_cast<double>(std::max<long long>(0, c.expected - 19)));
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallTest,
                         ::testing::Values(StallCase{"None", 0, 20}, StallCase{"HalfASecond", 500, 21},
                                           StallCase{"ThreeSeconds", 3000, 23}, StallCase{"TenSeconds", 10000, 30},
                                           StallCase{"NinetySeconds", 90000, 110}, StallCase{"AnHour", 3600000, 3620}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorTimeTest, TicksAtAnyPaceCountTheSecondsOfTheClockNeverOneTwice) {
    CreateWindows();
    StartLink(7);
    // Ticks that come early, late, twice at once or not for a while: 600 of them over about five minutes.
    long elapsed = 0;
    unsigned seed = 12345;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1103515245 + 12345;
        const long step = static_cast<long>((seed >> 16) % 1200); // 0 to 1.2 s
        Clock.AdvanceMsecs(step);
        elapsed += step;
        Form2->MainTimerTimer();
        // Second k falls at k - 0.5 s; a tick up to a quarter of a second early counts it too.
        ASSERT_EQ(Counted(), (elapsed + 750) / 1000) << "after " << elapsed << " ms";
    }
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
}

TEST_F(MonitorTimeTest, ASleepCountsForTheLinkThatIsStillTheSameOne) {
    CreateWindows();
    StartLink();
    Tick(10); // 5 s
    Clock.SleepMsecs(60000);
    Tick();
    EXPECT_TRUE(Form2->ConnectionActive);
    EXPECT_EQ(Counted(), 66);
    Tick(8);
    EndLink();
    const auto records = Journal();
    ASSERT_EQ(records.size(), 1u) << Describe(records);
    EXPECT_EQ(Seconds(records[0].Duration), 70);
}

TEST_F(MonitorTimeTest, AfterASleepAnotherLinkIsAnotherConnectionAndTheSleepCountsForNeither) {
    CreateWindows();
    StartLink();
    Tick(10); // 5 s
    // The link went down while the machine slept; the one up after the wake-up was made again.
    Clock.SleepMsecs(60000);
    Probe.Link = 2;
    Tick();
    EXPECT_FALSE(Form2->ConnectionActive);
    auto records = Journal();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Seconds(records[0].Duration), 5);
    EXPECT_FALSE(Checkpoint());
    // The new link is timed from the next tick on, from 0.
    Tick();
    EXPECT_TRUE(Form2->ConnectionActive);
    EXPECT_EQ(Counted(), 0);
    Tick(6);
    EndLink();
    records = Journal();
    ASSERT_EQ(records.size(), 2u) << Describe(records);
    EXPECT_EQ(Seconds(records[1].Duration), 3);
}

TEST_F(MonitorTimeTest, AProgramStoppedWhileTheMachineWasAwakeIsNoSleep) {
    // The stall passes on the awake clock too: whatever the probe says of the link, its seconds count.
    CreateWindows();
    StartLink();
    Tick(10);
    Probe.Link = 0; // a probe that cannot tell links apart
    Stall(60000);
    Tick();
    EXPECT_EQ(Counted(), 66);
}

struct StepCase {
    const char* name;
    long stepMs;
};

class ClockStepTest : public MonitorTimeTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ClockStepTest, ASetClockEndsTheRecordThereAndTheNextStartsWithNoSecondLostOrDoubled) {
    Clock.Set(2026, 12, 15, 21, 11, 30);
    CreateWindows();
    StartLink();
    Tick(2 * 34); // 34 s, to 21:12:04.5
    Clock.StepMsecs(GetParam().stepMs);
    Tick();
    // The record ended at the step, with its seconds, and is in the journal.
    EXPECT_FALSE(Form2->ConnectionActive);
    auto records = Journal();
    ASSERT_EQ(records.size(), 1u) << Describe(records);
    EXPECT_EQ(Seconds(records[0].Duration), 34);
    EXPECT_EQ(LongTimeText(records[0].StartTime), QStringLiteral("21:11:30"));
    EXPECT_EQ(LongTimeText(records[0].EndTime), QStringLiteral("21:12:04"));
    // The link goes on in a new record, dated and priced by the clock as it is now.
    Tick();
    ASSERT_TRUE(Form2->ConnectionActive);
    Tick(2 * 20);
    EndLink();
    records = Journal();
    ASSERT_EQ(records.size(), 2u) << Describe(records);
    const TConnectionRec& after = records[1];
    const LocalMoment steppedTo =
        MomentOfMs(MomentMs({EncodeDate(2026, 12, 15), EncodeTime(21, 12, 5)}) + GetParam().stepMs);
    EXPECT_EQ(after.Date, steppedTo.Date);
    EXPECT_EQ(LongTimeText(after.StartTime), LongTimeText(steppedTo.Time));
    // Every second of the link once: 55 in all, as 55 seconds passed on the steady clock from the first tick to
    // the last with the link up (the record before the step holds 34, the one after it the 21 since).
    EXPECT_EQ(Seconds(records[0].Duration), 34);
    EXPECT_EQ(Seconds(after.Duration), 21) << Describe(records);
    for (const TConnectionRec& r : records)
        EXPECT_LE(r.StartTime, r.EndTime) << "a record ends before it starts:\n" << Describe(records);
}

INSTANTIATE_TEST_SUITE_P(Steps, ClockStepTest,
                         ::testing::Values(StepCase{"BackAnHour", -3600000}, StepCase{"ForwardAnHour", 3600000},
                                           StepCase{"BackTenSeconds", -10000},
                                           StepCase{"BackOverMidnight", -22 * 3600000L}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorTimeTest, AClockThatMovesByLittleGoesOnInTheSameRecord) {
    CreateWindows();
    StartLink();
    Tick(10);
    Clock.StepMsecs(-2000); // what a time service corrects now and then
    Tick(10);
    Clock.StepMsecs(2500);
    Tick(10);
    EXPECT_TRUE(Form2->ConnectionActive);
    EndLink();
    const auto records = Journal();
    ASSERT_EQ(records.size(), 1u) << Describe(records);
    EXPECT_EQ(Seconds(records[0].Duration), 15);
}

TEST_F(MonitorTimeTest, ALateTickAfterMidnightLeavesTheNewDaysSecondsToTheNewDaysRecord) {
    Clock.Set(2026, 12, 15, 23, 59, 50);
    CreateWindows();
    StartLink();
    Tick(10); // 5 s, to 23:59:55.5
    Stall(15000);
    Tick(); // at 0:00:11: the old record takes the seconds up to 0:00:00
    EXPECT_FALSE(Form2->ConnectionActive);
    auto records = Journal();
    ASSERT_EQ(records.size(), 1u) << Describe(records);
    EXPECT_EQ(records[0].Date, EncodeDate(2026, 12, 15));
    EXPECT_EQ(Seconds(records[0].Duration), 10);
    EXPECT_EQ(LongTimeText(records[0].EndTime), QStringLiteral("0:00:00"));
    Tick(); // the new day's record starts and takes the seconds since
    EXPECT_TRUE(Form2->ConnectionActive);
    EXPECT_EQ(Form2->CurrentConnection.Date, EncodeDate(2026, 12, 16));
    EXPECT_EQ(Counted(), 11);
    Tick(2 * 9);
    EndLink();
    records = Journal();
    ASSERT_EQ(records.size(), 2u) << Describe(records);
    EXPECT_EQ(Seconds(records[1].Duration), 20);
    EXPECT_EQ(LongTimeText(records[1].EndTime), QStringLiteral("0:00:20"));
}

// ---- A disk that takes nothing for a while

int WriteFailures = 0; // checkpoints that fail from now on; -1: every one
bool FailCheckpoints(TJournalStep step) {
    if (step != TJournalStep::CheckpointCreateTemp || WriteFailures == 0)
        return true;
    if (WriteFailures > 0)
        --WriteFailures;
    return false;
}

class FullDiskTest : public MonitorTimeTest {
protected:
    void TearDown() override {
        SetJournalStepHook(nullptr);
        WriteFailures = 0;
        MonitorTimeTest::TearDown();
    }
    void DiskFull() {
        WriteFailures = -1;
        SetJournalStepHook(FailCheckpoints);
    }
    void DiskHasRoom() { WriteFailures = 0; }
    int MonitorReports() { return Dialogs.Opened[QStringLiteral("monitor")]; }
    QString MonitorReport() { return Dialogs.OpenReports[QStringLiteral("monitor")]; }
};

TEST_F(FullDiskTest, ALinkThatEndsWhileNoCheckpointCanBeWrittenIsWrittenWhenTheDiskHasRoom) {
    CreateWindows();
    StartLink(5);
    Tick(2 * 10); // checkpoints at 5 and 10 s
    ASSERT_EQ(Seconds(Checkpoint()->Duration), 10);
    DiskFull();
    Tick(2 * 22); // 32 s counted; the checkpoints at 15 s and after fail
    EndLink();
    // Nothing of it reached the journal, and the checkpoint of 10 s waits, uncommitted, to be replaced.
    EXPECT_TRUE(Journal().empty());
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(Seconds(Checkpoint()->Duration), 10);
    ASSERT_EQ(Form2->UnsavedRecords.size(), 1u);
    Tick(20);
    EXPECT_EQ(MonitorReports(), 1) << "one report while it lasts";
    EXPECT_TRUE(MonitorReport().contains(QStringLiteral("подключение 15.12.2026 с 14:30:00, 0:00:32")))
        << MonitorReport().toStdString();
    DiskHasRoom();
    Tick();
    const auto records = Journal();
    ASSERT_EQ(records.size(), 1u) << Describe(records);
    EXPECT_EQ(Seconds(records[0].Duration), 32);
    EXPECT_DOUBLE_EQ(records[0].Cost, RoundMoney(32 * 20.0 / 3600));
    EXPECT_FALSE(Checkpoint());
    EXPECT_TRUE(Form2->UnsavedRecords.empty());
    EXPECT_EQ(Form2->Table->RowCount(), 3) << "the view shows it";
    Tick(10);
    EXPECT_EQ(Journal().size(), 1u);
}

TEST_F(FullDiskTest, ALinkWhoseFirstCheckpointNeverGotWrittenIsNotLostAndTheNextWaitsBehindIt) {
    CreateWindows();
    DiskFull();
    StartLink(2);
    Tick(2 * 15);
    EndLink();
    // Another link, while the disk is still full.
    Probe.Connections = 1;
    Tick();
    Tick(2 * 6);
    EndLink();
    ASSERT_EQ(Form2->UnsavedRecords.size(), 2u);
    EXPECT_TRUE(Journal().empty());
    EXPECT_FALSE(Checkpoint());
    EXPECT_EQ(MonitorReports(), 1);
    EXPECT_TRUE(MonitorReport().contains(QStringLiteral("0:00:15; подключение"))) << MonitorReport().toStdString();
    // A third link is up when the disk has room: the two go first, in their order, then its own checkpoint.
    Probe.Connections = 1;
    Tick();
    DiskHasRoom();
    Tick(2 * 2);
    auto records = Journal();
    ASSERT_EQ(records.size(), 2u) << Describe(records);
    EXPECT_EQ(Seconds(records[0].Duration), 15);
    EXPECT_EQ(Seconds(records[1].Duration), 6);
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(Seconds(Checkpoint()->Duration), 2);
    EndLink();
    records = Journal();
    ASSERT_EQ(records.size(), 3u) << Describe(records);
    EXPECT_EQ(Seconds(records[2].Duration), 2);
}

TEST_F(FullDiskTest, WhileTheLinkRunsTheCountingGoesOnAndTheFirstCheckpointThatWorksHoldsItAll) {
    CreateWindows();
    StartLink(1);
    Tick(2 * 3);
    DiskFull();
    Tick(2 * 10);
    EXPECT_EQ(Counted(), 13);
    EXPECT_EQ(MonitorReports(), 1);
    EXPECT_TRUE(MonitorReport().contains(QStringLiteral("идущее подключение с 14:30:00")))
        << MonitorReport().toStdString();
    EXPECT_EQ(Seconds(Checkpoint()->Duration), 3);
    DiskHasRoom();
    Tick(2);
    EXPECT_EQ(Seconds(Checkpoint()->Duration), 14);
    EXPECT_TRUE(Form2->UnsavedRecords.empty());
}

TEST_F(FullDiskTest, AtMidnightTheOldDaysRecordWaitsAndTheNewDaysRecordDoesNotReplaceIt) {
    Clock.Set(2026, 12, 15, 23, 59, 40);
    CreateWindows();
    StartLink(5);
    Tick(2 * 10);
    DiskFull();
    Tick(2 * 12); // midnight at the 20th second
    ASSERT_TRUE(Form2->ConnectionActive);
    ASSERT_EQ(Form2->CurrentConnection.Date, EncodeDate(2026, 12, 16));
    ASSERT_EQ(Form2->UnsavedRecords.size(), 1u);
    EXPECT_EQ(Seconds(Form2->UnsavedRecords[0].Duration), 20);
    EXPECT_EQ(Seconds(Checkpoint()->Duration), 10) << "the old day's checkpoint stays to be replaced";
    DiskHasRoom();
    Tick(2 * 5);
    EndLink();
    const auto records = Journal();
    ASSERT_EQ(records.size(), 2u) << Describe(records);
    EXPECT_EQ(records[0].Date, EncodeDate(2026, 12, 15));
    EXPECT_EQ(Seconds(records[0].Duration), 20);
    EXPECT_EQ(records[1].Date, EncodeDate(2026, 12, 16));
    EXPECT_GE(Seconds(records[1].Duration), 5);
}

TEST_F(FullDiskTest, AReportClosedByTheUserOpensAgainOnlyForTheNextEpisode) {
    CreateWindows();
    StartLink(1);
    DiskFull();
    Tick(2 * 3);
    EndLink();
    Tick(4);
    ASSERT_EQ(MonitorReports(), 1);
    // Another link while the first one waits: the open report says so, and no second one opens.
    Probe.Connections = 1;
    Tick(2 * 3);
    EndLink();
    EXPECT_EQ(MonitorReports(), 1);
    EXPECT_EQ(Dialogs.OpenReports.size(), 1u);
    EXPECT_EQ(Form2->UnsavedRecords.size(), 2u);
    EXPECT_EQ(MonitorReport().count(QStringLiteral("подключение 15.12.2026")), 2) << MonitorReport().toStdString();
    // The user closes it; the failure goes on: nothing new to say, nothing opens.
    Dialogs.Dismiss(QStringLiteral("monitor"));
    Tick(10);
    EXPECT_EQ(MonitorReports(), 1);
    DiskHasRoom();
    Tick();
    EXPECT_EQ(Journal().size(), 2u);
    // A new episode is reported again.
    DiskFull();
    Probe.Connections = 1;
    Tick(4);
    EXPECT_EQ(MonitorReports(), 2);
}

TEST_F(FullDiskTest, ARestartBeforeTheDiskHasRoomKeepsWhatTheCheckpointHeld) {
    CreateWindows();
    StartLink(2);
    Tick(2 * 4);
    DiskFull();
    Tick(2 * 6);
    EndLink();
    ASSERT_EQ(Form2->UnsavedRecords.size(), 1u);
    DiskHasRoom();
    Form3.reset();
    Form1.reset();
    Form2.reset();
    CreateWindows();
    const auto records = Journal();
    ASSERT_EQ(records.size(), 1u) << Describe(records);
    EXPECT_EQ(Seconds(records[0].Duration), 4);
    EXPECT_FALSE(Checkpoint());
}

TEST_F(FullDiskTest, ALinkEndedBeforeItsNextCheckpointWasDueFollowsTheUsualRules) {
    // The checkpoint of 60 s is written; the disk fills at 100 s, the link ends at 110 s: no checkpoint was
    // due since, so the journal gets the 60 s of "Process", as it would have with room on the disk.
    CreateWindows();
    StartLink(60);
    Tick(2 * 100);
    DiskFull();
    Tick(2 * 10);
    EndLink();
    EXPECT_TRUE(Form2->UnsavedRecords.empty());
    const auto records = Journal();
    ASSERT_EQ(records.size(), 1u) << Describe(records);
    EXPECT_EQ(Seconds(records[0].Duration), 60);
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
}

} // namespace
