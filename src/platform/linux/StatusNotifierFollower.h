#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class QDBusServiceWatcher;

namespace dialmera {

// Follows the StatusNotifierWatcher, the registry of StatusNotifierItem trays (KDE Plasma, GNOME's
// AppIndicator extension, status-notifier-watcher, swaybar): when it comes up (late at login, or again
// after a restart) and a host that draws the items is there, says so; registers the item with it, checking
// the watcher's list of items and trying again over the first seconds (a watcher that has just taken its
// name may not have exported its object yet); says when the tray goes. Every call is asynchronous: a
// watcher that hangs holds nothing up.
//
// The host is what draws the icon, and the watcher may outlive it (Plasma: kded5 holds the watcher, and
// plasmashell, the host, can die alone; the watcher then still answers that a host is registered). Where
// hosts own bus names of their own (org.kde.StatusNotifierHost-*, org.freedesktop.StatusNotifierHost-*:
// Plasma and most panels), those names are followed: the tray is there while one of them is. Where no host
// name has ever been seen on the bus (GNOME: the shell's watcher draws the items itself, refuses other
// hosts and always answers that one is registered), the watcher is the host.
class StatusNotifierFollower : public QObject {
    Q_OBJECT
public:
    static const QString WatcherService;
    // When the item is registered again after the watcher has come up: from its arrival, ms.
    static constexpr int Attempts[] = {150, 400, 800, 1500, 2500, 4000, 6000};

    explicit StatusNotifierFollower(const QDBusConnection& bus);
    // Starts following: looks for the watcher now, then watches its name.
    void Start();
    bool HostThere() const { return Host; }
    // The watcher itself answers that a host is registered (IsStatusNotifierHostRegistered): what Qt asks,
    // once, before it makes a StatusNotifierItem rather than an XEmbed icon.
    bool WatcherSaysHost() const { return WatcherSays; }
    // The item to keep registered, by its bus names (its connection's unique name first, then the names it
    // owns; empty: none yet).
    void Follow(const QStringList& itemNames, const QDBusConnection& itemBus);
    bool Registered() const { return Confirmed; }

    // Whether the watcher's list of items holds the item of these bus names, in any of the forms real
    // watchers use: "service", "service/path" (Plasma, status-notifier-watcher), "service@path" and
    // "unique-name@path" (GNOME's AppIndicator extension).
    static bool ListsItem(const QStringList& registered, const QStringList& itemNames);
    // A bus name that a tray host owns.
    static bool IsHostName(const QString& name);

signals:
    void HostAppeared();      // a watcher with a host that draws the items is there
    void WatcherCountsHost(); // the watcher answered, for the first time since it came, that a host is registered
    void HostGone();          // the watcher went away
    void ItemRegistered();
    void Looked(); // the first look has an answer

private slots:
    void AskHostSlot();
    void NameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void OwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void WatcherArrived();
    void AskHost();
    void SetWatcherSaysHost(bool there);
    void HostNameChanged(const QString& name, bool owned);
    // Whether a host draws the items now, by the rule above; says so when it changed.
    void Decide();
    void Attempt();
    void Gone();

    QDBusConnection Bus;
    QDBusServiceWatcher* Watch = nullptr;
    bool Present = false;
    bool Host = false;
    bool WatcherSays = false;   // the watcher's own answer, IsStatusNotifierHostRegistered
    QSet<QString> HostNames;    // the hosts' bus names owned now
    bool HostNamesSeen = false; // hosts have names of their own on this bus
    bool Confirmed = false;
    int Generation = 0; // a new watcher's arrival makes the answers about the last one stale
    int HostAsks = 0;
    QTimer HostAgain;
    QStringList ItemNames;
    QDBusConnection ItemBus;
    QTimer Next;
    int Attempted = 0;
    bool FirstLook = true;
};

} // namespace dialmera
