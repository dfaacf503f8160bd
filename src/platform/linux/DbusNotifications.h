#pragma once

#include "platform/Notifications.h"
#include "platform/TrayIcon.h"
#include "platform/linux/BalloonQueue.h"

#include <QDBusConnection>
#include <QObject>
#include <deque>
#include <optional>

namespace dialmera {

class SessionBusGate;

// Notifications through org.freedesktop.Notifications on the session bus, which every notification
// service of the free desktops answers, whatever tray the desktop has (or none). Where no bus or no
// service answers, the tray icon shows the message itself, one after another. Each notice goes one way
// only: the service is asked first whether it answers (a ping, within AnswerTimeoutMs); only then is the
// notice sent to it, and a notice once sent is never shown by the tray as well, even when its answer is
// late (a bus or a service that froze on the way delivers it when it thaws). Nothing waits on the bus:
// the answers arrive later through the event loop.
class DbusNotifications : public QObject, public Notifications {
    Q_OBJECT
public:
    // A service that does not answer in this time is as good as none: the tray shows the message.
    static constexpr int AnswerTimeoutMs = 5000;

    // The session bus, connected to when the first notification is shown (an idle program never touches it),
    // once it has answered (SessionBusGate). Notices due before the gate has decided wait for it.
    explicit DbusNotifications(TrayIcon& tray);
    // The bus of another gate (for tests).
    DbusNotifications(TrayIcon& tray, SessionBusGate& gate);
    // A bus of its own (for tests).
    DbusNotifications(TrayIcon& tray, const QDBusConnection& bus);
    void Show(const QString& title, const QString& text, NoticeUrgency urgency = NoticeUrgency::Normal) override;

signals:
    // A notification went to the tray icon instead (for tests).
    void FellBack();
    // A notification was handed to the service, which answered it (for tests).
    void Delivered();

private:
    struct TNotice {
        QString Title;
        QString Text;
        NoticeUrgency Urgency;
    };
    void Send(const QDBusConnection& bus, const TNotice& notice);
    void FallBack(const TNotice& notice);
    void ShowWaiting();

    BalloonQueue Balloons; // the tray's own messages, one at a time
    SessionBusGate* Gate = nullptr;
    std::optional<QDBusConnection> Bus; // a bus of its own, for tests
    std::deque<TNotice> Waiting;        // due while the gate had not decided
};

} // namespace dialmera
