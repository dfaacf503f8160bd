#include "controls/TBorderlessWindow.h"

#include "controls/Look.h"
#include "controls/TLabel.h"
#include "controls/TPanel.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace dialmera {

TBorderlessWindow::TBorderlessWindow(const QString& name, const QSize& clientSize, const QColor& color)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), DockLayout(new TDockLayout(this)) {
    setObjectName(name);
    setFixedSize(clientSize);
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
    auto* capt = new TLabel(this, QStringLiteral("Capt"), {0, 0});
    capt->SetFixedGeometry({0, 0, width(), CaptionHeight});
    capt->setFont(WindowFont(13));
    capt->SetOpaque(TColor(Colors::WindowText));
    capt->SetFontColor(TColor(Colors::CaptionText));
    capt->SetText(text);
    DockLayout->Dock(capt, TAlign::Top);
    return capt;
}

TPanel* TBorderlessWindow::AddStripButton(const QString& name, const QRect& geometry, const QString& caption) {
    auto* p = new TPanel(this, name, geometry, caption);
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

void TBorderlessWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        emit Hidden();
}

bool TBorderlessWindow::PressLook(TPanel* panel, Qt::MouseButton button, bool down) {
    if (button != Qt::LeftButton)
        return false;
    panel->SetBevel(down ? TBevel::Lowered : TBevel::Raised);
    return true;
}

void TBorderlessWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !InCaptionStrip(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    Dragging = true;
    DragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TBorderlessWindow::mouseMoveEvent(QMouseEvent* event) {
    if (Dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - DragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TBorderlessWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (Dragging && event->button() == Qt::LeftButton) {
        Dragging = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace dialmera
