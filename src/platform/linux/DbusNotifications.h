#pragma once

#include "platform/Notifications.h"
#include "platform/TrayIcon.h"
#include "platform/linux/BalloonQueue.h"

#include <QDBusConnection>
#include <QObject>
#include <optional>

namespace dialmera {

// Notifications through org.freedesktop.Notifications on the session bus, which every notification
// service of the free desktops answers, whatever tray the desktop has (or none). Where no bus or no
// service answers, the tray icon shows the message itself, one after another. The call never waits on the bus: its
// answer arrives later through the event loop, and only a failed call falls back to the tray.
class DbusNotifications : public QObject, public Notifications {
    Q_OBJECT
public:
    // The session bus, connected to when the first notification is shown (an idle program never touches it),
    // once it has answered (SessionBusGate).
    explicit DbusNotifications(TrayIcon& tray);
    // Another bus (for tests).
    DbusNotifications(TrayIcon& tray, const QDBusConnection& bus);
    void Show(const QString& title, const QString& text, NoticeUrgency urgency = NoticeUrgency::Normal) override;

signals:
    // A notification went to the tray icon instead (for tests).
    void FellBack();

private:
    BalloonQueue Balloons; // the tray's own messages, one at a time
    std::optional<QDBusConnection> Bus;
};

} // namespace dialmera
