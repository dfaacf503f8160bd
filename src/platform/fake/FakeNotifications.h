#pragma once

#include "platform/Notifications.h"

#include <QString>
#include <vector>

namespace dialmera {

// Records every notification shown, in order.
class FakeNotifications : public Notifications {
public:
    struct TShown {
        QString Title;
        QString Text;
    };
    void Show(const QString& title, const QString& text) override { Shown.push_back({title, text}); }

    std::vector<TShown> Shown;
};

} // namespace dialmera
