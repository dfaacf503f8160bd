#pragma once

#include "core/ReadOption/OptionRec.h"
#include "core/common/DateTime.h"

namespace dialmera {

// The price of one second counted at the local moment `moment` under the tariffs of `settings`:
// the Saturday and Sunday tariffs when they are on and the moment falls on that day, else the first
// of the day, evening and night windows that holds the moment's time of day, else (all three starts
// equal, so every window is empty) the day price. Prices are per hour; nothing is rounded.
double PricePerSecond(const TOptionRec& settings, const LocalMoment& moment);

} // namespace dialmera
