#pragma once

class QWidget;

namespace dialmera {

// Qt on X11 marks a window's WM_HINTS "start iconic" when it minimises it, and leaves the mark when the
// window manager restores it: the window's next map (after a hide) would then come up minimised. This
// takes the mark back, so that a window shown again comes up as the program shows it. Off X11: nothing.
void ClearIconicHint(QWidget* window);

} // namespace dialmera
