#pragma once

#include "gui/controls/TDockLayout.h"
#include "platform/WindowSystem.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

class QKeyEvent;

namespace dialmera {

class TLabel;
class TPanel;

// A window without the system's title bar: a caption strip across its top takes its place, and a
// press there (borders included) moves the window. A one-pixel frame in the window's text colour lies
// around its client area, so that a window lying over another is told apart from it.
// A window of kind Qt::Dialog (the settings and About windows) belongs to the window it is shown over.
class TBorderlessWindow : public QWidget, public ShowsAgain {
    Q_OBJECT
public:
    static constexpr int CaptionHeight = 16;
    static constexpr int FrameWidth = 1;

    TBorderlessWindow(WindowSystem& windowSystem, const QString& name, const QSize& clientSize, const QColor& color,
                      Qt::WindowType kind = Qt::Window);

    // The client area, inside the frame: every control of the window lies on it, at the places the
    // layouts give.
    QWidget* ClientArea() const { return Client; }
    // Makes the client area this size, and the window as large as it and its frame.
    void SetClientSize(const QSize& size);

    // The window's colour is also the background of its controls that have none of their own, and its
    // text colour the text of its controls that have none of their own (and the frame's colour).
    void SetWindowColor(const QColor& color);
    void SetTextColor(const QColor& color);
    TDockLayout* Docks() const { return DockLayout; }

    // Shows the window modally as a child of the owner's window, centred on it and inside its screen, and
    // returns when it has been closed or hidden. Most window systems keep a child above its parent; where
    // one lets the owner, which takes no input meanwhile, cover it, the window comes back on top when the
    // owner takes the focus (ModalFront). Where the system places windows itself (Wayland), it decides
    // where the window opens.
    void ShowModal(QWidget* owner);
    // Takes the window off the screen and puts it on again, on top with the focus: its modal run goes on,
    // and nothing of its opening (or closing) runs again.
    void ShowAgain() override;
    // Makes the owner's window this window's parent for the window system (its transient parent).
    void SetOwner(QWidget* owner);

    // Where a window of `size` lies when centred on `over`, moved as little as needed to lie wholly
    // inside `screen` (its top left corner wins when the window is larger than the screen).
    static QPoint CentredOn(const QRect& over, const QSize& size, const QRect& screen);
    // The free area (without panels and docks) of the screen a widget is on, or of the primary screen.
    static QRect ScreenArea(const QWidget* widget);

    // The caption strip "Capt" across the top, docked there.
    TLabel* AddCaptionStrip(const QString& text);
    // A small button of the caption strip ("x", "-").
    TPanel* AddStripButton(const QString& name, const QRect& geometry, const QString& caption);

    // True when a press at this point of the window (frame included) lies on the caption strip.
    static bool InCaptionStrip(const QPoint& windowPos) { return windowPos.y() <= CaptionHeight; }

    // The press look of the small button panels: lowered while the left button is down, raised after.
    // Returns true for the left button, the only one they answer.
    static bool PressLook(TPanel* panel, Qt::MouseButton button, bool down);

public slots:
    // Enter or Esc released in the window (the settings and About windows act on them).
    virtual void FormKeyUp(int key) { Q_UNUSED(key); }

signals:
    void Hidden();

protected:
    // Key preview: every key press and release meant for this window reaches this before the control
    // that has the focus (or the window itself when none has it). Returning true takes the key: no
    // control sees it, and so a command runs once whatever it opens meanwhile. A key that is not taken
    // may come by again as it goes on to the controls that hold the focused one.
    // By default the release of Enter or Esc whose press this window saw goes to FormKeyUp and is taken;
    // presses go on (Enter closes a cell's editor and keeps what was typed). The release of a key pressed
    // elsewhere (in a message box that the press closed, in another window) runs nothing.
    virtual bool PreviewKey(QKeyEvent* event);

    // Hands the caption drag to the window system, which moves the window while the button stays down;
    // false where it cannot (an X11 window manager without _NET_WM_MOVERESIZE), and the window then follows
    // the mouse itself. Seams for tests, as the one below.
    virtual bool StartSystemMove();
    // Whether the move is handed over at the press, before any motion. On Wayland: only the compositor
    // moves windows, and it begins a move from where the pointer is when it is asked; handed over at the
    // first motion, that motion is lost (one 100-pixel motion moved nothing). On X11 the window follows the
    // first motion itself and hands the rest over.
    virtual bool MovesAtPress() const;

    // True while ShowAgain takes the window off the screen and puts it back.
    bool ShowingAgain() const { return Again; }

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TKeyPreview;

    WindowSystem& Windowing;
    QWidget* Client;
    TDockLayout* DockLayout;
    QObject* Keys;   // the key preview, installed on the application while the window is shown
    int KeyDown = 0; // Enter or Esc pressed in this window and not yet released
    bool Again = false;
    enum class TDrag {
        None,
        Pressed, // the button went down on the strip; nothing moves until the mouse does
        Manual,  // the window follows the mouse itself (until the system takes the move over)
        System,  // the window system was asked to move the window
    };
    TDrag DragState = TDrag::None;
    QPoint DragOffset;  // the press's place relative to the window's top left corner
    QTimer ButtonWatch; // while the system moves the window: looks whether the button is still down
    void HandOverMove();
    void EndSystemMove();
};

} // namespace dialmera
