#pragma once

class QWidget;
class QWindow;

namespace dialmera {

// A modal window that can leave the screen and come back on it without ending its modal run and without
// doing again what its opening does (the settings window reloads the saved settings when it opens).
class ShowsAgain {
public:
    virtual void ShowAgain() = 0;

protected:
    ~ShowsAgain() = default;
};

// What the windows need of the window system beyond what Qt offers: for the caption drag that an X11
// window manager carries out, and for a window that comes back from the tray. Where the program does not
// run on X11, each does nothing (and the button counts as down).
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Whether the left button is down now, as the window system knows it (not as the last event said): a
    // release that went to another window, or that the window manager took, is seen here too.
    virtual bool LeftButtonDown() = 0;

    // Ends a move or resize of `window` that the window manager was asked for: the button went up before
    // the manager took the pointer, and it must not go on following it. A manager that has ended the move
    // at the release already has nothing left to end.
    virtual void CancelMoveResize(QWindow* window) = 0;

    // While on, the focus that the window manager takes for the move it carries out (a grab of the
    // keyboard) is no change of focus for the program: its open menus stay open, as at a move it makes
    // itself.
    virtual void KeepFocusThroughGrabs(bool on) = 0;

    // Qt on X11 marks a window "start iconic" when it minimises it, and leaves the mark when the window
    // manager restores it: the window's next map (after a hide) would then come up minimised. This takes
    // the mark back, so that a window shown again comes up as the program shows it.
    virtual void ClearIconicHint(QWidget* window) = 0;
};

} // namespace dialmera
