// End to end: the real program times a real point-to-point link (a TUN device named ppp0 in a private
// network namespace), prices it and journals it.

#include "E2eFixture.h"

#include <cmath>
#include <csignal>
#include <fstream>

namespace dialmera::e2e {
namespace {

// Money for whole seconds at the fixture's 40 per hour, rounded to cents.
double ExpectedCost(long long seconds) {
    return std::round(static_cast<double>(seconds) * 40.0 / 36.0) / 100.0;
}

class ConnectionE2eTest : public E2eTest {
protected:
    // What every committed record must satisfy: whole seconds, at least one, priced and rounded.
    static void ExpectPricedWholeSeconds(const TConnectionRec& record) {
        const double seconds = SecondsOf(record.Duration);
        const long long whole = std::llround(seconds);
        EXPECT_NEAR(seconds, static_cast<double>(whole), 1e-6) << "not a whole number of seconds";
        EXPECT_GE(whole, 1);
        EXPECT_DOUBLE_EQ(record.Cost, ExpectedCost(whole)) << "for " << whole << " s";
    }
};

TEST_F(ConnectionE2eTest, LinkUpForFiveSecondsIsJournaledOnceWithItsPriceWhenItGoesDown) {
    const TDateTime dayBefore = Today();
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_EQ(Links.Ask("up 5"), "ok up");

    ASSERT_TRUE(WaitUntil([&] { return Committed(1); }, 25s)) << "the connection was not committed";
    EXPECT_EQ(Links.Ask("down"), "ok down 0");
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
    const TDateTime dayAfter = Today();

    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 1u) << Describe(journal);
    EXPECT_EQ(fs::file_size(Folder / "Data.data"), TConnectionRec::Size);
    const TConnectionRec& record = journal[0];
    EXPECT_TRUE(record.Date == dayBefore || record.Date == dayAfter) << Describe(journal);
    const double seconds = SecondsOf(record.Duration);
    EXPECT_GE(seconds, 3.0 - 1e-6);
    EXPECT_LE(seconds, 6.0 + 1e-6);
    ExpectPricedWholeSeconds(record);
    EXPECT_LE(record.StartTime, record.EndTime);
    EXPECT_FALSE(HasCheckpoint());
}

TEST_F(ConnectionE2eTest, CheckpointOfKilledProgramIsCommittedExactlyOnceAtNextStart) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_EQ(Links.Ask("up 60"), "ok up");
    ASSERT_TRUE(WaitUntil([&] { return ReadRecords(Folder / "Process").size() == 1; }, 20s))
        << "no checkpoint while the link was up";
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGKILL));
    const std::vector<TConnectionRec> checkpoint = ReadRecords(Folder / "Process");
    ASSERT_EQ(checkpoint.size(), 1u);
    EXPECT_EQ(fs::file_size(Folder / "Process"), TConnectionRec::Size);
    EXPECT_TRUE(Journal().empty()) << "committed while the link was still up";
    ASSERT_EQ(Links.Ask("down"), "ok down 0");

    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitUntil([&] { return Committed(1); }, 20s)) << "the checkpoint was not committed at start";
    // A few more ticks with no link, in which nothing may be committed again.
    std::this_thread::sleep_for(1500ms);
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));

    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 1u) << Describe(journal);
    EXPECT_EQ(journal[0], checkpoint[0]) << Describe(journal) << "checkpoint:\n" << Describe(checkpoint);
    ExpectPricedWholeSeconds(journal[0]);
    EXPECT_FALSE(HasCheckpoint());
}

TEST_F(ConnectionE2eTest, SettingsOnReadOnlyMediaArePricedAndCheckpointedAsTheySay) {
    // 100 per hour and a checkpoint every second, in a file nothing can write: with the defaults instead,
    // a link of a few seconds would leave no record at all (a checkpoint a minute).
    TOptionRec settings = DefaultSettings();
    settings.DayPrice = settings.EveningPrice = settings.NightPrice = 100;
    settings.SaturdayPrice = settings.SundayPrice = 100;
    WriteSettings(settings);
    fs::permissions(Folder / "Option.opt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string readOnly = Links.Ask("canreadonly");
    if (readOnly.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << readOnly.substr(6);
    ASSERT_EQ(readOnly, "ok");
    MountReadOnly({"Option.opt"});
    const std::string before = ReadText(Folder / "Option.opt");

    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_EQ(Links.Ask("up 5"), "ok up");
    ASSERT_TRUE(WaitUntil([&] { return Committed(1); }, 25s)) << "the connection was not committed";
    EXPECT_EQ(Links.Ask("down"), "ok down 0");
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));

    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 1u) << Describe(journal);
    const double seconds = SecondsOf(journal[0].Duration);
    EXPECT_GE(seconds, 3.0 - 1e-6);
    EXPECT_LE(seconds, 6.0 + 1e-6);
    EXPECT_DOUBLE_EQ(journal[0].Cost, std::round(std::llround(seconds) * 100.0 / 36.0) / 100.0);
    EXPECT_EQ(ReadText(Folder / "Option.opt"), before);
}

TEST_F(ConnectionE2eTest, ConnectionAcrossMidnightIsJournaledAsOneRecordPerDate) {
    if (std::string(LIBFAKETIME_PATH).empty() || !fs::exists(LIBFAKETIME_PATH))
        GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
    const std::tm now = LocalNow();
    const TDateTime fakedDay = EncodeDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    char noon[40];
    char lastSeconds[40];
    std::strftime(noon, sizeof noon, "@%Y-%m-%d 12:00:00", &now);
    std::strftime(lastSeconds, sizeof lastSeconds, "@%Y-%m-%d 23:59:57", &now);
    // libfaketime reads the clock setting from this file, again at most a second after it changes:
    // the program starts at noon of the day (a real midnight during the run crosses no date), and the
    // test sets the clock to 23:59:57 once the program times the link, so that midnight comes three
    // seconds later however long the start took. Setting the clock ends the record of noon there.
    const fs::path clockFile = Folder / "faketime";
    std::ofstream(clockFile) << noon << "\n";
    SetProgramEnvironment({
        std::string("LD_PRELOAD=") + LIBFAKETIME_PATH,
        "FAKETIME_TIMESTAMP_FILE=" + clockFile.string(),
        "FAKETIME_CACHE_DURATION=1",
        // Qt's timers and the steady clocks keep the real pace; only the wall clock is set.
        "FAKETIME_DONT_FAKE_MONOTONIC=1",
        // An address-sanitized program refuses a library preloaded before its runtime otherwise.
        "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0",
    });

    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_EQ(Links.Ask("up 60"), "ok up");
    ASSERT_TRUE(WaitUntil([&] { return HasCheckpoint(); }, 20s)) << "no checkpoint while the link was up";
    EXPECT_TRUE(Journal().empty());
    std::ofstream(Folder / "faketime.new") << lastSeconds << "\n";
    fs::rename(Folder / "faketime.new", clockFile); // never read half written

    ASSERT_TRUE(WaitUntil([&] { return Journal().size() == 2; }, 20s)) << "the old day was not committed at midnight";
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<TConnectionRec> running = ReadRecords(Folder / "Process");
            return running.size() == 1 && running[0].Date == fakedDay + 1 &&
                   SecondsOf(running[0].Duration) >= 3.0 - 1e-6;
        },
        20s))
        << "the new day's record did not reach 3 seconds";
    ASSERT_EQ(Links.Ask("down"), "ok down 0");
    ASSERT_TRUE(WaitUntil([&] { return Committed(3); }, 20s)) << "the new day's record was not committed";
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));

    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 3u) << Describe(journal);
    const TConnectionRec& real = journal[0];
    const TConnectionRec& before = journal[1];
    const TConnectionRec& after = journal[2];
    EXPECT_EQ(real.Date, fakedDay) << Describe(journal);
    EXPECT_LT(real.EndTime, EncodeTime(23, 59, 57)) << Describe(journal);
    EXPECT_EQ(before.Date, fakedDay) << Describe(journal);
    EXPECT_EQ(after.Date, fakedDay + 1) << Describe(journal);
    // The old day's record holds the seconds from 23:59:57 up to midnight, give or take a tick.
    EXPECT_GE(before.StartTime, EncodeTime(23, 59, 57)) << Describe(journal);
    EXPECT_GE(SecondsOf(before.Duration), 2.0 - 1e-6) << Describe(journal);
    EXPECT_LT(after.StartTime, EncodeTime(0, 0, 10)) << Describe(journal);
    EXPECT_GE(SecondsOf(after.Duration), 3.0 - 1e-6) << Describe(journal);
    EXPECT_LE(after.StartTime, after.EndTime) << Describe(journal);
    for (const TConnectionRec& r : journal)
        ExpectPricedWholeSeconds(r);
    EXPECT_FALSE(HasCheckpoint());
}

} // namespace
} // namespace dialmera::e2e
