#include "platform/linux/QtTrayIcon.h"

#include <QCursor>
#include <QMenu>

namespace dialmera {

QtTrayIcon::QtTrayIcon() {
    connect(&Icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            emit MouseMessage(Activate);
            break;
        case QSystemTrayIcon::DoubleClick:
            emit MouseMessage(DoubleClick);
            break;
        case QSystemTrayIcon::Context:
            emit MouseMessage(RightButtonUp);
            break;
        default:
            break;
        }
    });
    // Qt docks the icon by itself when an XEmbed tray comes up later; the program only needs to know.
    // Looked for slowly, and only while there is none: with a tray the program wakes no more than before.
    Watch.setInterval(WatchInterval);
    Watch.setTimerType(Qt::VeryCoarseTimer);
    connect(&Watch, &QTimer::timeout, this, &QtTrayIcon::Look);
    if (!Available())
        Watch.start();
}

void QtTrayIcon::Look() {
    if (!Available())
        return;
    Watch.stop();
    emit Appeared();
}

bool QtTrayIcon::Available() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::Add(const QIcon& icon, const QString& tip) {
    Icon.setIcon(icon);
    Icon.setToolTip(tip);
    Icon.show();
}

void QtTrayIcon::SetMenu(QMenu* menu) {
    Icon.setContextMenu(menu);
}

void QtTrayIcon::Remove() {
    Icon.hide();
}

bool QtTrayIcon::IsAdded() const {
    return Icon.isVisible();
}

QPoint QtTrayIcon::CursorPos() const {
    return QCursor::pos();
}

void QtTrayIcon::Popup(QMenu* menu, const QPoint& at) {
    menu->popup(at);
}

void QtTrayIcon::ShowMessage(const QString& title, const QString& text) {
    Icon.showMessage(title, text, QSystemTrayIcon::Information, 10000);
}

} // namespace dialmera
