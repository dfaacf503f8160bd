#pragma once

#include <QObject>
#include <QPoint>

class QIcon;
class QMenu;

namespace dialmera {

// The icon in the desktop's notification area.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    // The mouse messages the main window reacts to.
    static constexpr int DoubleClick = 515;
    static constexpr int RightButtonUp = 517;

    virtual bool Available() const = 0; // the desktop has a notification area
    virtual void Add(const QIcon& icon, const QString& tip) = 0;
    virtual void Remove() = 0;
    virtual bool IsAdded() const = 0;
    virtual QPoint CursorPos() const = 0;
    virtual void Popup(QMenu* menu, const QPoint& at) = 0;
    // A message shown by the icon itself, where the desktop offers no notification service.
    virtual void ShowMessage(const QString& title, const QString& text) = 0;

signals:
    void MouseMessage(int message);
};

} // namespace dialmera
