// Desktop notifications over a real D-Bus session bus of the test's own (dbus-daemon), with the tests'
// notification service on it or not.

#include "NotificationServer.h"
#include "platform/fake/FakeTrayIcon.h"
#include "platform/linux/DbusNotifications.h"
#include "platform/linux/SessionBusGate.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace dialmera;

namespace {

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is missing (Debian package dbus-daemon)";
        ASSERT_TRUE(Dir.isValid());
        ASSERT_NO_FATAL_FAILURE(StartDaemon());
        ++Count;
        Names << QStringLiteral("client-%1").arg(Count) << QStringLiteral("server-%1").arg(Count);
    }
    void TearDown() override {
        for (const QString& name : Names)
            QDBusConnection::disconnectFromBus(name);
        if (Stopped)
            ::kill(static_cast<pid_t>(Daemon.processId()), SIGCONT);
        if (Daemon.state() != QProcess::NotRunning) {
            Daemon.terminate();
            Daemon.waitForFinished(5000);
        }
    }
    // A dbus-daemon at Dir/bus, the same address every time.
    void StartDaemon() {
        Daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=" TEST_BUS_CONFIG), QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address"),
                      QStringLiteral("--address=unix:path=") + Dir.filePath(QStringLiteral("bus"))});
        ASSERT_TRUE(Daemon.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Daemon.canReadLine(); }, 10000)) << "dbus-daemon gave no address";
        Address = QString::fromUtf8(Daemon.readLine()).trimmed();
    }
    void Freeze(bool frozen) {
        ASSERT_EQ(::kill(static_cast<pid_t>(Daemon.processId()), frozen ? SIGSTOP : SIGCONT), 0);
        Stopped = frozen;
    }
    bool Stopped = false;

    QDBusConnection Bus(int which) const { return QDBusConnection::connectToBus(Address, Names[which]); }

    static inline int Count = 0;
    QTemporaryDir Dir;
    QProcess Daemon;
    QString Address;
    QStringList Names;
    FakeTrayIcon Tray;
};

TEST_F(NotificationsTest, TheServiceOnTheBusGetsTitleAndText) {
    test::NotificationServer server;
    ASSERT_TRUE(server.Register(Bus(1)));
    DbusNotifications notifications(Tray, Bus(0));
    ASSERT_TRUE(Bus(0).isConnected());
    QSignalSpy fellBack(&notifications, &DbusNotifications::FellBack);
    notifications.Show(QStringLiteral("Расходы за месяц достигли предела"),
                       QStringLiteral("В месяце 12.2026 израсходовано 500 единиц при пределе 500 единиц."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.Received.empty(); }, 10000));
    const test::NotificationServer::TNotice& n = server.Received[0];
    EXPECT_EQ(n.AppName, QStringLiteral("Dialmera"));
    EXPECT_EQ(n.Summary, QStringLiteral("Расходы за месяц достигли предела"));
    EXPECT_EQ(n.Body, QStringLiteral("В месяце 12.2026 израсходовано 500 единиц при пределе 500 единиц."));
    EXPECT_EQ(n.ExpireTimeout, -1);
    // The menu entry's name, which the desktop finds the program's name and icon by.
    EXPECT_EQ(n.Hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.dialmera.Dialmera"));
    EXPECT_EQ(n.Hints.value(QStringLiteral("urgency")).metaType().id(), QMetaType::UChar); // a byte on the bus
    EXPECT_EQ(n.Hints.value(QStringLiteral("urgency")).toInt(), 1);
    // The service's answer comes back through the event loop: the 200 ms prove that no second way follows
    // it.
    QTest::qWait(200);
    EXPECT_EQ(fellBack.count(), 0);
    EXPECT_TRUE(Tray.Messages.empty());
}

TEST_F(NotificationsTest, AReachedLimitIsCriticalAndAWarningNormal) {
    test::NotificationServer server;
    ASSERT_TRUE(server.Register(Bus(1)));
    DbusNotifications notifications(Tray, Bus(0));
    notifications.Show(QStringLiteral("Расходы за месяц: 97 % предела"), QStringLiteral("текст"),
                       NoticeUrgency::Normal);
    notifications.Show(QStringLiteral("Расходы за месяц достигли предела"), QStringLiteral("текст"),
                       NoticeUrgency::Critical);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received.size() == 2; }, 10000));
    EXPECT_EQ(server.Received[0].Hints.value(QStringLiteral("urgency")).toInt(), 1);
    EXPECT_EQ(server.Received[1].Hints.value(QStringLiteral("urgency")).toInt(), 2);
}

// Balloons that come together are shown one after another, each for the time it takes to read it.
TEST_F(NotificationsTest, WithoutABusNoticesDueTogetherAreShownOneAtATime) {
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + Dir.filePath(QStringLiteral("nobus")), QStringLiteral("nobus"));
    ASSERT_FALSE(none.isConnected());
    {
        DbusNotifications notifications(Tray, none);
        notifications.Show(QStringLiteral("Ошибка в файле пределов"), QStringLiteral("строка 1"));
        notifications.Show(QStringLiteral("Расходы за месяц достигли предела"), QStringLiteral("текст"));
        ASSERT_EQ(Tray.Messages.size(), 1u);
        EXPECT_EQ(Tray.Messages[0].first, QStringLiteral("Ошибка в файле пределов"));
        QElapsedTimer shown;
        shown.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Tray.Messages.size() == 2; }, 15000));
        // The first stayed up for its reading time (the shortest: five seconds) before the second replaced it.
        EXPECT_GE(shown.elapsed(), BalloonQueue::ShortestMs - 50);
        EXPECT_LE(shown.elapsed(), BalloonQueue::ShortestMs + 2000);
        EXPECT_EQ(Tray.Messages[1].first, QStringLiteral("Расходы за месяц достигли предела"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

TEST(BalloonQueueTest, EachMessageIsHeldForItsReadingTimeWithinTheBalloonsOwn) {
    struct Case {
        int characters, ms;
    } cases[] = {{0, 5000}, {30, 5000}, {45, 5000}, {60, 6000}, {90, 8000}, {120, 10000}, {1000, 10000}};
    for (const Case& c : cases)
        EXPECT_EQ(BalloonQueue::HoldMs(QString(), QString(c.characters, QLatin1Char('x'))), c.ms) << c.characters;
    EXPECT_EQ(BalloonQueue::HoldMs(QString(40, QLatin1Char('x')), QString(50, QLatin1Char('x'))), 8000);
}

TEST_F(NotificationsTest, WithoutAServiceOrWithOneThatFailsTheTrayShowsTheMessage) {
    test::NotificationServer refusing;
    refusing.Refuse = true;
    for (const bool service : {false, true}) {
        if (service) {
            ASSERT_TRUE(refusing.Register(Bus(1)));
        }
        Tray.Messages.clear();
        DbusNotifications notifications(Tray, Bus(0));
        QSignalSpy fellBack(&notifications, &DbusNotifications::FellBack);
        notifications.Show(QStringLiteral("Время подключения достигло предела"), QStringLiteral("текст"));
        // Never waits on the bus: the answer comes later.
        EXPECT_TRUE(Tray.Messages.empty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return fellBack.count() == 1; }, 10000)) << "service " << service;
        ASSERT_EQ(Tray.Messages.size(), 1u);
        EXPECT_EQ(Tray.Messages[0].first, QStringLiteral("Время подключения достигло предела"));
        EXPECT_EQ(Tray.Messages[0].second, QStringLiteral("текст"));
    }
}

TEST_F(NotificationsTest, WithoutABusTheTrayShowsTheMessageAtOnce) {
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + Dir.filePath(QStringLiteral("nobus")), QStringLiteral("nobus"));
    ASSERT_FALSE(none.isConnected());
    DbusNotifications notifications(Tray, none);
    notifications.Show(QStringLiteral("Заголовок"), QStringLiteral("Текст"));
    ASSERT_EQ(Tray.Messages.size(), 1u);
    EXPECT_EQ(Tray.Messages[0].second, QStringLiteral("Текст"));
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

// A bus that froze: the service is not given the notice, the tray shows it; when the bus thaws nothing more
// arrives at the service, and the next notice goes there again.
TEST_F(NotificationsTest, ANoticeDueWhileTheBusIsFrozenGoesToTheTrayAloneAndNeverTwice) {
    test::NotificationServer server;
    ASSERT_TRUE(server.Register(Bus(1)));
    DbusNotifications notifications(Tray, Bus(0));
    QSignalSpy fellBack(&notifications, &DbusNotifications::FellBack);
    ASSERT_NO_FATAL_FAILURE(Freeze(true));
    QElapsedTimer waited;
    waited.start();
    notifications.Show(QStringLiteral("Время подключения достигло предела"), QStringLiteral("текст"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fellBack.count() == 1; }, 15000));
    // Qt times a call out with a coarse timer, up to 5 % early.
    EXPECT_GE(waited.elapsed(), DbusNotifications::AnswerTimeoutMs * 94 / 100) << "the service had its time to answer";
    ASSERT_EQ(Tray.Messages.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(Freeze(false));
    // Thawed: what the bus held (the question whether the service answers) comes through; no notice.
    QTest::qWait(1000); // nothing may arrive; the bus delivers at once what it held
    EXPECT_TRUE(server.Received.empty()) << "the notice reached the service as well as the tray";
    notifications.Show(QStringLiteral("Расходы за месяц достигли предела"), QStringLiteral("текст"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received.size() == 1; }, 10000));
    EXPECT_EQ(server.Received[0].Summary, QStringLiteral("Расходы за месяц достигли предела"));
    EXPECT_EQ(Tray.Messages.size(), 1u);
}

// A service that shows the notice but answers after the time limit: the tray does not show it again.
TEST_F(NotificationsTest, ANoticeHandedToTheServiceIsNotShownByTheTrayWhenItsAnswerIsLate) {
    test::NotificationServer server;
    server.AnswerAfterMs = DbusNotifications::AnswerTimeoutMs + 1500;
    ASSERT_TRUE(server.Register(Bus(1)));
    DbusNotifications notifications(Tray, Bus(0));
    QSignalSpy fellBack(&notifications, &DbusNotifications::FellBack);
    notifications.Show(QStringLiteral("Расходы за месяц: 80 % предела"), QStringLiteral("текст"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received.size() == 1; }, 10000));
    // Past the limit and the late answer: nothing went to the tray.
    QTest::qWait(DbusNotifications::AnswerTimeoutMs + 2500);
    EXPECT_EQ(fellBack.count(), 0);
    EXPECT_TRUE(Tray.Messages.empty());
    EXPECT_EQ(server.Received.size(), 1u);
}

// The bus ends (its dbus-daemon killed) and another starts at the same address: the gate connects again once
// it answers, and notices go through the new bus.
TEST_F(NotificationsTest, ABusThatIsLostAndComesBackAtItsAddressCarriesTheNoticesAgain) {
    SessionBusGate gate(Address.toStdString());
    DbusNotifications notifications(Tray, gate);
    {
        test::NotificationServer server;
        ASSERT_TRUE(server.Register(Bus(1)));
        QSignalSpy delivered(&notifications, &DbusNotifications::Delivered);
        notifications.Show(QStringLiteral("первое"), QStringLiteral("текст"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.count() == 1; }, 10000));
        ASSERT_EQ(server.Received.size(), 1u);
    }
    QDBusConnection::disconnectFromBus(Names[1]);
    Daemon.kill();
    Daemon.waitForFinished(5000);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return gate.State() == SessionBusGate::TState::Lost; }, SessionBusGate::WatchMs + 3000))
        << "the lost bus was not noticed";
    // While there is none, a notice goes to the tray.
    notifications.Show(QStringLiteral("второе"), QStringLiteral("текст"));
    ASSERT_EQ(Tray.Messages.size(), 1u);
    EXPECT_EQ(Tray.Messages[0].first, QStringLiteral("второе"));

    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    Names << QStringLiteral("server-again-%1").arg(Count);
    test::NotificationServer server;
    ASSERT_TRUE(server.Register(QDBusConnection::connectToBus(Address, Names.back())));
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.State() == SessionBusGate::TState::Woke; },
                                SessionBusGate::LostAskMs + SessionBusGate::AnswerLimitMs + 3000))
        << "the bus that came back was not asked again";
    std::printf("[ figures  ] the bus that came back was used again after %lld ms\n",
                static_cast<long long>(back.elapsed()));
    notifications.Show(QStringLiteral("третье"), QStringLiteral("текст"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received.size() == 1; }, 10000));
    EXPECT_EQ(server.Received[0].Summary, QStringLiteral("третье"));
    EXPECT_EQ(Tray.Messages.size(), 1u);
}

} // namespace
