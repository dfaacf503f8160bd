#pragma once

#include "platform/TrayIcon.h"

#include <QSystemTrayIcon>

namespace dialmera {

class QtTrayIcon : public TrayIcon {
    Q_OBJECT
public:
    QtTrayIcon();
    bool Available() const override;
    void Add(const QIcon& icon, const QString& tip) override;
    void Remove() override;
    bool IsAdded() const override;
    QPoint CursorPos() const override;
    void Popup(QMenu* menu, const QPoint& at) override;
    void ShowMessage(const QString& title, const QString& text) override;

private:
    QSystemTrayIcon Icon;
};

} // namespace dialmera
