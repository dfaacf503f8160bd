#include "core/Interfase/Probe.h"

#include <cstring>

namespace dialmera {

namespace {
constexpr int BufferRecords = 4;
constexpr std::uint32_t BufferSize = BufferRecords * ras::ConnRecSize; // 1648
} // namespace

int EnumerateConnections(ras::EnumConnectionsFn enumConnections, std::uint32_t* firstHandle) {
    int result = 0;
    if (firstHandle)
        *firstHandle = 0;
    // Only the first record's size is filled in; of what the call writes, only the first record's handle is read.
    alignas(8) unsigned char buffer[BufferSize];
    std::memcpy(buffer, &ras::ConnRecSize, sizeof ras::ConnRecSize);
    std::uint32_t bufferSize = BufferSize;
    std::uint32_t count = 0;
    const std::uint32_t code = enumConnections(buffer, &bufferSize, &count);
    if (code == ras::Success || code == ras::ErrorBufferTooSmall)
        result = static_cast<int>(count);
    if (firstHandle && code == ras::Success && count > 0)
        std::memcpy(firstHandle, buffer + ras::HandleOffset, sizeof *firstHandle);
    return result;
}

} // namespace dialmera
