#include "controls/TBorderlessWindow.h"

#include "controls/Accessible.h"
#include "controls/Look.h"
#include "controls/TLabel.h"
#include "controls/TPanel.h"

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

TBorderlessWindow::TBorderlessWindow(const QString& name, const QSize& clientSize, const QColor& color)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), Client(new QWidget(this)),
      DockLayout(new TDockLayout(Client)), Keys(new TKeyPreview(this)) {
    setObjectName(name);
    InstallAccessibleControls();
    Client->setObjectName(QStringLiteral("ClientArea"));
    Client->setGeometry(FrameWidth, FrameWidth, clientSize.width(), clientSize.height());
    Client->setFixedSize(clientSize);
    setFixedSize(clientSize + QSize(2 * FrameWidth, 2 * FrameWidth));
    setFont(WindowFont());
    SetWindowColor(color);
    SetTextColor(TColor(Colors::WindowText));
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

void TBorderlessWindow::ShowModal(QWidget* owner) {
    if (owner)
        move(CentredOn(owner->frameGeometry(), frameGeometry().size(), ScreenArea(owner)));
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QMetaObject::Connection done = connect(this, &TBorderlessWindow::Hidden, &loop, &QEventLoop::quit);
    show();
    loop.exec();
    disconnect(done);
    setWindowModality(Qt::NonModal);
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
    if (!event->spontaneous()) {
        qApp->removeEventFilter(Keys);
        DragState = TDrag::None;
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
    // Under X11 the window follows the mouse itself. The press holds the pointer for the window, so the
    // release comes back to it however soon it follows the press; a move handed to the window manager
    // can begin after the release has gone by and then follow the pointer until the next click (and the
    // manager's hold on the pointer takes the focus from the program, which closes its menus).
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return false;
    // Where the program cannot place its windows (Wayland), only the system can move them.
    return windowHandle() && windowHandle()->startSystemMove();
}

void TBorderlessWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !InCaptionStrip(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Nothing moves yet: a click without motion must leave no move behind, and a move the window system
    // is asked for before the release has arrived would outlast it.
    DragState = TDrag::Pressed;
    DragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TBorderlessWindow::mouseMoveEvent(QMouseEvent* event) {
    if (DragState == TDrag::None) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (the window system had the pointer while it moved the window).
        DragState = TDrag::None;
        return;
    }
    if (DragState == TDrag::Pressed)
        DragState = StartSystemMove() ? TDrag::System : TDrag::Manual;
    if (DragState == TDrag::Manual)
        move(event->globalPosition().toPoint() - DragOffset);
}

void TBorderlessWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (DragState != TDrag::None && event->button() == Qt::LeftButton) {
        DragState = TDrag::None;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace dialmera
