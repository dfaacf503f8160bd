#include "gui/controls/TLabel.h"

#include "gui/controls/Accessible.h"

#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>

namespace dialmera {

TLabel::TLabel(QWidget* parent, const QString& name, QPoint place, const QString& text) : QLabel(parent) {
    setObjectName(name);
    setMouseTracking(true);
    InstallAccessibleControls();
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

void TLabel::SetOpaque() {
    setAutoFillBackground(true);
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

void TLabel::Press() {
    const QPoint centre = rect().center();
    emit MouseDown(Qt::LeftButton, centre);
    emit MouseUp(Qt::LeftButton, centre);
    emit Click();
}

void TLabel::SetGapEnd(int x) {
    GapEnd = x;
    update();
}

void TLabel::paintEvent(QPaintEvent* event) {
    // The gap is the first run of two blanks or more.
    const QString t = text();
    const qsizetype from = GapEnd < 0 ? -1 : t.indexOf(QLatin1String("  "));
    if (from < 0) {
        QLabel::paintEvent(event);
        return;
    }
    qsizetype to = from;
    while (to < t.size() && t[to] == QLatin1Char(' '))
        ++to;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    p.drawText(rect(), flags, t.left(from));
    p.drawText(rect().adjusted(GapEnd, 0, 0, 0), flags, t.mid(to));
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
    // The move is the label's own, handled or not; only while a button is held (dragging the window by
    // its caption strip) does it go on to the control below.
    if (event->buttons() == Qt::NoButton)
        event->accept();
    else
        event->ignore();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    emit MouseUp(event->button(), event->position().toPoint());
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Click();
}

} // namespace dialmera
