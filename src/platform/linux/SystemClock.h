#pragma once

#include "platform/Clock.h"

namespace dialmera {

// The machine's local clock, in the time zone the process runs in.
class SystemClock : public Clock {
public:
    LocalMoment Now() const override;
};

} // namespace dialmera
