#pragma once

#include <QIcon>

namespace dialmera {

// The program's 32 x 32 icon, for every window and the tray: a telephone's finger wheel around a
// clock face (src/gui/icons/dialmera.svg, made into a PNG by the build).
QIcon AppIcon();

} // namespace dialmera
