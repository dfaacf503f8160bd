#pragma once

// A notification service of the tests' own: it owns org.freedesktop.Notifications on a bus and keeps what
// it is asked to show, as the desktop's service would receive it.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace dialmera::test {

class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct TNotice {
        QString AppName;
        QString AppIcon;
        QString Summary;
        QString Body;
        QVariantMap Hints;
        int ExpireTimeout = 0;
    };

    // Owns the name on the bus; false when it cannot.
    bool Register(QDBusConnection bus) {
        return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    std::vector<TNotice> Received;
    std::function<void(const TNotice&)> OnNotice;
    bool Refuse = false;   // answer every Notify with an error
    int AnswerAfterMs = 0; // answer every Notify this late (it is shown at once)

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout) {
        Q_UNUSED(replacesId);
        Q_UNUSED(actions);
        if (Refuse) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused by the test"));
            return 0;
        }
        Received.push_back({appName, appIcon, summary, body, hints, expireTimeout});
        if (OnNotice)
            OnNotice(Received.back());
        const uint id = static_cast<uint>(Received.size());
        if (AnswerAfterMs > 0) {
            setDelayedReply(true);
            QTimer::singleShot(AnswerAfterMs, this,
                               [bus = connection(), reply = message().createReply(id)] { bus.send(reply); });
        }
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("dialmera-tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test-notifications");
    }
    void CloseNotification(uint id) { Q_UNUSED(id); }
};

} // namespace dialmera::test
