#pragma once

#include "core/common/Errors.h"
#include "rasapi32/RasApi.h"

#include <cstdint>

namespace dialmera {

// The remote access library could be loaded but does not export the enumeration entry.
class ERasError : public EDialmeraError {
public:
    using EDialmeraError::EDialmeraError;
};

// File name of the remote access library, beside the executable.
inline constexpr const char* RasLibraryName = "librasapi32.so";

// One enumeration through the library's entry, as its contract has it: a buffer of a few connection
// records of which only the first record's size is filled in. The count on success, and when more are up
// than the buffer holds; 0 on any other error. With firstHandle, the handle of the first connection listed
// goes there (0 when none is). Nothing is allocated. Loading the library is the platform's
// (platform/linux/RasLoader.h).
int EnumerateConnections(ras::EnumConnectionsFn enumConnections, std::uint32_t* firstHandle = nullptr);

} // namespace dialmera
