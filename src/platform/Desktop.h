#pragma once

#include <QUrl>

namespace dialmera {

// Opens a file or an address with the desktop's own handler. The result is not looked at.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual void Open(const QUrl& url) = 0;
};

} // namespace dialmera
