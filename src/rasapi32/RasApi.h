#pragma once

#include <cstdint>

// The remote access enumeration contract, shared by the library and the probe.
namespace dialmera::ras {

inline constexpr std::uint32_t ConnRecSize = 412;    // one connection record
inline constexpr std::uint32_t HandleOffset = 4;     // the connection's handle: 32 bits, never zero
inline constexpr std::uint32_t EntryNameSize = 257;  // entry name field, zero-terminated
inline constexpr std::uint32_t DeviceTypeSize = 17;  // device type field
inline constexpr std::uint32_t DeviceNameSize = 129; // device name field
inline constexpr std::uint32_t Success = 0;
inline constexpr std::uint32_t ErrorBufferTooSmall = 603;
inline constexpr std::uint32_t ErrorInvalidBuffer = 610;
inline constexpr std::uint32_t ErrorInvalidSize = 632;

// Fills up to *bufferSize / 412 records of the connections that are up; *bufferSize goes in as the
// buffer's size and comes out as the size the records need; *count comes out as the number of connections.
using EnumConnectionsFn = std::uint32_t (*)(void* buffer, std::uint32_t* bufferSize, std::uint32_t* count);

inline constexpr const char* EnumConnectionsName = "RasEnumConnectionsA";

} // namespace dialmera::ras
