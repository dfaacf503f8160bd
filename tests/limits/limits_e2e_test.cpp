// End to end: tiny limits in "limits.conf", a real link up long enough to pass them, and the notices read
// from a session bus of the test's own, where the test's notification service receives them.

#include "E2eFixture.h"
#include "core/common/Texts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <csignal>
#include <cstdio>
#include <map>
#include <random>

namespace dialmera::e2e {
namespace {

class LimitsE2eTest : public E2eTest {};

TEST_F(LimitsE2eTest, ThresholdsReachTheNotificationServiceOnceAndNotAgainAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(StartBus());
    // At the fixture's 40 per hour: 0,04 after 4 seconds (80 % of 0,05), 0,06 after 5.
    WriteBytes(Folder / "limits.conf", "month = 0,05\nconnection = 0:00:04\n");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const TDateTime day = Today();
    ASSERT_EQ(Links.Ask("up 40"), "ok up");

    ASSERT_TRUE(WaitUntil([&] { return Notices().size() >= 3; }, 30s)) << Notices().size() << " notices";
    const std::string month = ShortDateText(day).mid(3).toStdString();
    const std::vector<Notice> notices = Notices();
    ASSERT_EQ(notices.size(), 3u);
    for (const Notice& n : notices)
        EXPECT_EQ(n.App, "Dialmera");
    EXPECT_EQ(notices[0].Summary, "Время подключения достигло предела");
    EXPECT_EQ(notices[0].Body, "Подключение длится 0:00:04 при пределе 0:00:04 на одно подключение.");
    EXPECT_EQ(notices[1].Summary, "Расходы за месяц: 80 % предела");
    EXPECT_EQ(notices[1].Body, "В месяце " + month +
                                   " израсходовано 0,04 единиц — 80 % предела в 0,05 единиц. До предела осталось "
                                   "0,01 единиц.");
    EXPECT_EQ(notices[2].Summary, "Расходы за месяц достигли предела");
    EXPECT_EQ(notices[2].Body, "В месяце " + month + " израсходовано 0,06 единиц при пределе 0,05 единиц.");
    EXPECT_TRUE(fs::exists(Folder / "limits.state"));

    // The program ends and starts again while the link stays up: nothing is announced again.
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
    const std::vector<TConnectionRec> before = ReadRecords(Folder / "Process");
    ASSERT_EQ(before.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    // Its first rebuild commits the old record, and its own record's checkpoints follow.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<TConnectionRec> now = ReadRecords(Folder / "Process");
            return Journal().size() == 1 && now.size() == 1 && now[0].StartTime != before[0].StartTime;
        },
        20s))
        << "the restarted program does not time the link";
    std::this_thread::sleep_for(6s); // proves that nothing is announced again
    EXPECT_EQ(Notices().size(), 3u) << Notices().back().Body;
    EXPECT_EQ(Links.Ask("down"), "ok down 0");
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

// One link, up throughout, while the program is killed (kill -9) again and again: after its first checkpoint
// and before the next, and before its first, at random moments. Each notice comes once, and the connection's
// time counts from the link's real start, whatever the runs between counted and left behind.
TEST_F(LimitsE2eTest, KilledAtRandomMomentsWhileTheLinkStaysUpEachNoticeComesOnceAndTheTimeFromTheLinksStart) {
    ASSERT_NO_FATAL_FAILURE(StartBus());
    TOptionRec settings = DefaultSettings();
    settings.SaveInterval = 5;
    WriteSettings(settings);
    // At 40 per hour: 80 % of 0,20 after 14,4 counted seconds, all of it after 18; the connection's 30 seconds
    // are the link's, counted or not.
    WriteBytes(Folder / "limits.conf", "month = 0,20\nconnection = 0:00:30\n");
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    std::map<std::string, double> firstSeen; // summary: seconds since the link came up
    Clock::time_point up;
    const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - up).count(); };
    const auto watch = [&](Clock::duration span) {
        const auto end = Clock::now() + span;
        do {
            for (const Notice& n : Notices())
                firstSeen.emplace(n.Summary, seconds());
            std::this_thread::sleep_for(100ms);
        } while (Clock::now() < end);
    };
    const auto checkpointTime = [&] {
        const std::vector<TConnectionRec> r = ReadRecords(Folder / "Process");
        return r.empty() ? -1.0 : r[0].StartTime + r[0].EndTime;
    };

    // The first run sees the link come up.
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_EQ(Links.Ask("up 120"), "ok up");
    up = Clock::now();
    int rounds = 0, afterCheckpoint = 0;
    while (seconds() < 40) {
        const bool pastCheckpoint = rounds % 3 == 0;
        if (rounds > 0) {
            ASSERT_NO_FATAL_FAILURE(StartProgram());
        }
        if (pastCheckpoint) {
            // Its first checkpoint written (a new one in "Process"), then killed before the next.
            const double before = checkpointTime();
            ASSERT_TRUE(WaitUntil([&] { return checkpointTime() != before && checkpointTime() >= 0; }, 20s));
            watch(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 4000)(random)));
            ++afterCheckpoint;
        } else {
            watch(std::chrono::milliseconds(std::uniform_int_distribution<int>(300, 4500)(random)));
        }
        ASSERT_NO_FATAL_FAILURE(StopProgram(SIGKILL));
        ++rounds;
    }
    // A last run that lives long enough for the month's money to pass the limit.
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    for (int i = 0; i < 40 && firstSeen.size() < 3; ++i)
        watch(1s);
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
    EXPECT_EQ(Links.Ask("down"), "ok down 0");

    const std::vector<Notice> notices = Notices();
    std::map<std::string, int> count;
    std::string connectionBody;
    for (const Notice& n : notices) {
        // The warning names the share it is told at: 80 % or a little more.
        ++count[n.Summary.rfind("Расходы за месяц: ", 0) == 0 ? std::string("warning") : n.Summary];
        if (n.Summary == "Время подключения достигло предела")
            connectionBody = n.Body;
    }
    std::printf("restart table: %d kill -9 rounds (%d after a first checkpoint), %zu journal records, %zu notices\n",
                rounds, afterCheckpoint, Journal().size(), notices.size());
    EXPECT_EQ(count["Время подключения достигло предела"], 1);
    EXPECT_EQ(count["warning"], 1);
    EXPECT_EQ(count["Расходы за месяц достигли предела"], 1);
    EXPECT_EQ(notices.size(), 3u);
    // The connection's time as the notice gives it: the link's, from its real start, told when it was reached
    // (or by the first run after that moment, with the time it had then).
    int h = -1, m = -1, sec = -1;
    ASSERT_EQ(std::sscanf(connectionBody.c_str(), "Подключение длится %d:%d:%d", &h, &m, &sec), 3) << connectionBody;
    const int told = h * 3600 + m * 60 + sec;
    ASSERT_TRUE(firstSeen.count("Время подключения достигло предела"));
    const double seen = firstSeen["Время подключения достигло предела"];
    std::printf("connection notice: \"%s\" seen %.1f s after the link came up\n", connectionBody.c_str(), seen);
    EXPECT_GE(told, 30);
    // Never before its time; late only by what a start on a busy machine takes (a count restarted from 0 by
    // a run of the table would come at least 30 s after that run's start, past the table's 40 s).
    EXPECT_GE(seen, told - 2.5);
    EXPECT_LE(seen, told + 8.0);
}

} // namespace
} // namespace dialmera::e2e
