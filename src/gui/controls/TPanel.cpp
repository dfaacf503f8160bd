#include "controls/TPanel.h"

#include <QMouseEvent>
#include <QPainter>

namespace dialmera {

TPanel::TPanel(QWidget* parent, const QString& name, const QRect& geometry, const QString& caption)
    : QWidget(parent), CaptionText(caption) {
    setObjectName(name);
    setGeometry(geometry);
    setMouseTracking(true);
}

void TPanel::SetCaption(const QString& caption) {
    CaptionText = caption;
    update();
}

void TPanel::SetBevel(TBevel bevel) {
    BevelState = bevel;
    update();
}

void TPanel::SetColor(const QColor& color) {
    OwnColor = color;
    update();
}

void TPanel::SetFontColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void TPanel::SetLeftAligned(bool left) {
    AlignLeft = left;
    update();
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const QColor background = Color();
    p.fillRect(r, background);
    if (BevelState != TBevel::None) {
        const QColor light = background.lighter(150);
        const QColor dark = background.darker(160);
        const QColor topLeft = BevelState == TBevel::Raised ? light : dark;
        const QColor bottomRight = BevelState == TBevel::Raised ? dark : light;
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    DrawCaption(p);
    if (auto* host = qobject_cast<const TPanel*>(parentWidget()); host && ShowsHostCaption) {
        p.translate(-pos());
        host->DrawCaption(p);
    }
}

void TPanel::DrawCaption(QPainter& p) const {
    if (CaptionText.isEmpty())
        return;
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine | (AlignLeft ? Qt::AlignLeft : Qt::AlignHCenter);
    p.drawText(rect().adjusted(1, 0, -1, 0), flags, CaptionText);
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    emit MouseDown(event->button(), event->position().toPoint());
    event->accept();
}

void TPanel::mouseMoveEvent(QMouseEvent* event) {
    emit MouseMove(event->position().toPoint());
    event->accept();
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
    emit MouseUp(event->button(), event->position().toPoint());
    event->accept();
}

} // namespace dialmera
