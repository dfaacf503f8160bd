#pragma once

#include "platform/TrayIcon.h"

#include <QIcon>
#include <QString>
#include <utility>
#include <vector>

namespace dialmera {

// A notification area that exists (unless the test says otherwise) and records what was asked of it. A test
// that lets the area come up later sets HasArea and emits Appeared, as the real one does.
class FakeTrayIcon : public TrayIcon {
    Q_OBJECT
public:
    bool Available() const override { return HasArea; }
    void Add(const QIcon& icon, const QString& tip) override {
        Added = true;
        Icon = icon;
        Tip = tip;
    }
    void SetMenu(QMenu* menu) override { Menu = menu; }
    void Remove() override { Added = false; }
    bool IsAdded() const override { return Added; }
    QPoint CursorPos() const override { return Cursor; }
    void Popup(QMenu* menu, const QPoint& at) override {
        PoppedMenu = menu;
        PoppedAt = at;
    }
    void ShowMessage(const QString& title, const QString& text) override { Messages.push_back({title, text}); }
    bool IsSettled() const override { return Settled; }
    // A first look that ends now (for a test that made it wait with Settled = false).
    void Settle() {
        Settled = true;
        emit SettledDown();
    }

    bool HasArea = true;
    bool Settled = true;
    bool Added = false;
    QIcon Icon;
    QString Tip;
    QMenu* Menu = nullptr;
    QPoint Cursor{100, 200};
    QMenu* PoppedMenu = nullptr;
    QPoint PoppedAt;
    std::vector<std::pair<QString, QString>> Messages; // title, text
};

} // namespace dialmera
