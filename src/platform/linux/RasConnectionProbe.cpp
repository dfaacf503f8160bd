#include "platform/linux/RasConnectionProbe.h"

#include "Interfase/Probe.h"

namespace dialmera {

int RasConnectionProbe::Count() {
    return CountRasConnections();
}

} // namespace dialmera
