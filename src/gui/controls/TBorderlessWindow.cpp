#include "gui/controls/TBorderlessWindow.h"

#include "gui/controls/Accessible.h"
#include "gui/controls/Colors.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/WindowFont.h"

#include <QApplication>
#include <QEventLoop>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace dialmera {

// Sees the key events of the whole application and hands those meant for its window to the window's
// key preview. It is one object of its own, so that the windows' own event filters never see the
// application's events.
class TKeyPreview : public QObject {
public:
    explicit TKeyPreview(TBorderlessWindow* window) : QObject(window), Window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // The caption strip's label takes the release and the motions without a button for itself: the
        // end of a drag is seen here, before any control of the window has it.
        if ((type == QEvent::MouseButtonRelease || type == QEvent::MouseMove) && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == Window) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (type == QEvent::MouseButtonRelease ? mouse->button() == Qt::LeftButton
                                                   : !(mouse->buttons() & Qt::LeftButton))
                Window->EndSystemMove();
            return false;
        }
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        // A key the focused control leaves goes on to the control that holds it, and is seen here again:
        // the preview takes what it acts on at the first sight, and lets everything else pass unchanged.
        if (static_cast<QWidget*>(watched)->window() != Window)
            return false;
        return Window->PreviewKey(static_cast<QKeyEvent*>(event));
    }

private:
    TBorderlessWindow* Window;
};

TBorderlessWindow::TBorderlessWindow(WindowSystem& windowSystem, const QString& name, const QSize& clientSize,
                                     const QColor& color, Qt::WindowType kind)
    : QWidget(nullptr, kind | Qt::FramelessWindowHint), Windowing(windowSystem), Client(new QWidget(this)),
      DockLayout(new TDockLayout(Client)), Keys(new TKeyPreview(this)) {
    setObjectName(name);
    // A release that the window never sees (the window manager had the pointer) is found by looking.
    ButtonWatch.setInterval(50);
    connect(&ButtonWatch, &QTimer::timeout, this, [this] {
        if (!Windowing.LeftButtonDown())
            EndSystemMove();
    });
    InstallAccessibleControls();
    Client->setObjectName(QStringLiteral("ClientArea"));
    Client->setGeometry(FrameWidth, FrameWidth, clientSize.width(), clientSize.height());
    SetClientSize(clientSize);
    setFont(WindowFont());
    SetWindowColor(color);
    SetTextColor(TColor(Colors::WindowText));
}

void TBorderlessWindow::SetClientSize(const QSize& size) {
    Client->setFixedSize(size);
    setFixedSize(size + QSize(2 * FrameWidth, 2 * FrameWidth));
}

void TBorderlessWindow::SetTextColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    setPalette(p);
}

void TBorderlessWindow::SetWindowColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Button, color);
    setPalette(p);
    setAutoFillBackground(true);
}

TLabel* TBorderlessWindow::AddCaptionStrip(const QString& text) {
    auto* capt = new TLabel(Client, QStringLiteral("Capt"), {0, 0});
    capt->SetFixedGeometry({0, 0, Client->width(), CaptionHeight});
    capt->setFont(WindowFont(13));
    capt->SetOpaque(TColor(Colors::WindowText));
    capt->SetFontColor(TColor(Colors::CaptionText));
    capt->SetText(text);
    DockLayout->Dock(capt, TAlign::Top);
    return capt;
}

TPanel* TBorderlessWindow::AddStripButton(const QString& name, const QRect& geometry, const QString& caption) {
    auto* p = new TPanel(Client, name, geometry, caption);
    p->SetColor(TColor(Colors::Button));
    p->setFont(WindowFont(13));
    p->SetFontColor(TColor(Colors::WindowText));
    return p;
}

QPoint TBorderlessWindow::CentredOn(const QRect& over, const QSize& size, const QRect& screen) {
    QPoint at(over.x() + (over.width() - size.width()) / 2, over.y() + (over.height() - size.height()) / 2);
    at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
    at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
    return at;
}

QRect TBorderlessWindow::ScreenArea(const QWidget* widget) {
    const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void TBorderlessWindow::SetOwner(QWidget* owner) {
    QWidget* parent = owner ? owner->window() : nullptr;
    if (!parent || parent == this)
        return;
    // Both windows need their handles (asking for the ids makes them); the parent is on the screen, and
    // this window is shown right after.
    winId();
    parent->winId();
    windowHandle()->setTransientParent(parent->windowHandle());
}

void TBorderlessWindow::ShowModal(QWidget* owner) {
    if (owner) {
        SetOwner(owner);
        move(CentredOn(owner->frameGeometry(), frameGeometry().size(), ScreenArea(owner)));
    }
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QMetaObject::Connection done = connect(this, &TBorderlessWindow::Hidden, &loop, &QEventLoop::quit);
    show();
    loop.exec();
    disconnect(done);
    setWindowModality(Qt::NonModal);
}

void TBorderlessWindow::ShowAgain() {
    if (!isVisible())
        return;
    Again = true;
    hide();
    show();
    Again = false;
}

bool TBorderlessWindow::PreviewKey(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)
        return false;
    // A held key repeats its press (and on some systems its release): only the last release counts.
    if (event->isAutoRepeat())
        return false;
    if (event->type() == QEvent::KeyPress) {
        KeyDown = key;
        return false;
    }
    if (event->type() != QEvent::KeyRelease || KeyDown != key)
        return false;
    KeyDown = 0;
    FormKeyUp(key);
    return true;
}

void TBorderlessWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    KeyDown = 0;
    // Keys reach a window only while it is shown.
    qApp->installEventFilter(Keys);
}

void TBorderlessWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous() && !Again) {
        qApp->removeEventFilter(Keys);
        EndSystemMove();
        emit Hidden();
    }
}

void TBorderlessWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TBorderlessWindow::PressLook(TPanel* panel, Qt::MouseButton button, bool down) {
    if (button != Qt::LeftButton)
        return false;
    panel->SetBevel(down ? TBevel::Lowered : TBevel::Raised);
    return true;
}

bool TBorderlessWindow::StartSystemMove() {
    // Wherever the system offers it: on Wayland only it can move windows, and some X11 servers ignore a
    // window that moves itself (XWayland under sway).
    return windowHandle() && windowHandle()->startSystemMove();
}

bool TBorderlessWindow::MovesAtPress() const {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void TBorderlessWindow::EndSystemMove() {
    ButtonWatch.stop();
    if (DragState == TDrag::System) {
        // The button went up, yet the system may have taken the move up too late to see it: it must not go
        // on following the pointer. Only an X11 window manager can take the move up after the release: a
        // Wayland compositor sees the button itself and refuses a move asked for by a press that is over.
        Windowing.CancelMoveResize(windowHandle());
        Windowing.KeepFocusThroughGrabs(false);
    }
    DragState = TDrag::None;
}

void TBorderlessWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !InCaptionStrip(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    DragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    if (MovesAtPress()) {
        // Asked for once the events that came with the press have been seen: a quick click's release among
        // them ends the drag first (sway takes up a move asked for after the release, and the window would
        // follow the pointer until the next click). A move taken up while the button is down ends at the
        // release: a click without motion moves nothing.
        DragState = TDrag::Manual;
        QMetaObject::invokeMethod(this, &TBorderlessWindow::HandOverMove, Qt::QueuedConnection);
        return;
    }
    // Nothing moves yet: a click without motion leaves no move behind.
    DragState = TDrag::Pressed;
}

void TBorderlessWindow::mouseMoveEvent(QMouseEvent* event) {
    if (DragState == TDrag::None) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (the window system had the pointer while it moved the window).
        EndSystemMove();
        return;
    }
    // The first motion moves the window itself and asks for the hand-over, which comes once the events
    // that came with this one have been seen: a release among them ends the drag first. Asked for while
    // the button is still down, the system takes the move up with the button that ends it (a compositor
    // may take a move asked for after the release and follow the pointer until the next click).
    if (DragState == TDrag::Pressed) {
        DragState = TDrag::Manual;
        QMetaObject::invokeMethod(this, &TBorderlessWindow::HandOverMove, Qt::QueuedConnection);
    }
    if (DragState == TDrag::Manual)
        move(event->globalPosition().toPoint() - DragOffset);
}

void TBorderlessWindow::HandOverMove() {
    // The X server is asked too: a release it has had may not have reached the program yet, and a window
    // manager handed the move then would take it up with the button already up.
    if (DragState != TDrag::Manual || !(QGuiApplication::mouseButtons() & Qt::LeftButton) ||
        !Windowing.LeftButtonDown())
        return;
    Windowing.KeepFocusThroughGrabs(true);
    if (StartSystemMove()) {
        DragState = TDrag::System;
        ButtonWatch.start();
    } else {
        Windowing.KeepFocusThroughGrabs(false);
    }
}

void TBorderlessWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (DragState != TDrag::None && event->button() == Qt::LeftButton) {
        // A release that reaches the window while the system was to move it came before the system took
        // the pointer: what it took up late ends here.
        EndSystemMove();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace dialmera
