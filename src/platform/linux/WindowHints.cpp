/*
 * Reads the window's whole WM_HINTS property, changes the initial state from iconic to normal and
 * writes it back, leaving the other hints as they were.
 */
#include "platform/linux/WindowHints.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace dialmera {

void ClearIconicHint(QWidget* window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // internalWinId() is used because winId() would create a native window where none exists yet.
    if (!x11 || !x11->connection() || !window->windowHandle() || !window->internalWinId())
        return;
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    // WM_HINTS: flags, input, initial_state, icon pixmap, icon window, icon x and y, icon mask, group.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    if (!reply)
        return;
    // Zeroed first, so a missing or short property leaves the flags or the tail at 0; with no
    // flags set, nothing is written.
    uint32_t hints[9] = {};
    const int length = xcb_get_property_value_length(reply);
    if (length > 0)
        std::memcpy(hints, xcb_get_property_value(reply), std::min<size_t>(sizeof hints, size_t(length)));
    std::free(reply);
    constexpr uint32_t StateHint = 1u << 1, NormalState = 1, IconicState = 3;
    // The state field counts only when its flag bit is set.
    if (!(hints[0] & StateHint) || hints[2] != IconicState)
        return;
    hints[2] = NormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // Requests are buffered, and this one has no reply to force it out.
    xcb_flush(c);
}

} // namespace dialmera
