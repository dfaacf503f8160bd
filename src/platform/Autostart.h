#pragma once

#include <QString>

namespace dialmera {

// Start at login: the per-user entry named "Dialmera" that the desktop runs when the user logs in.
class Autostart {
public:
    virtual ~Autostart() = default;
    // On: the entry starts `executable`. Off: the entry stays, disabled. An executable that no longer
    // exists (the program was uninstalled while it ran) gets no entry. Throws EInOutError.
    virtual void Set(bool on, const QString& executable) = 0;
};

} // namespace dialmera
