/*
 * Builds a font sized in pixels, not points, so its height does not follow the screen's DPI.
 */
#include "gui/controls/WindowFont.h"

namespace dialmera {

QFont WindowFont(int pixelHeight, bool bold) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace dialmera
