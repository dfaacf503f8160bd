/*
 * Collects the addresses it is asked to open, and launches nothing.
 */
#pragma once

#include "platform/Desktop.h"

#include <QList>

namespace dialmera {

class FakeDesktop : public Desktop {
public:
    void Open(const QUrl& url) override { Opened << url; }
    QList<QUrl> Opened;
};

} // namespace dialmera
