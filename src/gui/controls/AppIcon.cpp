#include "controls/AppIcon.h"

#include "controls/Look.h"

#include <QPainter>
#include <QPixmap>

namespace dialmera {

QIcon AppIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(TColor(Colors::WindowText), 2));
    p.setBrush(TColor(Colors::Button));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(QPen(TColor(Colors::CaptionText), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(16, 7));
    p.drawLine(QPointF(16, 16), QPointF(23, 19));
    p.end();
    return QIcon(pm);
}

} // namespace dialmera
