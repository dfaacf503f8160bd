#pragma once

#include "core/common/DateTime.h"

#include <QString>

// The rules by which the settings window accepts the tariffs typed into it.

namespace dialmera {

// A price as it is saved: the typed number at two decimals at most. Zero is zero; a number that rounds
// to nothing at two decimals, and a text that is not a number, throw EConvertError.
double SavedPrice(const QString& text);

// The night tariff must begin inside the evening's period: from the evening start up to, not including,
// the day start, across midnight where the day start comes earlier in the day.
bool NightStartAccepted(TDateTime dayStart, TDateTime eveningStart, TDateTime nightStart);

// The message of a refused night start, naming the evening start and then the day start.
QString NightStartRefusal(TDateTime dayStart, TDateTime eveningStart);

// The message of a tariff that cannot be read.
QString TariffsRefusal();

} // namespace dialmera
