/*
 * Keeps one tray item registered with the StatusNotifierWatcher and works out whether a host draws
 * it. Start() subscribes to the bus signals and then lists the names; from there name changes and
 * property replies feed Decide(), which alone sets Host and announces its changes. Registration
 * runs beside this on the Next timer: Attempt() reads the watcher's list, registers the item if it
 * is absent and looks again later. Generation ties the watcher's property replies to the arrival
 * they were asked under, so that late ones are dropped.
 */
#include "platform/linux/StatusNotifierFollower.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QStringList>
#include <iterator>

namespace dialmera {

const QString StatusNotifierFollower::WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

namespace {
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
// A watcher that hangs becomes an error reply after this many ms, which the callers treat as an
// empty answer.
constexpr int CallLimitMs = 2000;
// How often, and how long, a watcher that is there without a host yet is asked again.
constexpr int HostAskMs = 500;
constexpr int HostAsksAtMost = 20;

QDBusMessage GetProperty(const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(StatusNotifierFollower::WatcherService, WatcherPath, Properties,
                                                      QStringLiteral("Get"));
    // Get takes the interface name, then the property name; the watcher's interface is called the
    // same as its service.
    get << StatusNotifierFollower::WatcherService << name;
    return get;
}

// Calls MESSAGE on BUS and hands the reply (or nothing, on an error) to DONE, unless OWNER is gone.
template <typename Done> void CallThen(QDBusConnection& bus, const QDBusMessage& message, QObject* owner, Done done) {
    // OWNER is both the parent and the connection's context: once it is destroyed, DONE, which
    // captures it, can no longer run.
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(message, CallLimitMs), owner);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, owner, [pending, done] {
        pending->deleteLater();
        const QDBusMessage reply = pending->reply();
        done(reply.type() == QDBusMessage::ReplyMessage, reply);
    });
}
} // namespace

StatusNotifierFollower::StatusNotifierFollower(const QDBusConnection& bus)
    : Bus(bus), ItemBus(QDBusConnection(QString())) {
    Next.setSingleShot(true);
    connect(&Next, &QTimer::timeout, this, &StatusNotifierFollower::Attempt);
    HostAgain.setSingleShot(true);
    HostAgain.setInterval(HostAskMs);
    connect(&HostAgain, &QTimer::timeout, this, &StatusNotifierFollower::AskHost);
}

void StatusNotifierFollower::Start() {
    Watch = new QDBusServiceWatcher(WatcherService, Bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(Watch, &QDBusServiceWatcher::serviceOwnerChanged, this, &StatusNotifierFollower::OwnerChanged);
    // A host registering later with a watcher that is already there.
    Bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(AskHostSlot()));
    // The hosts' names come and go with the hosts; subscribed before the names are listed, so that none
    // falls between the two.
    Bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                SLOT(NameOwnerChanged(QString, QString, QString)));
    const QDBusMessage list =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    CallThen(Bus, list, this, [this](bool ok, const QDBusMessage& reply) {
        const QStringList names =
            ok && !reply.arguments().isEmpty() ? reply.arguments().first().toStringList() : QStringList();
        // Host names go in before the watcher is handled, so that Decide() in WatcherArrived()
        // already knows whether hosts own names here.
        for (const QString& name : names)
            if (IsHostName(name))
                HostNameChanged(name, true);
        // The owner-change signal may have brought the watcher first; a second WatcherArrived()
        // would raise Generation and discard the answers under way. With a watcher present, Looked
        // is left to AskHost(); without one the first look ends here.
        if (names.contains(WatcherService)) {
            if (!Present)
                WatcherArrived();
            return;
        }
        if (FirstLook) {
            FirstLook = false;
            emit Looked();
        }
    });
}

bool StatusNotifierFollower::IsHostName(const QString& name) {
    return name.startsWith(QLatin1String("org.kde.StatusNotifierHost-")) ||
           name.startsWith(QLatin1String("org.freedesktop.StatusNotifierHost-"));
}

bool StatusNotifierFollower::ListsItem(const QStringList& registered, const QStringList& itemNames) {
    for (const QString& entry : registered) {
        // A bus name holds neither '/' nor '@': what comes before the first of them names the item's owner.
        qsizetype end = entry.size();
        // The nearer mark wins whatever the order: in ":1.42@/org/x" the '/' sets end to 6, then
        // the '@' lowers it to 5, leaving ":1.42".
        for (const QChar mark : {QLatin1Char('/'), QLatin1Char('@')}) {
            const qsizetype at = entry.indexOf(mark);
            if (at >= 0 && at < end)
                end = at;
        }
        const QStringView owner = QStringView(entry).left(end);
        // An entry that is only a path names no owner and can't be matched.
        if (owner.isEmpty())
            continue;
        // Whole names are compared, so ":1.4" does not match an entry of ":1.42".
        for (const QString& name : itemNames)
            if (!name.isEmpty() && owner == name)
                return true;
    }
    return false;
}

// The bus sends this for every name. One passing straight to another owner has a new owner that is
// not empty, so it stays in the set.
void StatusNotifierFollower::NameOwnerChanged(const QString& name, const QString&, const QString& newOwner) {
    if (IsHostName(name))
        HostNameChanged(name, !newOwner.isEmpty());
}

void StatusNotifierFollower::HostNameChanged(const QString& name, bool owned) {
    if (owned) {
        HostNames.insert(name);
        // Stays set for good: after the last host name goes, the empty set must mean "no host"
        // rather than hand the decision back to the watcher's answer.
        HostNamesSeen = true;
    } else {
        HostNames.remove(name);
    }
    Decide();
}

// A direct handover carries both owners, so the old watcher's state is torn down before the new
// one starts afresh.
void StatusNotifierFollower::OwnerChanged(const QString&, const QString& oldOwner, const QString& newOwner) {
    if (!oldOwner.isEmpty())
        Gone();
    if (!newOwner.isEmpty())
        WatcherArrived();
}

void StatusNotifierFollower::WatcherArrived() {
    ++Generation;
    Present = true;
    WatcherSays = false;
    Confirmed = false;
    HostAsks = 0;
    Attempted = 0;
    // Host names already known can bring the host up here, without waiting for the watcher's
    // reply.
    Decide();
    AskHost();
    if (!ItemNames.isEmpty())
        Next.start(Attempts[0]);
}

void StatusNotifierFollower::AskHostSlot() {
    if (Present)
        AskHost();
}

void StatusNotifierFollower::AskHost() {
    const int generation = Generation;
    CallThen(Bus, GetProperty(QStringLiteral("IsStatusNotifierHostRegistered")), this,
             [this, generation](bool ok, const QDBusMessage& reply) {
                 if (generation != Generation || !Present)
                     return;
                 const bool there = ok && !reply.arguments().isEmpty() &&
                                    reply.arguments().first().value<QDBusVariant>().variant().toBool();
                 SetWatcherSaysHost(there);
                 // HostAsks counts the negative answers since the watcher came. The twentieth no
                 // longer restarts the timer; after that only the host's registration signal asks
                 // again.
                 if (!there && ++HostAsks < HostAsksAtMost) {
                     // Not exported yet, or no host yet: asked again a little later (and at the host's signal).
                     HostAgain.start();
                 }
                 // One negative answer may just mean the watcher is still starting, so Looked
                 // waits for a host or for the second negative, about 500 ms after the first.
                 if (FirstLook && (Host || HostAsks >= 2)) {
                     FirstLook = false;
                     emit Looked();
                 }
             });
}

void StatusNotifierFollower::SetWatcherSaysHost(bool there) {
    // Compared before WatcherSays is overwritten, so that repeated positive answers give one
    // signal.
    const bool news = there && !WatcherSays;
    WatcherSays = there;
    Decide();
    if (news)
        emit WatcherCountsHost();
}

void StatusNotifierFollower::Decide() {
    // With plasmashell dead and kded5 alive, Present and WatcherSays are true but HostNames is
    // empty: HostNamesSeen makes the result false.
    const bool there = Present && (HostNamesSeen ? !HostNames.isEmpty() : WatcherSays);
    if (Host == there)
        return;
    // Stored before the signal goes out, so that a slot calling HostThere() sees the new state.
    Host = there;
    if (there)
        emit HostAppeared();
    else
        emit HostGone();
}

// Starts the attempts over for the new names. If no watcher is present they are only kept, and
// WatcherArrived() starts the timer.
void StatusNotifierFollower::Follow(const QStringList& itemNames, const QDBusConnection& itemBus) {
    ItemNames = itemNames;
    ItemBus = itemBus;
    Confirmed = false;
    Attempted = 0;
    if (Present && !ItemNames.isEmpty())
        Next.start(0);
}

// One step: is the item in the watcher's list? If not, register it and look again a little later.
void StatusNotifierFollower::Attempt() {
    if (!Present || ItemNames.isEmpty() || Confirmed)
        return;
    // A reply that comes after the watcher left or was replaced must neither confirm the item nor
    // register it on the old one's account.
    const int generation = Generation;
    CallThen(Bus, GetProperty(QStringLiteral("RegisteredStatusNotifierItems")), this,
             [this, generation](bool ok, const QDBusMessage& reply) {
                 if (generation != Generation || !Present)
                     return;
                 QStringList items;
                 if (ok && !reply.arguments().isEmpty())
                     items = reply.arguments().first().value<QDBusVariant>().variant().toStringList();
                 if (ListsItem(items, ItemNames)) {
                     Confirmed = true;
                     Next.stop();
                     emit ItemRegistered();
                     return;
                 }
                 if (Attempted > int(std::size(Attempts)))
                     return; // given up: the tray counts as having no icon until a watcher comes again
                 QDBusMessage reg = QDBusMessage::createMethodCall(WatcherService, WatcherPath, WatcherService,
                                                                   QStringLiteral("RegisterStatusNotifierItem"));
                 reg << ItemNames.first();
                 // Sent from the item's own connection: some watchers take the sender for the item.
                 ItemBus.isConnected() ? ItemBus.asyncCall(reg, CallLimitMs) : Bus.asyncCall(reg, CallLimitMs);
                 // The timer gets the gap between two entries, since Attempts counts from the
                 // arrival: after the look at 150 ms it waits 400 - 150 = 250 ms. Reply times come
                 // on top.
                 if (Attempted + 1 < int(std::size(Attempts))) {
                     Next.start(Attempts[Attempted + 1] - Attempts[Attempted]);
                     ++Attempted;
                 } else {
                     // The last look, after the last registration.
                     Next.start(1000);
                     // With seven entries this is 8, above the limit tested before registering, so
                     // the next Attempt() looks at the list but registers no more.
                     Attempted = int(std::size(Attempts)) + 1;
                 }
             });
}

// Raising Generation voids replies still under way. HostNames is kept, because host names follow
// their own owners and not the watcher.
void StatusNotifierFollower::Gone() {
    ++Generation;
    Present = false;
    WatcherSays = false;
    Confirmed = false;
    Next.stop();
    HostAgain.stop();
    Decide();
}

} // namespace dialmera
