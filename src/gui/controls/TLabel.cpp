#include "controls/TLabel.h"

#include <QMetaMethod>
#include <QMouseEvent>

namespace dialmera {

TLabel::TLabel(QWidget* parent, const QString& name, QPoint place, const QString& text) : QLabel(parent) {
    setObjectName(name);
    setMouseTracking(true);
    move(place);
    SetText(text);
}

void TLabel::SetFixedGeometry(const QRect& geometry) {
    AutoSize = false;
    setGeometry(geometry);
}

void TLabel::SetOpaque(const QColor& color) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void TLabel::SetFontColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void TLabel::SetText(const QString& text) {
    setText(text);
    if (AutoSize) {
        // 13 pixels high in the window font, as wide as the text.
        const QFontMetrics fm(font());
        resize(std::max(fm.horizontalAdvance(text), 0), std::max(fm.height(), 13));
    }
}

void TLabel::mousePressEvent(QMouseEvent* event) {
    if (!isSignalConnected(QMetaMethod::fromSignal(&TLabel::MouseDown)) &&
        !isSignalConnected(QMetaMethod::fromSignal(&TLabel::Click))) {
        event->ignore();
        return;
    }
    emit MouseDown(event->button(), event->position().toPoint());
}

void TLabel::mouseMoveEvent(QMouseEvent* event) {
    emit MouseMove(event->position().toPoint());
    event->ignore();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    emit MouseUp(event->button(), event->position().toPoint());
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Click();
}

} // namespace dialmera
