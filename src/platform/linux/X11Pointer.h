#pragma once

class QByteArray;
class QWindow;

namespace dialmera {

// What a window that hands its caption drag to an X11 window manager needs to know and say beyond what Qt
// offers. Both do nothing (and the first answers true) where the program does not run on X11.
namespace X11Pointer {

// The event that a native event filter is handed, when it is an X event of KIND (an xcb response type, the
// synthetic bit aside); otherwise null.
const void* EventOfKind(const QByteArray& type, const void* message, int kind);

// Whether the left button is down now, as the X server knows it (not as the last event said): a release
// that went to another window, or that the window manager took, is seen here too.
bool LeftButtonDown();

// Ends a move or resize of `window` that the window manager was asked for (_NET_WM_MOVERESIZE_CANCEL):
// the button went up before the manager took the pointer, and it must not go on following it. A manager
// that has ended the move at the release already has nothing left to end.
void CancelMoveResize(QWindow* window);

// While on, the focus that the window manager takes for the move it carries out (a grab of the keyboard)
// is no change of focus for the program: its open menus stay open, as at a move it makes itself.
void KeepFocusThroughGrabs(bool on);

} // namespace X11Pointer
} // namespace dialmera
