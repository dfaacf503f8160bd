// The remote access library: the dial-up connections that are up are the network interfaces that are
// point-to-point links, up and running, whose names match the library's patterns (LinkPatterns.h):
// modem dial-up, PPPoE, VPNs over PPP and mobile broadband by default, never an always-on overlay
// network unless the pattern file beside the library names it.

#include "LinkPatterns.h"
#include "Links.h"
#include "RasApi.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

using namespace dialmera::ras;

extern "C" __attribute__((visibility("default"))) std::uint32_t
RasEnumConnectionsA(void* buffer, std::uint32_t* bufferSize, std::uint32_t* count) noexcept;

namespace {

// A changing set of links can spoil a listing; it is taken again, a few times at most.
constexpr int ListingAttempts = 3;

// The pattern file's path, found once when the library is loaded; empty when it cannot be told.
char PatternFile[PATH_MAX];

// The folder is the one the library was loaded from, as the loader names it; a relative name is taken
// from the folder current at load time, as the loader took it.
__attribute__((constructor)) void FindPatternFile() {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&RasEnumConnectionsA), &info) || !info.dli_fname)
        return;
    const char* slash = std::strrchr(info.dli_fname, '/');
    if (!slash)
        return;
    const std::size_t folder = static_cast<std::size_t>(slash - info.dli_fname) + 1; // with the "/"
    std::size_t used = 0;
    if (info.dli_fname[0] != '/') {
        if (!getcwd(PatternFile, sizeof PatternFile))
            return;
        used = std::strlen(PatternFile);
        PatternFile[used++] = '/';
    }
    if (used + folder + std::strlen(PatternFileName) + 1 > sizeof PatternFile) {
        PatternFile[0] = '\0';
        return;
    }
    std::memcpy(PatternFile + used, info.dli_fname, folder);
    std::strcpy(PatternFile + used + folder, PatternFileName);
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

struct Connections {
    const LinkPatterns& Patterns;
    unsigned char* Records;
    std::uint32_t Room;
    std::uint32_t Count = 0;
};

void CountLink(const char* name, void* context) {
    auto& connections = *static_cast<Connections*>(context);
    if (!connections.Patterns.Matches(name))
        return;
    if (connections.Count < connections.Room)
        FillRecord(connections.Records + connections.Count * ConnRecSize, connections.Count, name);
    ++connections.Count;
}

} // namespace

// Called twice a second for the life of the program: it allocates nothing and throws nothing.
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

    LinkPatterns patterns;
    patterns.Load(PatternFile);
    Connections connections{patterns, static_cast<unsigned char*>(buffer), *bufferSize / ConnRecSize};
    LinkListing listing = LinkListing::Failed;
    for (int attempt = 0; attempt < ListingAttempts; ++attempt) {
        connections.Count = 0;
        listing = ListUpPointToPointLinks(CountLink, &connections);
        if (listing != LinkListing::Interrupted)
            break;
    }
    // Links that cannot be listed: nothing is up. A listing still interrupted after the last attempt
    // is the best there is.
    const std::uint32_t n = listing == LinkListing::Failed ? 0 : connections.Count;

    *count = n;
    *bufferSize = n * ConnRecSize;
    return n > connections.Room ? ErrorBufferTooSmall : Success;
}
