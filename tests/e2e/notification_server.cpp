// notification_server LOG
//
// The end-to-end tests' notification service: owns org.freedesktop.Notifications on the session bus that
// DBUS_SESSION_BUS_ADDRESS names, appends every notification it receives to LOG as one line of JSON (app,
// summary, body, and the hints desktop-entry and urgency, "" and -1 where they are missing), and writes
// "ready" on standard output once it owns the name.

#include "NotificationServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: notification_server LOG\n", stderr);
        return 2;
    }
    const QString log = QString::fromLocal8Bit(argv[1]);
    dialmera::test::NotificationServer server;
    server.OnNotice = [&](const dialmera::test::NotificationServer::TNotice& n) {
        QFile file(log);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QVariant urgency = n.Hints.value(QStringLiteral("urgency"));
        const QJsonObject line{{QStringLiteral("app"), n.AppName},
                               {QStringLiteral("summary"), n.Summary},
                               {QStringLiteral("body"), n.Body},
                               {QStringLiteral("entry"), n.Hints.value(QStringLiteral("desktop-entry")).toString()},
                               {QStringLiteral("urgency"), urgency.isValid() ? urgency.toInt() : -1}};
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    };
    if (!server.Register(QDBusConnection::sessionBus())) {
        std::fprintf(stderr, "notification_server: cannot own the name: %s\n",
                     qPrintable(QDBusConnection::sessionBus().lastError().message()));
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
