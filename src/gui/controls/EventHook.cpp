#include "gui/controls/EventHook.h"

#include <QCoreApplication>

namespace dialmera {

namespace {
class EventHook : public QObject {
public:
    EventHook(QObject* owner, QObject* source, QEvent::Type type, std::function<void(QEvent*)> handler)
        : QObject(owner), Source(source), Type(type), Handler(std::move(handler)) {
        source->installEventFilter(this);
    }

protected:
    // Hooked on the application, the filter sees every object's events: only the source's own count.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == Type && watched == Source)
            Handler(event);
        return false;
    }

private:
    QObject* Source;
    QEvent::Type Type;
    std::function<void(QEvent*)> Handler;
};
} // namespace

void OnEvent(QObject* control, QEvent::Type type, std::function<void(QEvent*)> handler) {
    // The control is owner and source at once, so the hook goes when the control does.
    new EventHook(control, control, type, std::move(handler));
}

void OnApplicationEvent(QObject* owner, QEvent::Type type, std::function<void(QEvent*)> handler) {
    // The application object must exist by now, since the constructor installs the filter on it.
    new EventHook(owner, QCoreApplication::instance(), type, std::move(handler));
}

} // namespace dialmera
