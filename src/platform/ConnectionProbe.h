#pragma once

namespace dialmera {

// How many dial-up (point-to-point) connections are up at this moment.
class ConnectionProbe {
public:
    virtual ~ConnectionProbe() = default;
    // May throw ERasError.
    virtual int Count() = 0;
};

} // namespace dialmera
