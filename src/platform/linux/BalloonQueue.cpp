#include "platform/linux/BalloonQueue.h"

#include <algorithm>

namespace dialmera {

int BalloonQueue::HoldMs(const QString& title, const QString& text) {
    const qsizetype characters = title.size() + text.size();
    const qsizetype ms = NoticeMs + characters * 1000 / CharactersPerSecond;
    return static_cast<int>(std::clamp<qsizetype>(ms, ShortestMs, LongestMs));
}

BalloonQueue::BalloonQueue(TrayIcon& tray) : Tray(tray) {
    Hold.setSingleShot(true);
    // A coarse timer may end a hold 5 % early: each message gets at least its whole reading time.
    Hold.setTimerType(Qt::PreciseTimer);
    connect(&Hold, &QTimer::timeout, this, &BalloonQueue::Next);
}

void BalloonQueue::Show(const QString& title, const QString& text) {
    Queue.emplace_back(title, text);
    if (!Hold.isActive())
        Next();
}

void BalloonQueue::Next() {
    if (Queue.empty())
        return;
    const auto [title, text] = std::move(Queue.front());
    Queue.pop_front();
    Tray.ShowMessage(title, text);
    Hold.start(HoldMs(title, text));
}

} // namespace dialmera
