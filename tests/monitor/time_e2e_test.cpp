// End to end: every second a real link is up, whatever the program goes through meanwhile: stopped (SIGSTOP)
// for a while, starved of CPU, a clock set forward into another month, back and forward again (libfaketime), a
// disk that fills while the link runs and ends. The journal holds the link's seconds once each.

#include "E2eFixture.h"
#include "core/common/Texts.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace dialmera::e2e {
namespace {

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The link stays up, and the program runs, until then: the real seconds are what the run measures.
void HoldUntil(Clock::time_point t) {
    std::this_thread::sleep_until(t);
}

double TotalSeconds(const std::vector<TConnectionRec>& records) {
    double total = 0;
    for (const TConnectionRec& r : records)
        total += SecondsOf(r.Duration);
    return total;
}

class TimeE2eTest : public E2eTest {
protected:
    // The link comes up, and the program times it.
    void LinkUp() {
        ASSERT_EQ(Links.Ask("up 120"), "ok up");
        Up = Clock::now();
        ASSERT_TRUE(WaitUntil([&] { return HasCheckpoint(); }, 20s)) << "the link was not timed";
    }
    // The link goes down; the journal holds its one record, of every second it was up. Held: how long it was up.
    void LinkDownAndJournaled(double& held, double& seconds) {
        ASSERT_EQ(Links.Ask("down"), "ok down 0");
        held = Since(Up);
        ASSERT_TRUE(WaitUntil([&] { return Committed(1); }, 20s)) << "the link was not journaled";
        const std::vector<TConnectionRec> journal = Journal();
        ASSERT_EQ(journal.size(), 1u) << Describe(journal);
        seconds = SecondsOf(journal[0].Duration);
        // Seen up to half a second late and down up to half a second late; the last second may not be whole.
        EXPECT_GE(seconds, held - 1.5) << Describe(journal);
        EXPECT_LE(seconds, held + 0.5) << Describe(journal);
    }

    Clock::time_point Up;
};

TEST_F(TimeE2eTest, AThirtySecondLinkWithTheProgramStoppedForTenOfThemIsJournaledAsThirty) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(LinkUp());
    HoldUntil(Up + 10s);
    ASSERT_EQ(Links.Ask("signal STOP"), "ok");
    const auto stopped = Clock::now();
    HoldUntil(stopped + 10s);
    ASSERT_EQ(Links.Ask("signal CONT"), "ok");
    const double stoppedFor = Since(stopped);
    HoldUntil(Up + 30s);
    double held = 0, seconds = 0;
    ASSERT_NO_FATAL_FAILURE(LinkDownAndJournaled(held, seconds));
    std::printf("[ figures  ] link up %.1f s, program stopped %.1f s of it, journaled %.0f s\n", held, stoppedFor,
                seconds);
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

TEST_F(TimeE2eTest, AProgramThatGetsTheCPUAFifthOfTheTimeStillJournalsEverySecond) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(LinkUp());
    // Stopped 400 ms of every 500: most ticks never come.
    int rounds = 0;
    while (Since(Up) < 18) {
        ASSERT_EQ(Links.Ask("signal STOP"), "ok");
        std::this_thread::sleep_for(400ms);
        ASSERT_EQ(Links.Ask("signal CONT"), "ok");
        std::this_thread::sleep_for(100ms);
        ++rounds;
    }
    // Running again for the last seconds: it checkpoints what it has caught up.
    HoldUntil(Up + 20s);
    double held = 0, seconds = 0;
    ASSERT_NO_FATAL_FAILURE(LinkDownAndJournaled(held, seconds));
    std::printf("[ figures  ] link up %.1f s, %d rounds of 400 ms stopped and 100 ms running, journaled %.0f s\n", held,
                rounds, seconds);
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

// libfaketime reads the clock's setting from a file, again at most a second after it changes; the steady
// clocks keep the real pace.
class FakedClockE2eTest : public TimeE2eTest {
protected:
    void SetUp() override {
        TimeE2eTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (std::string(LIBFAKETIME_PATH).empty() || !fs::exists(LIBFAKETIME_PATH))
            GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
        SetClock("+0");
    }
    void SetClock(const std::string& setting) {
        std::ofstream(Folder / "faketime.new") << setting << "\n";
        fs::rename(Folder / "faketime.new", Folder / "faketime"); // never read half written
    }
    std::vector<std::string> FakedClockEnvironment() const {
        return {std::string("LD_PRELOAD=") + LIBFAKETIME_PATH,
                "FAKETIME_TIMESTAMP_FILE=" + (Folder / "faketime").string(), "FAKETIME_CACHE_DURATION=1",
                "FAKETIME_DONT_FAKE_MONOTONIC=1",
                // An address-sanitized program refuses a library preloaded before its runtime otherwise.
                "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
    }
    // "Process" holds a record of that date whose start lies in [from, to) and that has counted `seconds`.
    bool Running(TDateTime date, TDateTime from, TDateTime to, double seconds) const {
        const std::vector<TConnectionRec> r = ReadRecords(Data / "Process");
        return r.size() == 1 && r[0].Date == date && r[0].StartTime >= from && r[0].StartTime < to &&
               SecondsOf(r[0].Duration) >= seconds - 1e-6;
    }
};

TEST_F(FakedClockE2eTest, AClockSetIntoAnotherMonthBackAnHourAndForwardAgainSplitsTheRecordsAndTellsEachMonthOnce) {
    ASSERT_NO_FATAL_FAILURE(StartBus());
    std::vector<std::string> environment = FakedClockEnvironment();
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (Folder / "bus").string());
    SetProgramEnvironment(environment);
    // At 40 per hour: 80 % of 0,10 after 7 counted seconds of the month, all of it after 9.
    WriteBytes(Folder / "limits.conf", "month = 0,10\n");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_EQ(Links.Ask("up 120"), "ok up");
    const auto up = Clock::now();
    ASSERT_TRUE(WaitUntil([&] { return HasCheckpoint(); }, 20s)) << "the link was not timed";

    const TDateTime jan31 = EncodeDate(2030, 1, 31), feb1 = EncodeDate(2030, 2, 1);
    // Forward by years, to 20 seconds before a month ends: the record of the real time ends there.
    SetClock("@2030-01-31 23:59:40");
    ASSERT_TRUE(WaitUntil([&] { return Notices().size() >= 2; }, 40s)) << Notices().size() << " notices";
    ASSERT_TRUE(WaitUntil([&] { return Running(feb1, 0, EncodeTime(0, 0, 5), 9); }, 40s))
        << "no record of the new month: " << Describe(ReadRecords(Data / "Process"));
    ASSERT_TRUE(WaitUntil([&] { return Notices().size() >= 4; }, 20s)) << Notices().size() << " notices";
    // Back an hour, into the month already told; then forward again into the next one, told as well.
    SetClock("@2030-01-31 23:00:00");
    ASSERT_TRUE(WaitUntil([&] { return Running(jan31, EncodeTime(23, 0, 0), EncodeTime(23, 0, 5), 8); }, 30s))
        << "no record at the clock set back: " << Describe(ReadRecords(Data / "Process"));
    SetClock("@2030-02-01 00:10:00");
    ASSERT_TRUE(WaitUntil([&] { return Running(feb1, EncodeTime(0, 10, 0), EncodeTime(0, 10, 5), 8); }, 30s))
        << "no record at the clock set forward: " << Describe(ReadRecords(Data / "Process"));
    ASSERT_EQ(Links.Ask("down"), "ok down 0");
    const double held = Since(up);
    ASSERT_TRUE(WaitUntil([&] { return !HasCheckpoint() && Journal().size() >= 5; }, 20s)) << Describe(Journal());
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));

    const std::vector<TConnectionRec> journal = Journal();
    std::printf("[ figures  ] link up %.1f s, %zu records of %.0f s in all, %zu notices\n", held, journal.size(),
                TotalSeconds(journal), Notices().size());
    // The real time's record, the month's last seconds to midnight, the next month's first, the hour set back,
    // the next month again.
    ASSERT_EQ(journal.size(), 5u) << Describe(journal);
    EXPECT_EQ(journal[1].Date, jan31);
    // The month's record ends with its last second, before midnight or at 0:00:00.
    EXPECT_TRUE(journal[1].EndTime >= EncodeTime(23, 59, 59) || journal[1].EndTime < EncodeTime(0, 0, 1))
        << "the month's record does not end at midnight:\n"
        << Describe(journal);
    EXPECT_EQ(journal[2].Date, feb1);
    EXPECT_EQ(journal[3].Date, jan31);
    EXPECT_EQ(journal[4].Date, feb1);
    for (std::size_t i = 0; i < journal.size(); ++i) {
        const TConnectionRec& r = journal[i];
        const TDateTime end = i == 1 && r.EndTime < r.StartTime ? 1.0 : r.EndTime; // closed at midnight
        EXPECT_LE(r.StartTime, end) << "record " << i << " ends before it starts:\n" << Describe(journal);
        for (std::size_t j = 0; j < i; ++j) {
            const TConnectionRec& o = journal[j];
            const TDateTime oEnd = j == 1 && o.EndTime < o.StartTime ? 1.0 : o.EndTime;
            if (o.Date == r.Date) {
                EXPECT_TRUE(end < o.StartTime || r.StartTime > oEnd) << "records " << j << " and " << i << " overlap:\n"
                                                                     << Describe(journal);
            }
        }
    }
    // Every second of the link once, in one record or another.
    EXPECT_GE(TotalSeconds(journal), held - 2.0) << Describe(journal);
    EXPECT_LE(TotalSeconds(journal), held + 0.5) << Describe(journal);

    const std::vector<Notice> notices = Notices();
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0].Summary, "Расходы за месяц: 80 % предела");
    EXPECT_NE(notices[0].Body.find("В месяце 01.2030 "), std::string::npos) << notices[0].Body;
    EXPECT_EQ(notices[1].Summary, "Расходы за месяц достигли предела");
    EXPECT_NE(notices[1].Body.find("В месяце 01.2030 "), std::string::npos) << notices[1].Body;
    EXPECT_EQ(notices[2].Summary, "Расходы за месяц: 80 % предела");
    EXPECT_NE(notices[2].Body.find("В месяце 02.2030 "), std::string::npos) << notices[2].Body;
    EXPECT_EQ(notices[3].Summary, "Расходы за месяц достигли предела");
    EXPECT_NE(notices[3].Body.find("В месяце 02.2030 "), std::string::npos) << notices[3].Body;
}

// The program keeps its data on a small disk of its own (a tmpfs in the program's mount namespace), which the
// test fills while a link runs.
class FullDiskE2eTest : public TimeE2eTest {
protected:
    void SetUp() override {
        TimeE2eTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // An installed copy keeps its data in the user's data folder.
        WriteBytes(Folder / "installed", "");
        fs::remove(Folder / "Option.opt");
        Xdg = Folder / "xdg";
        fs::create_directories(Xdg / "dialmera");
        Data = Xdg / "dialmera";
        WriteSettings(DefaultSettings());
        std::ofstream(Folder / "tmpfs.list") << "256k " << Xdg.string() << "\n";
        SetProgramEnvironment({"XDG_DATA_HOME=" + Xdg.string()});
    }
    // Starts the program; its data are then seen through its own mount namespace.
    void StartOnSmallDisk() {
        const std::string answer = Links.Ask("start");
        ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
        Root = fs::path("/proc") / answer.substr(3) / "root";
        Data = Root / Xdg.relative_path() / "dialmera";
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(Data / "Data.data"); }, 30s))
            << "the program did not create its journal at " << Data;
    }
    void Fill() {
        std::ofstream filler(Root / Xdg.relative_path() / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    void Free() { fs::remove(Root / Xdg.relative_path() / "filler"); }
    // The error reports on the screen: windows titled as the program, other than its main window.
    int Reports() {
        const std::string answer = Links.Ask("x search --onlyvisible --name ^Dialmera$");
        if (answer.rfind("ok ", 0) != 0)
            return 0;
        int reports = 0;
        std::istringstream ids(answer.substr(3));
        for (std::string id; ids >> id;) {
            const std::string geometry = Links.Ask("x getwindowgeometry " + id);
            if (geometry.find("Geometry: 269x309") == std::string::npos)
                ++reports;
        }
        return reports;
    }

    fs::path Xdg, Root;
};

TEST_F(FullDiskE2eTest, LinksThatEndWhileNoCheckpointCanBeWrittenAreJournaledWholeOnceTheDiskHasRoom) {
    ASSERT_NO_FATAL_FAILURE(StartOnSmallDisk());
    // The first link checkpoints for a while, then the disk is full for the rest of it.
    ASSERT_EQ(Links.Ask("up 120"), "ok up");
    auto up = Clock::now();
    ASSERT_TRUE(WaitUntil([&] { return HasCheckpoint(); }, 20s)) << "the link was not timed";
    HoldUntil(up + 8s);
    Fill();
    HoldUntil(up + 24s);
    ASSERT_EQ(Links.Ask("down"), "ok down 0");
    const double first = Since(up);
    const double checkpointed = SecondsOf(ReadRecords(Data / "Process").at(0).Duration);
    // The second comes a moment later, as a link dialled again does, and goes while the disk is still full:
    // not one of its checkpoints is written.
    std::this_thread::sleep_for(1500ms); // ticks that see no link between the two
    ASSERT_EQ(Links.Ask("up 120"), "ok up");
    up = Clock::now();
    HoldUntil(up + 12s);
    ASSERT_EQ(Links.Ask("down"), "ok down 0");
    const double second = Since(up);
    std::this_thread::sleep_for(2s); // ticks in which nothing can be written, and nothing may be lost
    EXPECT_TRUE(Journal().empty()) << Describe(Journal());
    const int reports = Reports();
    EXPECT_EQ(reports, 1) << "one report while the failure lasts";

    Free();
    ASSERT_TRUE(WaitUntil([&] { return Committed(2); }, 10s)) << Describe(Journal());
    const std::vector<TConnectionRec> journal = Journal();
    std::printf("[ figures  ] links up %.1f s (%.0f s checkpointed before the disk filled) and %.1f s on a full "
                "disk, journaled %.0f s and %.0f s; %d report open\n",
                first, checkpointed, second, SecondsOf(journal[0].Duration), SecondsOf(journal[1].Duration), reports);
    EXPECT_GE(SecondsOf(journal[0].Duration), first - 1.5) << Describe(journal);
    EXPECT_LE(SecondsOf(journal[0].Duration), first + 0.5) << Describe(journal);
    EXPECT_GE(SecondsOf(journal[1].Duration), second - 1.5) << Describe(journal);
    EXPECT_LE(SecondsOf(journal[1].Duration), second + 0.5) << Describe(journal);
    // Nothing more comes in: each once.
    std::this_thread::sleep_for(2s); // ticks with room on the disk, in which nothing may be doubled
    EXPECT_EQ(Journal().size(), 2u);
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

} // namespace
} // namespace dialmera::e2e
