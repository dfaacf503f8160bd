#include "controls/Look.h"

namespace dialmera {

QFont WindowFont(int pixelHeight, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace dialmera
