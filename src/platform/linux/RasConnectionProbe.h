#pragma once

#include "platform/ConnectionProbe.h"

namespace dialmera {

// The connections that the remote access library beside the executable reports, asked afresh at
// every call.
class RasConnectionProbe : public ConnectionProbe {
public:
    int Count() override;
};

} // namespace dialmera
