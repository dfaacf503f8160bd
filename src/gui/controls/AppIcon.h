#pragma once

#include <QIcon>

namespace dialmera {

// The program's 32 x 32 icon: a dial with a clock hand, in the caption colours.
QIcon AppIcon();

} // namespace dialmera
