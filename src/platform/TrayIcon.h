#pragma once

#include <QObject>
#include <QPoint>

class QIcon;
class QMenu;

namespace dialmera {

// The icon in the desktop's notification area. Two kinds of tray exist: XEmbed trays, which pass the
// mouse on, and StatusNotifierItem hosts (D-Bus), which send one activation for a click and draw the
// icon's menu themselves from the exported copy.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    // The mouse messages the main window reacts to.
    static constexpr int Activate = 514; // a single left click, or a StatusNotifierItem host's activation
    static constexpr int DoubleClick = 515;
    static constexpr int RightButtonUp = 517;

    // A notification area holds the icon now. Trays come and go (a panel that starts late, crashes or
    // restarts): while none holds it, the window must not hide into one.
    virtual bool Available() const = 0;
    virtual void Add(const QIcon& icon, const QString& tip) = 0;
    // The icon's menu: exported to hosts that draw it themselves; an XEmbed tray pops it up on a right
    // click (its aboutToShow runs either way).
    virtual void SetMenu(QMenu* menu) = 0;
    virtual void Remove() = 0;
    virtual bool IsAdded() const = 0;
    virtual QPoint CursorPos() const = 0;
    virtual void Popup(QMenu* menu, const QPoint& at) = 0;
    // A message shown by the icon itself, where the desktop offers no notification service.
    virtual void ShowMessage(const QString& title, const QString& text) = 0;
    // The first look at the desktop's trays is done: the icon is in one, or none is there.
    virtual bool IsSettled() const = 0;

signals:
    // The first look at the desktop's trays has ended (IsSettled from now on).
    void SettledDown();
    void MouseMessage(int message);
    // A notification area took the icon after the start (a panel that starts after the program at login, or
    // comes back after a restart).
    void Appeared();
    // The notification area that held the icon went away.
    void Disappeared();
};

} // namespace dialmera
