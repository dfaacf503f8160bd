// The remote access library: the dial-up connections that are up are the network interfaces that are
// point-to-point links, up and running, whose names match the library's patterns (LinkPatterns.h):
// modem dial-up, PPPoE, VPNs over PPP and mobile broadband by default, never an always-on overlay
// network unless a pattern file names it: beside the library, or for a program folder that its users
// cannot write, the user's own in the data folder or else the administrator's in /etc/dialmera.

#include "rasapi32/LinkPatterns.h"
#include "rasapi32/Links.h"
#include "rasapi32/PatternWatch.h"
#include "rasapi32/RasApi.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

using namespace dialmera::ras;

extern "C" __attribute__((visibility("default"))) std::uint32_t
RasEnumConnectionsA(void* buffer, std::uint32_t* bufferSize, std::uint32_t* count) noexcept;

namespace {

// A changing set of links can spoil a listing; it is taken again, a few times at most.
constexpr int ListingAttempts = 3;

// Where the pattern file is looked for, found once when the library is loaded; "" when it cannot be told.
PatternFiles Patterns;

// The library's folder is the one it was loaded from, as the loader names it; a relative name is taken
// from the folder current at load time, as the loader took it.
__attribute__((constructor)) void FindPatternFile() {
    Patterns.First[0] = Patterns.Second[0] = '\0';
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&RasEnumConnectionsA), &info) || !info.dli_fname)
        return;
    const char* slash = std::strrchr(info.dli_fname, '/');
    if (!slash)
        return;
    char folder[PATH_MAX];
    std::size_t used = 0;
    if (info.dli_fname[0] != '/') {
        if (!getcwd(folder, sizeof folder))
            return;
        used = std::strlen(folder);
        folder[used++] = '/';
    }
    const std::size_t length = static_cast<std::size_t>(slash - info.dli_fname); // without the "/"
    if (used + length + 1 > sizeof folder)
        return;
    std::memcpy(folder + used, info.dli_fname, length);
    folder[used + length] = '\0';
    FindPatternFiles(folder, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), Patterns);
}

// The patterns in force, read again only when the way to a pattern file changed; one call at a time.
PatternWatch Watch;
pthread_mutex_t CallMutex = PTHREAD_MUTEX_INITIALIZER;

// After the link list's handlers (Links.cpp), so that before a fork this lock, taken first in a call, is
// also taken first.
__attribute__((constructor(102))) void ForgetWatchInChildren() {
    pthread_atfork([] { pthread_mutex_lock(&CallMutex); }, [] { pthread_mutex_unlock(&CallMutex); },
                   [] {
                       Watch.ForgetInChild();
                       pthread_mutex_unlock(&CallMutex);
                   });
}

void FillRecord(unsigned char* rec, int interfaceIndex, const char* name) {
    std::memset(rec, 0, ConnRecSize);
    std::memcpy(rec, &ConnRecSize, sizeof ConnRecSize);
    // The connection's handle is its interface's index: never zero, and new when the link is made again.
    const std::uint32_t handle = static_cast<std::uint32_t>(interfaceIndex);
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

void CountLink(const char* name, int index, void* context) {
    auto& connections = *static_cast<Connections*>(context);
    if (!connections.Patterns.Matches(name))
        return;
    if (connections.Count < connections.Room)
        FillRecord(connections.Records + connections.Count * ConnRecSize, index, name);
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

    pthread_mutex_lock(&CallMutex);
    // One look at both sources of news, the kernel's notices of links and the watch on the pattern files:
    // with nothing waiting on either, the call reads no socket and looks at no file.
    pollfd news[2] = {{LinkNoticeSocket(), POLLIN, 0}, {Watch.NoticeFd(), POLLIN, 0}};
    const bool polled = (news[0].fd >= 0 || news[1].fd >= 0) && poll(news, 2, 0) >= 0;
    const LinkPatterns& patterns = Watch.Current(Patterns, polled && news[1].fd >= 0 && news[1].revents == 0);
    const int quietSocket = polled && news[0].fd >= 0 && news[0].revents == 0 ? news[0].fd : -1;
    Connections connections{patterns, static_cast<unsigned char*>(buffer), *bufferSize / ConnRecSize};
    LinkListing listing = LinkListing::Failed;
    for (int attempt = 0; attempt < ListingAttempts; ++attempt) {
        connections.Count = 0;
        // An interrupted listing is taken again from the socket.
        listing = ListUpPointToPointLinks(CountLink, &connections, attempt == 0 ? quietSocket : -1);
        if (listing != LinkListing::Interrupted)
            break;
    }
    pthread_mutex_unlock(&CallMutex);
    // Links that cannot be listed: nothing is up. A listing still interrupted after the last attempt
    // is the best there is.
    const std::uint32_t n = listing == LinkListing::Failed ? 0 : connections.Count;

    *count = n;
    *bufferSize = n * ConnRecSize;
    return n > connections.Room ? ErrorBufferTooSmall : Success;
}
