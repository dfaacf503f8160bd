#pragma once

#include <QEvent>
#include <QObject>
#include <functional>

namespace dialmera {

// Sends one kind of event of a stock Qt control to a handler, for the controls that have no signal
// for it (mouse moves over check boxes and group boxes, key releases of a window). The event goes on.
void OnEvent(QObject* control, QEvent::Type type, std::function<void(QEvent*)> handler);
// The same for an event that the application object itself receives (a change of the desktop's
// palette), for as long as `owner` lives.
void OnApplicationEvent(QObject* owner, QEvent::Type type, std::function<void(QEvent*)> handler);

} // namespace dialmera
