// Desktop notifications over a real D-Bus session bus of the test's own (dbus-daemon), with the tests'
// notification service on it or not.

#include "NotificationServer.h"
#include "platform/fake/FakeTrayIcon.h"
#include "platform/linux/DbusNotifications.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace dialmera;

namespace {

// Each test has its own bus, with a socket in its temporary folder. Names[0] is the connection of
// the sender under test and Names[1] that of the service, so a notice crosses the bus between two
// connections as it would between two programs. Tray records what falls back to it.
class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves out the test body, but TearDown still runs: it then finds no names
        // and no running daemon.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is missing (Debian package dbus-daemon)";
        ASSERT_TRUE(Dir.isValid());
        Daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=" TEST_BUS_CONFIG), QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address"),
                      QStringLiteral("--address=unix:path=") + Dir.filePath(QStringLiteral("bus"))});
        ASSERT_TRUE(Daemon.waitForStarted(10000));
        // A started process is not yet a bus that listens. The printed address line is the sign
        // that clients can connect.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Daemon.canReadLine(); }, 10000)) << "dbus-daemon gave no address";
        Address = QString::fromUtf8(Daemon.readLine()).trimmed();
        // Qt keeps connections by name for the whole process, and a known name gives back the old
        // connection whatever the address. The static count gives each test new names: client-1
        // and server-1, then client-2 and server-2, so none meets the bus of an earlier test.
        ++Count;
        Names << QStringLiteral("client-%1").arg(Count) << QStringLiteral("server-%1").arg(Count);
    }
    void TearDown() override {
        for (const QString& name : Names)
            QDBusConnection::disconnectFromBus(name);
        if (Daemon.state() != QProcess::NotRunning) {
            Daemon.terminate();
            Daemon.waitForFinished(5000);
        }
    }

    // The first call for an index connects; later calls find the name and return the same
    // connection. So Bus(0) in a test's check is the one that the notifications object was given.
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
    // Without this check a failed connection would show up below only as a notice that never
    // arrived.
    ASSERT_TRUE(Bus(0).isConnected());
    QSignalSpy fellBack(&notifications, &DbusNotifications::FellBack);
    notifications.Show(QStringLiteral("Расходы за месяц достигли предела"),
                       QStringLiteral("В месяце 12.2026 израсходовано 500 единиц при пределе 500 единиц."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.Received.empty(); }, 10000));
    const test::NotificationServer::TNotice& n = server.Received[0];
    EXPECT_EQ(n.AppName, QStringLiteral("Dialmera"));
    EXPECT_EQ(n.Summary, QStringLiteral("Расходы за месяц достигли предела"));
    EXPECT_EQ(n.Body, QStringLiteral("В месяце 12.2026 израсходовано 500 единиц при пределе 500 единиц."));
    // In the notification specification -1 leaves the display time to the service.
    EXPECT_EQ(n.ExpireTimeout, -1);
    // The menu entry's name, which the desktop finds the program's name and icon by.
    EXPECT_EQ(n.Hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.dialmera.Dialmera"));
    // toInt would accept a wider integer as well, so the type is checked apart from the value.
    EXPECT_EQ(n.Hints.value(QStringLiteral("urgency")).metaType().id(), QMetaType::UChar); // a byte on the bus
    // Show was called without an urgency, so this also fixes the default: 1, normal.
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
    // Both notices travel over one connection, which keeps their order, so index 0 is the normal
    // one and index 1 the critical one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received.size() == 2; }, 10000));
    EXPECT_EQ(server.Received[0].Hints.value(QStringLiteral("urgency")).toInt(), 1);
    EXPECT_EQ(server.Received[1].Hints.value(QStringLiteral("urgency")).toInt(), 2);
}

// Balloons that come together are shown one after another, each for the time it takes to read it.
TEST_F(NotificationsTest, WithoutABusNoticesDueTogetherAreShownOneAtATime) {
    // No daemon listens at this path, so the result is a connection object that is not connected.
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + Dir.filePath(QStringLiteral("nobus")), QStringLiteral("nobus"));
    ASSERT_FALSE(none.isConnected());
    {
        DbusNotifications notifications(Tray, none);
        notifications.Show(QStringLiteral("Ошибка в файле пределов"), QStringLiteral("строка 1"));
        notifications.Show(QStringLiteral("Расходы за месяц достигли предела"), QStringLiteral("текст"));
        // No event loop has run since the two calls: the first notice went to the tray inside
        // Show, and the second is waiting.
        ASSERT_EQ(Tray.Messages.size(), 1u);
        EXPECT_EQ(Tray.Messages[0].first, QStringLiteral("Ошибка в файле пределов"));
        // The clock starts slightly after the first balloon appeared, so the measured time can
        // fall a little short of the hold; the 50 ms below allow for that. Title and text are 23
        // and 8 characters, 31 together, which is short enough for the shortest hold.
        QElapsedTimer shown;
        shown.start();
        // The limit lies above the longest hold of 10000 ms, so a wrong hold time fails at the
        // bounds below and not as a timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Tray.Messages.size() == 2; }, 15000));
        // The first stayed up for its reading time (the shortest: five seconds) before the second replaced it.
        EXPECT_GE(shown.elapsed(), BalloonQueue::ShortestMs - 50);
        EXPECT_LE(shown.elapsed(), BalloonQueue::ShortestMs + 2000);
        EXPECT_EQ(Tray.Messages[1].first, QStringLiteral("Расходы за месяц достигли предела"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

// The expected times fit 2000 ms plus 1000 ms for every 15 characters, kept between 5000 and
// 10000. For 60 characters that is 2000 + 4000 = 6000; 30 would give 4000 and is raised to 5000,
// and 1000 characters are cut to 10000.
TEST(BalloonQueueTest, EachMessageIsHeldForItsReadingTimeWithinTheBalloonsOwn) {
    struct Case {
        int characters, ms;
    } cases[] = {{0, 5000}, {30, 5000}, {45, 5000}, {60, 6000}, {90, 8000}, {120, 10000}, {1000, 10000}};
    for (const Case& c : cases)
        EXPECT_EQ(BalloonQueue::HoldMs(QString(), QString(c.characters, QLatin1Char('x'))), c.ms) << c.characters;
    // Title and text count together: 40 + 50 = 90 characters, the same 8000 ms as 90 characters of
    // text alone.
    EXPECT_EQ(BalloonQueue::HoldMs(QString(40, QLatin1Char('x')), QString(50, QLatin1Char('x'))), 8000);
}

TEST_F(NotificationsTest, WithoutAServiceOrWithOneThatFailsTheTrayShowsTheMessage) {
    test::NotificationServer refusing;
    refusing.Refuse = true;
    // The order matters: the first round needs the bus without the service, and once registered
    // the service stays for the second.
    for (const bool service : {false, true}) {
        if (service) {
            ASSERT_TRUE(refusing.Register(Bus(1)));
        }
        // The tray belongs to the fixture and keeps the first round's message, which would spoil
        // the checks for an empty list and for one message.
        Tray.Messages.clear();
        DbusNotifications notifications(Tray, Bus(0));
        QSignalSpy fellBack(&notifications, &DbusNotifications::FellBack);
        notifications.Show(QStringLiteral("Время подключения достигло предела"), QStringLiteral("текст"));
        // Never waits on the bus: the answer comes later.
        EXPECT_TRUE(Tray.Messages.empty());
        // The tray is checked right after the signal is seen, with no further wait, so the message
        // must have reached it by then.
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
    // Nothing runs the event loop before this check, so Show itself must have passed the message
    // on. With a connected bus the tray is still empty at this point.
    ASSERT_EQ(Tray.Messages.size(), 1u);
    EXPECT_EQ(Tray.Messages[0].second, QStringLiteral("Текст"));
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

} // namespace
