#pragma once

#include <QString>

namespace dialmera {

// How urgently a notice asks for the user's attention: the desktop may keep a critical one up until it is
// dismissed. The values are those of the freedesktop "urgency" hint.
enum class NoticeUrgency : unsigned char { Normal = 1, Critical = 2 };

// Desktop notifications: a short message that the desktop shows for a while without taking the focus.
class Notifications {
public:
    virtual ~Notifications() = default;
    // Shows one notification. Never blocks and never throws: a notification that cannot be shown is lost.
    virtual void Show(const QString& title, const QString& text, NoticeUrgency urgency = NoticeUrgency::Normal) = 0;
};

} // namespace dialmera
