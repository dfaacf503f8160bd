#include "controls/EventHook.h"

namespace dialmera {

namespace {
class EventHook : public QObject {
public:
    EventHook(QObject* control, QEvent::Type type, std::function<void(QEvent*)> handler)
        : QObject(control), Type(type), Handler(std::move(handler)) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == Type)
            Handler(event);
        return false;
    }

private:
    QEvent::Type Type;
    std::function<void(QEvent*)> Handler;
};
} // namespace

void OnEvent(QObject* control, QEvent::Type type, std::function<void(QEvent*)> handler) {
    new EventHook(control, type, std::move(handler));
}

} // namespace dialmera
