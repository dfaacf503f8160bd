// The StatusNotifierItem tray as its watcher and hosts tell it, on a real session bus of the test's own
// (dbus-daemon): the item's entry in the watcher's list in each form real watchers write it, and the tray's
// presence by the hosts' own bus names where they have them, by the watcher where none has ever been seen.

#include "platform/linux/StatusNotifierFollower.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace dialmera;

namespace {

struct ListCase {
    const char* name;
    QStringList registered;
    bool listed;
};

const QStringList ItemNames{QStringLiteral(":1.5"), QStringLiteral("org.kde.StatusNotifierItem-7-1")};

class ListsItemTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListsItemTest, FindsTheItemInEveryFormRealWatchersWrite) {
    EXPECT_EQ(StatusNotifierFollower::ListsItem(GetParam().registered, ItemNames), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ListsItemTest,
    ::testing::Values(
        ListCase{"Service", {QStringLiteral(":1.5")}, true},
        ListCase{"ServicePath", {QStringLiteral("other"), QStringLiteral(":1.5/StatusNotifierItem")}, true},
        ListCase{"UniqueNameAtPath", {QStringLiteral(":1.5@/StatusNotifierItem")}, true},
        ListCase{"ServiceAtPath", {QStringLiteral("org.kde.StatusNotifierItem-7-1@/StatusNotifierItem")}, true},
        ListCase{"WellKnownServicePath", {QStringLiteral("org.kde.StatusNotifierItem-7-1/StatusNotifierItem")}, true},
        // Names that begin as ours are other programs' items.
        ListCase{"LongerUniqueNames",
                 {QStringLiteral(":1.50@/StatusNotifierItem"), QStringLiteral(":1.50/StatusNotifierItem"),
                  QStringLiteral(":1.50"), QStringLiteral(":1.5x")},
                 false},
        ListCase{"LongerServiceName", {QStringLiteral("org.kde.StatusNotifierItem-7-10@/StatusNotifierItem")}, false},
        ListCase{"PathAlone", {QStringLiteral("/StatusNotifierItem"), QStringLiteral("@/StatusNotifierItem")}, false},
        ListCase{"Empty", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusNotifierHostName, IsAHostsNameOfEitherProtocol) {
    EXPECT_TRUE(StatusNotifierFollower::IsHostName(QStringLiteral("org.kde.StatusNotifierHost-4242")));
    EXPECT_TRUE(StatusNotifierFollower::IsHostName(QStringLiteral("org.freedesktop.StatusNotifierHost-17-1")));
    EXPECT_FALSE(StatusNotifierFollower::IsHostName(QStringLiteral("org.kde.StatusNotifierWatcher")));
    EXPECT_FALSE(StatusNotifierFollower::IsHostName(QStringLiteral("org.kde.StatusNotifierItem-4242-1")));
    EXPECT_FALSE(StatusNotifierFollower::IsHostName(QStringLiteral(":1.7")));
}

// A watcher as the desktops have it: it lists a registered item in the form its desktop uses, and always
// answers that a host is registered (Plasma's kded5 and GNOME's shell both do).
class FakeWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
    Q_PROPERTY(int ProtocolVersion READ Version)
public:
    // From the registered name and the caller's unique name, the entry of the list.
    std::function<QString(const QString& service, const QString& sender)> Entry =
        [](const QString& service, const QString&) { return service + QStringLiteral("/StatusNotifierItem"); };
    QStringList Registered; // what RegisterStatusNotifierItem was called with
    QStringList List;
    bool HostAnswer = true;

    QStringList Items() const { return List; }
    bool HostRegistered() const { return HostAnswer; }
    int Version() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        Registered << service;
        const QString entry = Entry(service, message().service());
        if (!List.contains(entry))
            List << entry;
    }
    void RegisterStatusNotifierHost(const QString&) {}
};

class FollowerTest : public ::testing::Test {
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
    }
    void TearDown() override {
        for (const QString& name : Opened)
            QDBusConnection::disconnectFromBus(name);
        if (Daemon.state() != QProcess::NotRunning) {
            Daemon.terminate();
            Daemon.waitForFinished(5000);
        }
    }

    // A connection of its own to the test's bus, as another program's.
    QDBusConnection Bus(const QString& role) {
        const QString name = QStringLiteral("%1-%2").arg(role).arg(Count);
        if (!Opened.contains(name))
            Opened << name;
        return QDBusConnection::connectToBus(Address, name);
    }
    void Drop(const QString& role) {
        const QString name = QStringLiteral("%1-%2").arg(role).arg(Count);
        QDBusConnection::disconnectFromBus(name);
        Opened.removeAll(name);
    }

    bool StartWatcher(FakeWatcher& watcher) {
        QDBusConnection bus = Bus(QStringLiteral("watcher"));
        return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                  QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots) &&
               bus.registerService(StatusNotifierFollower::WatcherService);
    }
    bool StartHost() {
        return Bus(QStringLiteral("host")).registerService(QStringLiteral("org.kde.StatusNotifierHost-4242"));
    }

    static inline int Count = 0;
    QTemporaryDir Dir;
    QProcess Daemon;
    QString Address;
    QStringList Opened;
};

struct EntryCase {
    const char* name;
    // The watcher's entry for a registration, from the name registered and the caller's unique name.
    QString (*entry)(const QString& service, const QString& sender);
};

class FollowerEntryTest : public FollowerTest, public ::testing::WithParamInterface<EntryCase> {};

// The item is registered with the watcher from its own connection, and counts as held once the watcher's list
// shows it, whichever form the list takes.
TEST_P(FollowerEntryTest, TheItemCountsAsRegisteredInTheWatchersOwnForm) {
    FakeWatcher watcher;
    watcher.Entry = GetParam().entry;
    ASSERT_TRUE(StartWatcher(watcher));
    ASSERT_TRUE(StartHost());
    QDBusConnection item = Bus(QStringLiteral("item"));
    ASSERT_TRUE(item.registerService(QStringLiteral("org.kde.StatusNotifierItem-7-1")));

    StatusNotifierFollower follower(Bus(QStringLiteral("follower")));
    QSignalSpy registered(&follower, &StatusNotifierFollower::ItemRegistered);
    follower.Start();
    follower.Follow({item.baseService(), QStringLiteral("org.kde.StatusNotifierItem-7-1")}, item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return registered.count() > 0; }, 5000))
        << "listed: " << watcher.List.join(',').toStdString();
    EXPECT_TRUE(follower.Registered());
    EXPECT_EQ(watcher.Registered.value(0), item.baseService());
    EXPECT_TRUE(follower.HostThere());
}

INSTANTIATE_TEST_SUITE_P(Watchers, FollowerEntryTest,
                         ::testing::Values(EntryCase{"PlasmasServicePath",
                                                     [](const QString& service, const QString&) {
                                                         return service + QStringLiteral("/StatusNotifierItem");
                                                     }},
                                           EntryCase{"GnomesUniqueNameAtPath",
                                                     [](const QString&, const QString& sender) {
                                                         return sender + QStringLiteral("@/StatusNotifierItem");
                                                     }},
                                           EntryCase{"GnomesWellKnownName",
                                                     [](const QString&, const QString&) {
                                                         return QStringLiteral("org.kde.StatusNotifierItem-7-1");
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Plasma: the watcher (kded5) stays and goes on answering that a host is registered while the host
// (plasmashell) is gone; the host's own name tells.
TEST_F(FollowerTest, WhereHostsHaveNamesTheTrayGoesWithTheHostEvenWhileTheWatcherStays) {
    FakeWatcher watcher;
    ASSERT_TRUE(StartWatcher(watcher));
    ASSERT_TRUE(StartHost());
    StatusNotifierFollower follower(Bus(QStringLiteral("follower")));
    QSignalSpy appeared(&follower, &StatusNotifierFollower::HostAppeared);
    QSignalSpy gone(&follower, &StatusNotifierFollower::HostGone);
    follower.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return follower.HostThere(); }, 5000));
    EXPECT_EQ(appeared.count(), 1);

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        Drop(QStringLiteral("host"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return gone.count() == round; }, 5000)) << "the host's going was not seen";
        EXPECT_FALSE(follower.HostThere());
        ASSERT_TRUE(StartHost());
        ASSERT_TRUE(QTest::qWaitFor([&] { return appeared.count() == round + 1; }, 5000))
            << "the host's return was not seen";
        EXPECT_TRUE(follower.HostThere());
    }
}

// A host that comes after the program, with the watcher there all along.
TEST_F(FollowerTest, AHostNameThatComesLaterBringsTheTray) {
    FakeWatcher watcher;
    ASSERT_TRUE(StartWatcher(watcher));
    StatusNotifierFollower follower(Bus(QStringLiteral("follower")));
    QSignalSpy looked(&follower, &StatusNotifierFollower::Looked);
    follower.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return looked.count() > 0; }, 5000));
    // No host name yet on this bus: the watcher counts as the host, as on GNOME.
    EXPECT_TRUE(follower.HostThere());
    ASSERT_TRUE(StartHost());
    QTest::qWait(200);
    EXPECT_TRUE(follower.HostThere());
    Drop(QStringLiteral("host"));
    // Once hosts have shown names of their own, the last one's going is the tray's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !follower.HostThere(); }, 5000));
}

// A host's name may come before the host has registered with the watcher, whose own answer is what Qt
// asks before it makes a StatusNotifierItem: that answer is told when it comes.
TEST_F(FollowerTest, TheWatchersOwnAnswerIsToldWhenAHostRegistersWithIt) {
    FakeWatcher watcher;
    watcher.HostAnswer = false;
    ASSERT_TRUE(StartWatcher(watcher));
    ASSERT_TRUE(StartHost());
    StatusNotifierFollower follower(Bus(QStringLiteral("follower")));
    QSignalSpy counts(&follower, &StatusNotifierFollower::WatcherCountsHost);
    follower.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return follower.HostThere(); }, 5000));
    QTest::qWait(300);
    EXPECT_FALSE(follower.WatcherSaysHost());
    EXPECT_EQ(counts.count(), 0);
    watcher.HostAnswer = true;
    Bus(QStringLiteral("watcher"))
        .send(QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                         StatusNotifierFollower::WatcherService,
                                         QStringLiteral("StatusNotifierHostRegistered")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return counts.count() == 1; }, 5000));
    EXPECT_TRUE(follower.WatcherSaysHost());
}

// GNOME: no host has a name; the shell's watcher draws the items, and the tray goes only with the watcher.
TEST_F(FollowerTest, WhereNoHostHasANameTheWatcherIsTheHost) {
    FakeWatcher watcher;
    ASSERT_TRUE(StartWatcher(watcher));
    StatusNotifierFollower follower(Bus(QStringLiteral("follower")));
    QSignalSpy gone(&follower, &StatusNotifierFollower::HostGone);
    follower.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return follower.HostThere(); }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(gone.count(), 0);
    Drop(QStringLiteral("watcher"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.count() == 1; }, 5000));
    EXPECT_FALSE(follower.HostThere());
    FakeWatcher again;
    ASSERT_TRUE(StartWatcher(again));
    ASSERT_TRUE(QTest::qWaitFor([&] { return follower.HostThere(); }, 5000));
}

} // namespace

#include "status_notifier_follower_test.moc"
