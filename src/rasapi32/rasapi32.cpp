// The remote access library: the dial-up connections that are up are the network interfaces that
// are point-to-point links, up and running (PPP dial-up, PPPoE, mobile broadband, point-to-point tunnels).

#include "RasApi.h"

#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <set>
#include <string>

using namespace dialmera::ras;

namespace {

std::set<std::string> PointToPointLinks() {
    std::set<std::string> names; // an interface with several addresses is listed once per address
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return names;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        const unsigned flags = a->ifa_flags;
        if ((flags & IFF_LOOPBACK) || !(flags & IFF_POINTOPOINT))
            continue;
        if ((flags & IFF_UP) && (flags & IFF_RUNNING))
            names.insert(a->ifa_name);
    }
    freeifaddrs(list);
    return names;
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t RasEnumConnectionsA(void* buffer,
                                                                                    std::uint32_t* bufferSize,
                                                                                    std::uint32_t* count) {
    if (!buffer || !bufferSize || !count)
        return ErrorInvalidBuffer;
    if (*bufferSize < ConnRecSize)
        return ErrorInvalidSize;
    std::uint32_t size = 0;
    std::memcpy(&size, buffer, sizeof size);
    if (size != ConnRecSize)
        return ErrorInvalidSize;

    const std::set<std::string> links = PointToPointLinks();
    const auto n = static_cast<std::uint32_t>(links.size());
    const std::uint32_t room = *bufferSize / ConnRecSize;
    const std::uint32_t needed = n * ConnRecSize;
    *count = n;
    if (n > room) {
        *bufferSize = needed;
        return ErrorBufferTooSmall;
    }
    auto* rec = static_cast<unsigned char*>(buffer);
    for (const std::string& name : links) {
        std::memset(rec, 0, ConnRecSize);
        std::memcpy(rec, &ConnRecSize, sizeof ConnRecSize);
        // Connection handle: the record's index plus one, never zero.
        const std::uint32_t handle = static_cast<std::uint32_t>((rec - static_cast<unsigned char*>(buffer)) / ConnRecSize) + 1;
        std::memcpy(rec + 4, &handle, sizeof handle);
        std::strncpy(reinterpret_cast<char*>(rec + 8), name.c_str(), EntryNameSize - 1);
        std::strncpy(reinterpret_cast<char*>(rec + 8 + EntryNameSize), "PPP", DeviceTypeSize - 1);
        std::strncpy(reinterpret_cast<char*>(rec + 8 + EntryNameSize + DeviceTypeSize), name.c_str(),
                     DeviceNameSize - 1);
        rec += ConnRecSize;
    }
    *bufferSize = needed;
    return Success;
}
