#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

class QDBusServiceWatcher;

namespace dialmera {

// Follows the StatusNotifierWatcher, the registry of StatusNotifierItem trays (KDE Plasma, GNOME's
// AppIndicator extension, status-notifier-watcher): when it comes up (late at login, or again after a
// restart) and a host has registered with it, says so; registers the item with it, checking the watcher's
// list of items and trying again over the first seconds (a watcher that has just taken its name may not
// have exported its object yet); says when it goes. Every call is asynchronous: a watcher that hangs
// holds nothing up.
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
    // The item to keep registered, by its bus name (empty: none yet).
    void Follow(const QString& itemService, const QDBusConnection& itemBus);
    bool Registered() const { return Confirmed; }

signals:
    void HostAppeared(); // a watcher with a registered host is there
    void HostGone();     // the watcher went away
    void ItemRegistered();
    void Looked(); // the first look has an answer

private slots:
    void AskHostSlot();

private:
    void OwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void WatcherArrived();
    void AskHost();
    void SetHost(bool there);
    void Attempt();
    void Gone();

    QDBusConnection Bus;
    QDBusServiceWatcher* Watch = nullptr;
    bool Present = false;
    bool Host = false;
    bool Confirmed = false;
    int Generation = 0; // a new watcher's arrival makes the answers about the last one stale
    int HostAsks = 0;
    QTimer HostAgain;
    QString ItemService;
    QDBusConnection ItemBus;
    QTimer Next;
    int Attempted = 0;
    bool FirstLook = true;
};

} // namespace dialmera
