#pragma once

#include "platform/Desktop.h"

namespace dialmera {

// The desktop's handler for the address, as xdg-open would pick it. No command line is built.
class QtDesktop : public Desktop {
public:
    void Open(const QUrl& url) override;
};

} // namespace dialmera
