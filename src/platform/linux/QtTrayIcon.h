#pragma once

#include "platform/TrayIcon.h"

#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

namespace dialmera {

class SessionBusGate;
class StatusNotifierFollower;
class TTrayOwnerWatch;

// The icon through QSystemTrayIcon, which follows the desktop's tray as it comes, goes and comes back.
// Qt 6.4 decides once, at its first look, between a StatusNotifierItem (D-Bus) and an XEmbed icon, and
// registers the D-Bus item with the watcher once: so the QSystemTrayIcon is made only when a tray of
// either kind is there (the first look then finds that kind), and the item is registered again by us
// whenever a watcher comes up. Until the session bus has answered nothing here touches it.
class QtTrayIcon : public TrayIcon {
    Q_OBJECT
public:
    // How long the first look waits for the trays' answers before it counts as done.
    static constexpr int SettleLimit = 1500; // ms

    explicit QtTrayIcon(SessionBusGate& gate);
    ~QtTrayIcon() override;
    bool Available() const override;
    void Add(const QIcon& icon, const QString& tip) override;
    void SetMenu(QMenu* menu) override;
    void Remove() override;
    bool IsAdded() const override;
    QPoint CursorPos() const override;
    void Popup(QMenu* menu, const QPoint& at) override;
    void ShowMessage(const QString& title, const QString& text) override;

    // The first look at the desktop's trays is done (the bus answered or not, the trays were asked).
    bool IsSettled() const override { return Settled; }
    // The kind Qt took (for tests and the log): "", "dbus" or "xembed".
    QString Kind() const;

private:
    enum class THolder { None, StatusNotifier, XEmbed };
    enum class TKind { None, DBus, XEmbed };

    void GateChanged();
    void Look();
    void Settle();
    void MakeIcon();
    void MakeIconOnceQtSeesTheHost();
    void FollowItem();
    void SetHolder(THolder holder);

    SessionBusGate& Gate;
    std::unique_ptr<QSystemTrayIcon> Icon;
    StatusNotifierFollower* Follower = nullptr;
    TKind IconKind = TKind::None;
    THolder Holder = THolder::None;
    bool Settled = false;
    bool Wanted = false;
    QIcon Image;
    QString Tip;
    QPointer<QMenu> Menu;
    // Tells at once when an XEmbed tray (the owner of the _NET_SYSTEM_TRAY_S0 selection) comes, changes or
    // goes; X11 only.
    std::unique_ptr<TTrayOwnerWatch> OwnerWatch;
};

} // namespace dialmera
