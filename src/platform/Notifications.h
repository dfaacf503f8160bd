#pragma once

#include <QString>

namespace dialmera {

// Desktop notifications: a short message that the desktop shows for a while without taking the focus.
class Notifications {
public:
    virtual ~Notifications() = default;
    // Shows one notification. Never blocks and never throws: a notification that cannot be shown is lost.
    virtual void Show(const QString& title, const QString& text) = 0;
};

} // namespace dialmera
