#pragma once

#include "platform/TrayIcon.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <utility>

namespace dialmera {

// Messages that the tray icon shows itself, one at a time: a balloon replaces the one before at once, so two
// notices due together would show only the last. Each stays up for the time it takes to read it, then the
// next one follows.
class BalloonQueue : public QObject {
    Q_OBJECT
public:
    // The tray icon's balloon closes itself after ten seconds: no message is held longer than that, or the
    // next would wait with nothing on the screen.
    static constexpr int LongestMs = 10000;
    // Time to notice a message that comes unasked, and to read it at fifteen characters a second (slow,
    // careful reading of an unexpected message); never less than five seconds.
    static constexpr int NoticeMs = 2000;
    static constexpr int CharactersPerSecond = 15;
    static constexpr int ShortestMs = 5000;
    static int HoldMs(const QString& title, const QString& text);

    explicit BalloonQueue(TrayIcon& tray);
    // Shows the message now when none is up, or after those that wait.
    void Show(const QString& title, const QString& text);
    // Messages not shown yet.
    std::size_t Waiting() const { return Queue.size(); }

private:
    void Next();

    TrayIcon& Tray;
    std::deque<std::pair<QString, QString>> Queue;
    QTimer Hold;
};

} // namespace dialmera
