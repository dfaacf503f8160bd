#pragma once

#include "platform/Autostart.h"

#include <QByteArray>

namespace dialmera {

// The entry Dialmera.desktop in the user's autostart folder ($XDG_CONFIG_HOME/autostart, by default
// ~/.config/autostart), replaced atomically at every Set. TryExec lets the desktop skip an entry whose
// program has gone; an executable that no longer exists gets no entry at all.
class XdgAutostart : public Autostart {
public:
    void Set(bool on, const QString& executable) override;

    static QString EntryPath();
    // The entry's bytes.
    static QByteArray Entry(bool on, const QString& executable);
    // The executable as the Exec key holds it: one quoted argument, escaped as the Desktop Entry format
    // requires, so that blanks, quotes, backslashes and percent signs in the path survive.
    static QString ExecValue(const QString& executable);

    // Removes new entries that a crash left before they replaced the old one. The folder is shared by every
    // instance of the user's, each with a data folder of its own, so an entry written in the last minute
    // may be another's in progress and stays.
    static void RemoveStaleTemporaries();
    static constexpr int StaleAfterSeconds = 60;
    // Text as a string value of the entry: backslashes and control characters escaped.
    static QString StringValue(const QString& text);
};

} // namespace dialmera
