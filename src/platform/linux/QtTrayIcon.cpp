#include "platform/linux/QtTrayIcon.h"

#include <QCursor>
#include <QMenu>

namespace dialmera {

QtTrayIcon::QtTrayIcon() {
    connect(&Icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            emit MouseMessage(DoubleClick);
        else if (reason == QSystemTrayIcon::Context)
            emit MouseMessage(RightButtonUp);
    });
}

bool QtTrayIcon::Available() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::Add(const QIcon& icon, const QString& tip) {
    Icon.setIcon(icon);
    Icon.setToolTip(tip);
    Icon.show();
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
