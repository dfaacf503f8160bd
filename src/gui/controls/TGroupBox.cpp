#include "gui/controls/TGroupBox.h"

#include <QPainter>

namespace dialmera {

TGroupBox::TGroupBox(QWidget* parent, const QString& name, const QRect& geometry) : QGroupBox(parent) {
    setObjectName(name);
    setGeometry(geometry);
    setMouseTracking(true);
}

void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor background = palette().color(backgroundRole());
    // As the panels' bevels are drawn: a darker line with a lighter one inside it and to its right.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(background.darker(160));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(background.lighter(150));
    p.drawRect(r.adjusted(1, 1, 0, 0));
}

} // namespace dialmera
