/*
 * Each notice shown is appended with its title, text and urgency to a public list, which nothing
 * here clears, so a test reads it directly.
 */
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
        NoticeUrgency Urgency = NoticeUrgency::Normal;
    };
    void Show(const QString& title, const QString& text, NoticeUrgency urgency = NoticeUrgency::Normal) override {
        Shown.push_back({title, text, urgency});
    }

    std::vector<TShown> Shown;
};

} // namespace dialmera
