#pragma once

#include "controls/TDockLayout.h"

#include <QPoint>
#include <QWidget>

namespace dialmera {

class TLabel;
class TPanel;

// A window without the system's title bar: a caption strip across its top takes its place, and a
// press there (borders included) moves the window.
class TBorderlessWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int CaptionHeight = 16;

    TBorderlessWindow(const QString& name, const QSize& clientSize, const QColor& color);

    // The window's colour is also the background of its controls that have none of their own, and its
    // text colour the text of its controls that have none of their own.
    void SetWindowColor(const QColor& color);
    void SetTextColor(const QColor& color);
    TDockLayout* Docks() const { return DockLayout; }

    // Shows the window modally, centred on the owner and inside its screen, and returns when it has been
    // closed or hidden.
    void ShowModal(QWidget* owner);

    // Where a window of `size` lies when centred on `over`, moved as little as needed to lie wholly
    // inside `screen` (its top left corner wins when the window is larger than the screen).
    static QPoint CentredOn(const QRect& over, const QSize& size, const QRect& screen);
    // The free area (without panels and docks) of the screen a widget is on, or of the primary screen.
    static QRect ScreenArea(const QWidget* widget);

    // The caption strip "Capt" across the top, docked there.
    TLabel* AddCaptionStrip(const QString& text);
    // A small button of the caption strip ("x", "-").
    TPanel* AddStripButton(const QString& name, const QRect& geometry, const QString& caption);

    // True when a press at this point of the window lies on the caption strip.
    static bool InCaptionStrip(const QPoint& windowPos) { return windowPos.y() <= CaptionHeight; }

    // The press look of the small button panels: lowered while the left button is down, raised after.
    // Returns true for the left button, the only one they answer.
    static bool PressLook(TPanel* panel, Qt::MouseButton button, bool down);

signals:
    void Hidden();

protected:
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TDockLayout* DockLayout;
    // Where the window manager cannot move the window itself, it follows the mouse.
    bool Dragging = false;
    QPoint DragOffset;
};

} // namespace dialmera
