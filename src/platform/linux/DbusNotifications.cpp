#include "platform/linux/DbusNotifications.h"

#include "platform/linux/SessionBusGate.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace dialmera {

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// No answer in time: the call may still be on its way, held by a bus or a service that froze.
bool Late(const QDBusError& error) {
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
           error.type() == QDBusError::TimedOut;
}

// No service holds the name, or the bus is gone: nothing of the call can be shown.
bool NoService(const QDBusError& error) {
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected ||
           error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

template <class F> void WhenAnswered(QObject* owner, const QDBusPendingCall& call, F&& answered) {
    auto* watcher = new QDBusPendingCallWatcher(call, owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [watcher, answered = std::forward<F>(answered)] {
                         answered(watcher->isError() ? watcher->error() : QDBusError());
                         watcher->deleteLater();
                     });
}
} // namespace

DbusNotifications::DbusNotifications(TrayIcon& tray) : DbusNotifications(tray, SessionBusGate::Instance()) {}

DbusNotifications::DbusNotifications(TrayIcon& tray, SessionBusGate& gate) : Balloons(tray), Gate(&gate) {
    connect(Gate, &SessionBusGate::Changed, this, &DbusNotifications::ShowWaiting);
}

DbusNotifications::DbusNotifications(TrayIcon& tray, const QDBusConnection& bus) : Balloons(tray), Bus(bus) {}

void DbusNotifications::Show(const QString& title, const QString& text, NoticeUrgency urgency) {
    const TNotice notice{title, text, urgency};
    std::optional<QDBusConnection> bus = Bus;
    if (Gate) {
        // At the start the bus is asked for a few seconds: a notice due meanwhile waits for its answer.
        if (!Gate->Decided()) {
            Waiting.push_back(notice);
            return;
        }
        // A bus that has not answered (yet), or was lost, is not waited on: the tray shows the notice.
        bus = Gate->Connection();
    }
    if (!bus || !bus->isConnected()) {
        FallBack(notice);
        return;
    }
    // The service is asked whether it answers before it is given the notice: a frozen bus or service that
    // gets the notice and delivers it when it thaws would show it beside the tray's message.
    const QDBusMessage ping = QDBusMessage::createMethodCall(Service, Path, QStringLiteral("org.freedesktop.DBus.Peer"),
                                                             QStringLiteral("Ping"));
    WhenAnswered(this, bus->asyncCall(ping, AnswerTimeoutMs), [this, bus = *bus, notice](const QDBusError& error) {
        // Any answer, an error of its own included, says the service is there and answers.
        if (error.isValid() && (Late(error) || NoService(error)))
            FallBack(notice);
        else
            Send(bus, notice);
    });
}

void DbusNotifications::Send(const QDBusConnection& bus, const TNotice& notice) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the service's own).
    call << QStringLiteral("Dialmera") << uint{0} << QStringLiteral("dialmera") << notice.Title << notice.Text
         << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("org.dialmera.Dialmera")},
                        {QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(notice.Urgency))}}
         << -1;
    WhenAnswered(this, bus.asyncCall(call, AnswerTimeoutMs), [this, notice](const QDBusError& error) {
        if (!error.isValid())
            emit Delivered();
        // Refused: shown by the tray instead. Late, or the bus gone before its answer came: it was on its way
        // to the service, which may have shown it; the tray's message could be a second one.
        else if (!Late(error) && error.type() != QDBusError::Disconnected)
            FallBack(notice);
    });
}

void DbusNotifications::FallBack(const TNotice& notice) {
    Balloons.Show(notice.Title, notice.Text);
    emit FellBack();
}

void DbusNotifications::ShowWaiting() {
    if (!Gate || !Gate->Decided())
        return;
    std::deque<TNotice> due;
    due.swap(Waiting);
    for (const TNotice& n : due)
        Show(n.Title, n.Text, n.Urgency);
}

} // namespace dialmera
