#include "GuiFixture.h"
#include "core/Interfase/TrafficFiles.h"

using namespace dialmera;

// The monitor adds what the timed link moved at every tick, from the link's counters as the fake sets them.

namespace {

class TrafficMonitorTest : public GuiFixture {
protected:
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            Clock.AdvanceMsecs(500);
            Form2->MainTimerTimer();
        }
    }
    // The link moves this much before the next tick.
    void Move(std::uint32_t link, std::uint64_t received, std::uint64_t sent) {
        Counters.Links[link] += TTraffic{received, sent};
    }
    TTraffic Running() const { return Form2->ConnectionTraffic; }
};

} // namespace

TEST_F(TrafficMonitorTest, LinkSeenComingUpCountsAllItsCountersHoldThenWhatMovesAtEachTick) {
    CreateWindows();
    Tick(); // no link yet
    Probe.Connections = 1;
    Probe.Link = 7;
    Move(7, 1200, 300); // the link's negotiation, before its first tick
    Tick();
    EXPECT_TRUE(Form2->ConnectionActive);
    EXPECT_EQ(Running(), (TTraffic{1200, 300}));
    Move(7, 5000, 100);
    Tick();
    Move(7, 0, 40);
    Tick();
    EXPECT_EQ(Running(), (TTraffic{6200, 440}));
    EXPECT_EQ(Counters.Reads, 3) << "one read a tick while timing, none without a link";
}

TEST_F(TrafficMonitorTest, LinkUpAlreadyAtTheStartCountsOnlyFromItsFirstReading) {
    // What it moved before this run may be in an earlier run's record: never counted twice.
    Probe.Connections = 1;
    Probe.Link = 3;
    Move(3, 900000, 80000);
    CreateWindows();
    Tick();
    EXPECT_EQ(Running(), (TTraffic{0, 0}));
    Move(3, 512, 64);
    Tick();
    EXPECT_EQ(Running(), (TTraffic{512, 64}));
}

TEST_F(TrafficMonitorTest, TheLinkLeftOfTwoCountsFromItsFirstReadingAndANewLinkFromZero) {
    CreateWindows();
    Tick();
    Probe.Connections = 1;
    Probe.Link = 4;
    Move(4, 100, 10);
    Tick();
    Probe.Connections = 2; // a second link ends the timing
    Move(4, 100, 10);
    Tick();
    EXPECT_FALSE(Form2->ConnectionActive);
    Probe.Connections = 1; // the first one remains: its earlier bytes belong to the record before
    Tick();
    EXPECT_EQ(Running(), (TTraffic{0, 0}));
    Move(4, 30, 3);
    Tick();
    EXPECT_EQ(Running(), (TTraffic{30, 3}));
    Probe.Connections = 0;
    Tick();
    Probe.Connections = 1;
    Probe.Link = 5; // dialled again: another interface, counters from near 0
    Move(5, 77, 7);
    Tick();
    EXPECT_EQ(Running(), (TTraffic{77, 7}));
}

TEST_F(TrafficMonitorTest, CountersThatCannotBeReadOrGoBackNeverLoseOrInventBytes) {
    CreateWindows();
    Tick();
    Probe.Connections = 1;
    Probe.Link = 9;
    Move(9, 1000, 100);
    Tick();
    // The link's counters are not there for a tick (read as the link ends): nothing moves, the last reading
    // stays, and what moved meanwhile is counted at the next read.
    const TTraffic held = Counters.Links[9];
    Counters.Links.erase(9);
    Tick();
    EXPECT_EQ(Running(), (TTraffic{1000, 100}));
    Counters.Links[9] = held;
    Move(9, 50, 5);
    Tick();
    EXPECT_EQ(Running(), (TTraffic{1050, 105}));
    // Started again from 0 and counted 20 since: 20 moved, never a negative amount.
    Counters.Links[9] = TTraffic{20, 2};
    Tick();
    EXPECT_EQ(Running(), (TTraffic{1070, 107}));
}

TEST_F(TrafficMonitorTest, AtMidnightEachDaysRecordKeepsWhatMovedInItsOwnTicks) {
    Clock.Set(2026, 12, 15, 23, 59, 57);
    CreateWindows();
    Tick();
    Probe.Connections = 1;
    Probe.Link = 2;
    TTraffic moved;
    TTraffic oldDay;
    for (int i = 0; i < 16; ++i) {
        Move(2, 100, 1);
        moved += TTraffic{100, 1};
        const TDateTime dateBefore = Form2->CurrentConnection.Date;
        Tick();
        if (!Form2->ConnectionActive && dateBefore == EncodeDate(2026, 12, 15))
            oldDay = Running(); // the old day's record closed on this tick, with this tick's bytes
    }
    EXPECT_EQ(Form2->CurrentConnection.Date, EncodeDate(2026, 12, 16));
    EXPECT_GT(oldDay.Received, 0u);
    EXPECT_GT(Running().Received, 0u);
    oldDay += Running();
    EXPECT_EQ(oldDay, moved) << "every byte in exactly one of the two records";
}

TEST_F(TrafficMonitorTest, EveryCheckpointCarriesTheRunningTrafficAndTheCommitKeepsItWithItsRecord) {
    CreateWindows();
    Settings->SaveInterval = 1;
    Tick();
    Probe.Connections = 1;
    Probe.Link = 6;
    for (int i = 0; i < 8; ++i) {
        Move(6, 4096, 512);
        Tick();
    }
    const TTraffic atCheckpoint = Running();
    ASSERT_TRUE(QFile::exists(DataFile(CheckpointTrafficFileName)));
    Probe.Connections = 0; // the link is gone: what it moved after the last tick is lost with it
    Tick();
    TJournal journal = OpenJournal();
    const std::vector<TConnectionRec> records = ReadAllRecords(journal);
    ASSERT_EQ(records.size(), 1u);
    TTrafficLookup lookup;
    EXPECT_EQ(lookup.Of(0, records[0]), std::optional(atCheckpoint));
    EXPECT_EQ(atCheckpoint, (TTraffic{8 * 4096, 8 * 512}));
    EXPECT_FALSE(QFile::exists(DataFile(CheckpointTrafficFileName)));
}

TEST_F(TrafficMonitorTest, ARecordWhoseCountersWereNeverReadKeepsItsTrafficUnknown) {
    CreateWindows();
    Settings->SaveInterval = 1;
    Tick();
    Probe.Connections = 1;
    Probe.Link = 8; // no counters for it: the fake answers nothing
    Tick(6);
    Probe.Connections = 0;
    Tick();
    TJournal journal = OpenJournal();
    const std::vector<TConnectionRec> records = ReadAllRecords(journal);
    ASSERT_EQ(records.size(), 1u);
    TTrafficLookup lookup;
    EXPECT_EQ(lookup.Of(0, records[0]), std::nullopt) << "unknown, never 0";
}

// The carrier lost a moment: the probe sees no link for a tick, then the same interface, whose counters
// went on. The new record has only what moved since the old one's last reading.
TEST_F(TrafficMonitorTest, TheSameInterfaceBackAfterATickDownCountsOnlyWhatMovedSince) {
    CreateWindows();
    Settings->SaveInterval = 1;
    Tick();
    Probe.Connections = 1;
    Probe.Link = 7;
    Move(7, 1000, 100);
    Tick(6);
    EXPECT_EQ(Running(), (TTraffic{1000, 100}));
    Probe.Connections = 0;
    Tick();
    Probe.Connections = 1;
    Move(7, 10, 1);
    Tick();
    EXPECT_EQ(Running(), (TTraffic{10, 1})) << "the first record's bytes counted again in the second";
    TJournal journal = OpenJournal();
    const std::vector<TConnectionRec> records = ReadAllRecords(journal);
    ASSERT_EQ(records.size(), 1u);
    TTrafficLookup lookup;
    EXPECT_EQ(lookup.Of(0, records[0]), std::optional(TTraffic{1000, 100}));
}
