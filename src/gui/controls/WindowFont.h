#pragma once

#include <QFont>

namespace dialmera {

// The windows' font: a sans-serif face whose widths follow the common sans faces the layouts were drawn
// with, at a pixel height, bold unless told otherwise. The one place that names the face.
QFont WindowFont(int pixelHeight = 11, bool bold = true);

} // namespace dialmera
