#include "platform/linux/DbusNotifications.h"

#include "platform/linux/SessionBusGate.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace dialmera {

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
// A service that does not answer in this time is as good as none: the tray shows the message.
constexpr int AnswerTimeoutMs = 5000;
} // namespace

DbusNotifications::DbusNotifications(TrayIcon& tray) : Balloons(tray) {}

DbusNotifications::DbusNotifications(TrayIcon& tray, const QDBusConnection& bus) : Balloons(tray), Bus(bus) {}

void DbusNotifications::Show(const QString& title, const QString& text, NoticeUrgency urgency) {
    const auto fallBack = [this, title, text] {
        Balloons.Show(title, text);
        emit FellBack();
    };
    if (!Bus) {
        // A bus that has not answered (yet) is not waited on: the tray shows the notice.
        std::optional<QDBusConnection> bus = SessionBusGate::Instance().Connection();
        if (!bus) {
            fallBack();
            return;
        }
        Bus = *bus;
    }
    if (!Bus->isConnected()) {
        fallBack();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the service's own).
    call << QStringLiteral("Dialmera") << uint{0} << QStringLiteral("dialmera") << title << text << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("org.dialmera.Dialmera")},
                        {QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(urgency))}}
         << -1;
    auto* watcher = new QDBusPendingCallWatcher(Bus->asyncCall(call, AnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, fallBack] {
        if (watcher->isError())
            fallBack();
        watcher->deleteLater();
    });
}

} // namespace dialmera
