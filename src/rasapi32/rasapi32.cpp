// The remote access library: the dial-up connections that are up are the network interfaces that
// are point-to-point links, up and running (PPP dial-up, PPPoE, mobile broadband, point-to-point tunnels).

#include "RasApi.h"

#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>

using namespace dialmera::ras;

namespace {

bool IsUpPointToPoint(const ifaddrs* a) {
    const unsigned flags = a->ifa_flags;
    return !(flags & IFF_LOOPBACK) && (flags & IFF_POINTOPOINT) && (flags & IFF_UP) && (flags & IFF_RUNNING);
}

// getifaddrs lists an interface once per address (and once for its link): count each name once.
bool SeenBefore(const ifaddrs* list, const ifaddrs* a) {
    for (const ifaddrs* b = list; b != a; b = b->ifa_next)
        if (IsUpPointToPoint(b) && std::strcmp(b->ifa_name, a->ifa_name) == 0)
            return true;
    return false;
}

void FillRecord(unsigned char* rec, std::uint32_t index, const char* name) {
    std::memset(rec, 0, ConnRecSize);
    std::memcpy(rec, &ConnRecSize, sizeof ConnRecSize);
    const std::uint32_t handle = index + 1; // never zero
    std::memcpy(rec + 4, &handle, sizeof handle);
    // Each text field stays zero-terminated: the record was cleared and one byte is left free.
    std::strncpy(reinterpret_cast<char*>(rec + 8), name, EntryNameSize - 1);
    std::strncpy(reinterpret_cast<char*>(rec + 8 + EntryNameSize), "PPP", DeviceTypeSize - 1);
    std::strncpy(reinterpret_cast<char*>(rec + 8 + EntryNameSize + DeviceTypeSize), name, DeviceNameSize - 1);
}

} // namespace

// Called twice a second for the life of the program: it allocates nothing of its own and throws nothing.
extern "C" __attribute__((visibility("default"))) std::uint32_t
RasEnumConnectionsA(void* buffer, std::uint32_t* bufferSize, std::uint32_t* count) noexcept {
    if (!buffer || !bufferSize || !count)
        return ErrorInvalidBuffer;
    // The size of the first record tells which record form the caller knows; it must be readable.
    if (*bufferSize < ConnRecSize)
        return ErrorInvalidSize;
    std::uint32_t size = 0;
    std::memcpy(&size, buffer, sizeof size);
    if (size != ConnRecSize)
        return ErrorInvalidSize;

    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        list = nullptr; // no interfaces could be read: nothing is up
    const std::uint32_t room = *bufferSize / ConnRecSize;
    auto* records = static_cast<unsigned char*>(buffer);
    std::uint32_t n = 0;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!IsUpPointToPoint(a) || SeenBefore(list, a))
            continue;
        if (n < room)
            FillRecord(records + n * ConnRecSize, n, a->ifa_name);
        ++n;
    }
    if (list)
        freeifaddrs(list);

    *count = n;
    *bufferSize = n * ConnRecSize;
    return n > room ? ErrorBufferTooSmall : Success;
}
