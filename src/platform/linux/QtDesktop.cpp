/*
 * Hands the address to Qt and drops the success result.
 */
#include "platform/linux/QtDesktop.h"

#include <QDesktopServices>

namespace dialmera {

void QtDesktop::Open(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

} // namespace dialmera
