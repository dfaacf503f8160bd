#include "platform/linux/ModalFront.h"

#include "platform/linux/X11Pointer.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>

namespace dialmera::ModalFront {

namespace {
// Marks a dialog that Run() holds: hiding it does not end its run.
const char* const RunByUs = "dialmeraModalFrontRun";

QWidget* WidgetOf(const QWindow* window) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

// Whether FOCUSED is a window that MODAL keeps from taking input.
bool Blocked(const QWindow* focused, const QWindow* modal) {
    if (!focused || !modal || focused == modal || !modal->isVisible())
        return false;
    // Menus and tips of the modal window, or shown over everything, are no windows it blocks.
    if (focused->type() == Qt::Popup || focused->type() == Qt::ToolTip)
        return false;
    for (const QWindow* w = focused; w; w = w->transientParent())
        if (w == modal)
            return false;
    if (modal->modality() == Qt::WindowModal) {
        for (const QWindow* w = modal->transientParent(); w; w = w->transientParent())
            if (w == focused)
                return true;
        return false;
    }
    return modal->modality() == Qt::ApplicationModal;
}

// The window of the program that has the X server's input focus, or none (off X11 too).
xcb_window_t X11Focus() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return XCB_NONE;
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    std::free(reply);
    return focus;
}

QWindow* WindowWithId(xcb_window_t id) {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->handle() && w->winId() == id)
            return w;
    return nullptr;
}

class TFront : public QObject, public QAbstractNativeEventFilter {
public:
    TFront() : QObject(qApp), Always(QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
                [this](QWindow* focused) { Focused(focused, false); });
        // On X11 Qt hands a focus that a blocked window gets on to the modal window at once, and tells
        // nothing of it: the X server's own focus events tell.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            qGuiApp->installNativeEventFilter(this);
    }
    ~TFront() override {
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
    }

    bool Always;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        const auto* in = static_cast<const xcb_focus_in_event_t*>(X11Pointer::EventOfKind(type, message, XCB_FOCUS_IN));
        if (!in || in->mode == XCB_NOTIFY_MODE_GRAB || in->detail == XCB_NOTIFY_DETAIL_POINTER)
            return false;
        const xcb_window_t id = in->event;
        // Looked at once Qt has had the event too.
        QTimer::singleShot(0, this, [this, id] {
            if (QWindow* w = WindowWithId(id))
                Focused(w, true);
        });
        return false;
    }

private:
    // Whether BLOCKED still has the focus: as the X server tells it on X11, as Qt does elsewhere.
    static bool StillFocused(const QPointer<QWindow>& blocked, bool x11) {
        if (!blocked)
            return false;
        return x11 ? X11Focus() == static_cast<xcb_window_t>(blocked->winId())
                   : QGuiApplication::focusWindow() == blocked;
    }

    void Focused(QWindow* focused, bool x11) {
        if (Busy)
            return;
        QWindow* modal = QGuiApplication::modalWindow();
        if (focused && focused == modal)
            InARow = 0; // it has had the focus: the next focus of a blocked window may show it anew again
        if (!Blocked(focused, modal))
            return;
        QWidget* widget = WidgetOf(modal);
        if (!widget)
            return;
        // Qt asks for the activation from the window that has the focus now, with the serial of the input
        // that gave it the focus: a Wayland compositor grants it for the user's click.
        widget->raise();
        widget->activateWindow();
        const QPointer<QWidget> front = widget;
        const QPointer<QWindow> blocked = focused;
        QTimer::singleShot(Always ? 0 : AnswerMs, this, [this, front, blocked, x11] {
            if (!front)
                return;
            // On X11 the window manager has answered by now: a modal window that took the focus is on top.
            if (!Always && !StillFocused(blocked, x11))
                return;
            Again(front);
        });
    }

    void Again(const QPointer<QWidget>& front) {
        if (!front || !front->isVisible() || QGuiApplication::modalWindow() != front->windowHandle())
            return;
        // A window system that never hands the modal window the focus would have it shown anew for ever.
        if (Last == front && InARow >= AtMostInARow)
            return;
        if (Shown.isValid() && Last == front && Shown.elapsed() < AgainAfterMs) {
            // Once more when the pause is over, should a blocked window still have the focus then.
            QTimer::singleShot(int(AgainAfterMs - Shown.elapsed()), this, [this, front] {
                if (front && Blocked(QGuiApplication::focusWindow(), front->windowHandle()))
                    Again(front);
            });
            return;
        }
        Busy = true;
        if (auto* again = dynamic_cast<ShowsAgain*>(front.data())) {
            again->ShowAgain();
        } else if (front->property(RunByUs).toBool()) {
            front->hide();
            front->show();
        }
        Busy = false;
        InARow = Last == front ? InARow + 1 : 1;
        Last = front;
        Shown.start();
        front->raise();
        front->activateWindow();
    }

    bool Busy = false;
    int InARow = 0; // times Last was shown anew without having had the focus in between
    QPointer<QWidget> Last;
    QElapsedTimer Shown; // when Last was shown anew
};

TFront* Front = nullptr;
} // namespace

void Install() {
    if (!Front && qApp)
        Front = new TFront;
}

void SetShowAgainAlways(bool always) {
    Install();
    if (Front)
        Front->Always = always;
}

void Run(QDialog& dialog) {
    dialog.setProperty(RunByUs, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    const QMetaObject::Connection done = QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec(QEventLoop::DialogExec);
    QObject::disconnect(done);
    dialog.setProperty(RunByUs, false);
}

} // namespace dialmera::ModalFront
