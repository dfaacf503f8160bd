#pragma once

#include "platform/WindowSystem.h"

class QDialog;

namespace dialmera {

// Keeps the program's modal window (settings, About, a question) in front of the windows it blocks.
// Most window systems keep a window above the one it belongs to and hand it the focus when that one is
// clicked. Others raise whatever is clicked (sway, on Wayland and through XWayland), and the modal window
// ends hidden behind a window that takes no input: the program looks frozen. So when a window that the
// modal window blocks takes the focus, the modal window is raised and activated again (on Wayland through
// xdg-activation, with the serial of the click that focused the other window, on X11 through the window
// manager). Where that may not bring it to the top, it is shown anew, which puts a window on top with the
// focus everywhere: on Wayland always (nothing tells a program the stacking, and sway honours an activation
// at most with the focus, never by raising), on X11 when the focus stayed on the blocked window.
namespace ModalFront {

// Once, after the application object exists.
void Install();
// Runs DIALOG as an application-modal window in an event loop that only its end (finished) ends, so that
// it may be shown anew meanwhile; QDialog::exec() would end at any hiding.
void Run(QDialog& dialog);
// Whether the modal window is shown anew at every focus of a window it blocks, or only when the focus
// stayed there after the activation (for tests; the platform decides by default).
void SetShowAgainAlways(bool always);

// How long the window system has to answer an activation before the focus counts as having stayed, and
// how soon after a showing anew another may come (a focus that follows the pointer over the blocked
// window would otherwise flicker the modal window).
constexpr int AnswerMs = 250;
constexpr int AgainAfterMs = 500;
// How often in a row a modal window is shown anew while it never gets the focus.
constexpr int AtMostInARow = 3;

} // namespace ModalFront
} // namespace dialmera
