/*
 * Talks to the X server over Qt's own xcb connection, for window moves that the window manager
 * carries out. Connection() and Root() gate the requests: without X11 or a screen, nothing is
 * sent. The focus filter is separate and acts on events that Qt receives, using EventOfKind() to
 * recognise them.
 */
#include "platform/linux/X11Pointer.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>

namespace dialmera::X11Pointer {

namespace {
xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    return screens.rem > 0 ? screens.data->root : XCB_NONE;
}

// Leaves out the focus-out of a grab: the focus comes back at its end.
class TGrabFocusFilter : public QAbstractNativeEventFilter {
public:
    // Returning true keeps the event from Qt, so no focus loss is seen.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        const auto* out = static_cast<const xcb_focus_out_event_t*>(EventOfKind(type, message, XCB_FOCUS_OUT));
        return out && out->mode == XCB_NOTIFY_MODE_GRAB;
    }
};

// The moveresize direction that ends the operation, as EWMH numbers it.
constexpr uint32_t MoveResizeCancel = 11;
// The message comes from a normal application.
constexpr uint32_t SourceApplication = 1;
} // namespace

const void* EventOfKind(const QByteArray& type, const void* message, int kind) {
    if (type != "xcb_generic_event_t" || !message)
        return nullptr;
    // The top bit marks an event sent by a client: 0x8A & 0x7F is 10, XCB_FOCUS_OUT.
    return (static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7F) == kind ? message : nullptr;
}

bool LeftButtonDown() {
    xcb_connection_t* c = Connection();
    const xcb_window_t root = c ? Root(c) : XCB_NONE;
    // Where the server can't be asked, the button counts as held.
    if (root == XCB_NONE)
        return true;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    if (!reply)
        return true;
    const bool down = reply->mask & XCB_BUTTON_MASK_1;
    // xcb allocates replies with malloc and leaves freeing them to the caller.
    std::free(reply);
    return down;
}

void CancelMoveResize(QWindow* window) {
    xcb_connection_t* c = Connection();
    const xcb_window_t root = c ? Root(c) : XCB_NONE;
    // Without a platform window, winId() would create one.
    if (root == XCB_NONE || !window || !window->handle())
        return;
    static constexpr char Name[] = "_NET_WM_MOVERESIZE";
    // The length leaves out the terminating zero: 18 characters.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, false, sizeof Name - 1, Name), nullptr);
    if (!atom)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = atom->atom;
    message.data.data32[2] = MoveResizeCancel;
    message.data.data32[4] = SourceApplication;
    std::free(atom);
    // EWMH requests go to the root window with these masks, which is how the window manager
    // receives them.
    xcb_send_event(c, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // Without this the event could wait in xcb's output buffer.
    xcb_flush(c);
}

void KeepFocusThroughGrabs(bool on) {
    static TGrabFocusFilter filter;
    static bool installed = false;
    // Repeated calls with the same value change nothing, so the filter is installed at most once.
    if (!Connection() || on == installed)
        return;
    if (on)
        qGuiApp->installNativeEventFilter(&filter);
    else
        qGuiApp->removeNativeEventFilter(&filter);
    installed = on;
}

} // namespace dialmera::X11Pointer
