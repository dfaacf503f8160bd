#pragma once

#include <cstdint>

namespace dialmera {

// How many dial-up (point-to-point) connections are up at this moment.
class ConnectionProbe {
public:
    virtual ~ConnectionProbe() = default;
    // May throw ERasError.
    virtual int Count() = 0;
    // What tells the connection that the last Count() found apart from another one made later on the same
    // device (a link dialled again gets a new one); 0 when nothing was found or it cannot be told.
    virtual std::uint32_t LastLink() const = 0;
};

} // namespace dialmera
