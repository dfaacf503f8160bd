#pragma once

#include "platform/TrayIcon.h"

#include <QSystemTrayIcon>
#include <QTimer>

namespace dialmera {

class QtTrayIcon : public TrayIcon {
    Q_OBJECT
public:
    // How often the program looks for a notification area while there is none.
    static constexpr int WatchInterval = 2000; // ms

    QtTrayIcon();
    bool Available() const override;
    void Add(const QIcon& icon, const QString& tip) override;
    void SetMenu(QMenu* menu) override;
    void Remove() override;
    bool IsAdded() const override;
    QPoint CursorPos() const override;
    void Popup(QMenu* menu, const QPoint& at) override;
    void ShowMessage(const QString& title, const QString& text) override;

private:
    void Look();

    QSystemTrayIcon Icon;
    QTimer Watch;
};

} // namespace dialmera
