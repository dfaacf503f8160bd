#pragma once

#include <QIcon>

namespace dialmera {

// The program's icon, for every window and the tray: a telephone's finger wheel around a clock face
// (src/gui/icons/dialmera.svg), drawn from the SVG at whatever size and device pixel ratio is asked, so
// that it is sharp at every scale. It lists the sizes trays and window managers commonly take.
QIcon AppIcon();

} // namespace dialmera
