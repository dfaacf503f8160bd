// End to end: tiny limits in "limits.conf", a real link up long enough to pass them, and the notices read
// from a session bus of the test's own, where the test's notification service receives them.

#include "E2eFixture.h"
#include "common/Texts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <csignal>

namespace dialmera::e2e {
namespace {

struct Notice {
    std::string App, Summary, Body;
};

class LimitsE2eTest : public E2eTest {
protected:
    // Starts the bus and the notification service, and gives the program the bus.
    void StartBus() {
        const std::string answer = Links.Ask(std::string("bus ") + TEST_BUS_CONFIG + " " + NOTIFICATION_SERVER_PATH +
                                             " " + (Folder / "notices.log").string());
        ASSERT_EQ(answer.rfind("ok unix:path=", 0), 0u) << answer;
        SetProgramEnvironment({"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (Folder / "bus").string()});
    }

    std::vector<Notice> Notices() const {
        std::vector<Notice> notices;
        const QByteArray log = QByteArray::fromStdString(ReadText(Folder / "notices.log"));
        for (const QByteArray& line : log.split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            notices.push_back({o.value("app").toString().toStdString(), o.value("summary").toString().toStdString(),
                               o.value("body").toString().toStdString()});
        }
        return notices;
    }
};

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
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(Notices().size(), 3u) << Notices().back().Body;
    EXPECT_EQ(Links.Ask("down"), "ok down 0");
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

} // namespace
} // namespace dialmera::e2e
