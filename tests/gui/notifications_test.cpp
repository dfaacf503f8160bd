// Desktop notifications over a real D-Bus session bus of the test's own (dbus-daemon), with the tests'
// notification service on it or not.

#include "NotificationServer.h"
#include "platform/fake/FakeTrayIcon.h"
#include "platform/linux/DbusNotifications.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace dialmera;

namespace {

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is missing (Debian package dbus-daemon)";
        ASSERT_TRUE(Dir.isValid());
        Daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=" TEST_BUS_CONFIG), QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address"),
                      QStringLiteral("--address=unix:path=") + Dir.filePath(QStringLiteral("bus"))});
        ASSERT_TRUE(Daemon.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Daemon.canReadLine(); }, 10000)) << "dbus-daemon gave no address";
        Address = QString::fromUtf8(Daemon.readLine()).trimmed();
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
    EXPECT_EQ(n.Hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("dialmera"));
    // The answer has come back as well: no second way.
    QTest::qWait(200);
    EXPECT_EQ(fellBack.count(), 0);
    EXPECT_TRUE(Tray.Messages.empty());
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

} // namespace
