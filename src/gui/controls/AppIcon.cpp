#include "controls/AppIcon.h"

namespace dialmera {

QIcon AppIcon() {
    return QIcon(QStringLiteral(":/icons/dialmera.png"));
}

} // namespace dialmera
