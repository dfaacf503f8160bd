#include "rasapi32/Links.h"

#include "base/Netlink.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

// The library stays loaded for the life of the program and is asked twice a second. It keeps one netlink
// socket that the kernel tells of every change of a link, and the point-to-point links that are up: a call
// with nothing changed reads the socket once, finds it empty, and lists the links it knows (or, when its
// caller polled the socket and found it quiet, does not read it at all). The list is
// taken whole from one dump when the socket is new, when the kernel dropped notifications (the socket's
// queue ran full), and in a child after fork (a private network namespace is usually entered there).

namespace dialmera::ras {

namespace {

// The kernel fills a dump part up to the reader's buffer size, at most 32 KiB: one part at most per read.
constexpr std::size_t ReceiveBufferSize = 32 * 1024;
// Point-to-point links known by name; with more up at once, every call takes a whole dump.
constexpr int Capacity = 64;
constexpr int DumpAttempts = 3;

bool IsUpPointToPoint(unsigned flags) {
    return !(flags & IFF_LOOPBACK) && (flags & IFF_POINTOPOINT) && (flags & IFF_UP) && (flags & IFF_RUNNING);
}

// The interface name attribute of one link message, or nullptr.
const char* LinkName(const nlmsghdr* msg) {
    std::size_t size = 0;
    const char* name = static_cast<const char*>(netlink::LinkAttribute(msg, IFLA_IFNAME, size));
    return name && std::memchr(name, '\0', size) && std::strlen(name) < IFNAMSIZ ? name : nullptr;
}

class LinkCache {
public:
    LinkListing List(LinkVisitor visit, void* context, int quietSocket) {
        pthread_mutex_lock(&Mutex);
        const LinkListing listing = ListLocked(visit, context, quietSocket);
        pthread_mutex_unlock(&Mutex);
        return listing;
    }

    int NoticeSocket() {
        pthread_mutex_lock(&Mutex);
        const int fd = Valid ? Fd : -1;
        pthread_mutex_unlock(&Mutex);
        return fd;
    }

    // Around fork: the list is whole in the parent, and forgotten in the child, whose socket would share
    // the parent's queue and which may be about to enter a network namespace of its own.
    void BeforeFork() { pthread_mutex_lock(&Mutex); }
    void InParent() { pthread_mutex_unlock(&Mutex); }
    void InChild() {
        if (Fd >= 0)
            close(Fd);
        Fd = -1;
        Valid = false;
        pthread_mutex_unlock(&Mutex);
    }

private:
    LinkListing ListLocked(LinkVisitor visit, void* context, int quietSocket) {
        LinkListing listing = LinkListing::Complete;
        // A socket polled just before and found quiet has nothing to read.
        if (!Valid || (quietSocket != Fd && !Drain()) || Overflow)
            listing = Reload();
        if (listing == LinkListing::Failed)
            return listing;
        // More links up than the list holds: they are listed straight from a dump of their own.
        if (Overflow)
            return DumpStraight(visit, context);
        for (int i = 0; i < Count; ++i)
            visit(Links[i].Name, Links[i].Index, context);
        return listing;
    }

    struct Link {
        int Index;
        char Name[IFNAMSIZ];
    };

    bool Open() {
        // Told of every change of a link from now on, before the dump, so that nothing falls between.
        Fd = netlink::OpenRoutingSocket(RTMGRP_LINK);
        return Fd >= 0;
    }

    void Close() {
        close(Fd);
        Fd = -1;
        Valid = false;
    }

    bool SendDumpRequest() {
        struct {
            nlmsghdr Header;
            ifinfomsg Link;
            rtattr MaskAttr;
            std::uint32_t Mask;
        } request;
        std::memset(&request, 0, sizeof request);
        request.Header.nlmsg_len = sizeof request;
        request.Header.nlmsg_type = RTM_GETLINK;
        request.Header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.Header.nlmsg_seq = ++Sequence;
        request.Link.ifi_family = AF_UNSPEC;
        // Only names and flags are read: the kernel is spared gathering every link's statistics.
        request.MaskAttr.rta_type = IFLA_EXT_MASK;
        request.MaskAttr.rta_len = RTA_LENGTH(sizeof request.Mask);
        request.Mask = RTEXT_FILTER_SKIP_STATS;
        return netlink::SendRequest(Fd, &request, sizeof request);
    }

    // A whole new list from one dump, taken again when links changed during it.
    LinkListing Reload() {
        LinkListing listing = LinkListing::Failed;
        for (int attempt = 0; attempt < DumpAttempts; ++attempt) {
            if (Fd < 0 && !Open())
                return LinkListing::Failed;
            Count = 0;
            Overflow = false;
            Valid = false;
            if (!SendDumpRequest()) {
                Close();
                return LinkListing::Failed;
            }
            listing = Receive(true);
            if (listing == LinkListing::Failed) {
                Close();
                return listing;
            }
            if (listing == LinkListing::Complete)
                break;
        }
        // A list that holds every link is kept and follows the kernel's notices from now on.
        Valid = listing == LinkListing::Complete && !Overflow;
        return listing;
    }

    // The notices that came since the last call; false when they cannot be trusted to be all.
    bool Drain() { return Receive(false) == LinkListing::Complete; }

    LinkListing DumpStraight(LinkVisitor visit, void* context) {
        LinkListing listing = LinkListing::Failed;
        for (int attempt = 0; attempt < DumpAttempts && listing != LinkListing::Complete; ++attempt) {
            if (!SendDumpRequest()) {
                Close();
                return LinkListing::Failed;
            }
            listing = Receive(true, visit, context);
            if (listing == LinkListing::Failed)
                Close();
        }
        return listing;
    }

    // Reads the socket: with `dump`, until the dump's end; without, until nothing waits. Every link message
    // on the way, notice or dump part, updates the list in the order the kernel sent it; with `visit`, the
    // dump's links go to it instead.
    LinkListing Receive(bool dump, LinkVisitor visit = nullptr, void* context = nullptr) {
        alignas(nlmsghdr) char buffer[ReceiveBufferSize];
        bool interrupted = false;
        for (;;) {
            sockaddr_nl from;
            socklen_t fromSize = sizeof from;
            // MSG_TRUNC: the answer is the part's real size, so a part too big for the buffer is seen.
            const ssize_t got = recvfrom(Fd, buffer, sizeof buffer, MSG_TRUNC | (dump ? 0 : MSG_DONTWAIT),
                                         reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && !dump && (errno == EAGAIN || errno == EWOULDBLOCK))
                return LinkListing::Complete; // nothing changed
            // ENOBUFS: the kernel dropped notices; the list is taken whole again.
            if (got <= 0 || static_cast<std::size_t>(got) > sizeof buffer)
                return LinkListing::Failed;
            if (fromSize != sizeof from || from.nl_pid != 0)
                continue; // only the kernel speaks here
            std::size_t at = 0;
            const auto size = static_cast<std::size_t>(got);
            while (at + sizeof(nlmsghdr) <= size) {
                const auto* msg = reinterpret_cast<const nlmsghdr*>(buffer + at);
                if (msg->nlmsg_len < sizeof(nlmsghdr) || at + msg->nlmsg_len > size)
                    return LinkListing::Failed;
                at += NLMSG_ALIGN(msg->nlmsg_len);
                // Notices carry no sequence; parts of an earlier, abandoned dump are passed by.
                const bool mine = msg->nlmsg_seq == Sequence;
                if (msg->nlmsg_seq != 0 && !mine)
                    continue;
                if (mine && (msg->nlmsg_flags & NLM_F_DUMP_INTR))
                    interrupted = true;
                if (mine && msg->nlmsg_type == NLMSG_DONE && dump)
                    return interrupted ? LinkListing::Interrupted : LinkListing::Complete;
                if (mine && msg->nlmsg_type == NLMSG_ERROR)
                    return LinkListing::Failed;
                if ((msg->nlmsg_type != RTM_NEWLINK && msg->nlmsg_type != RTM_DELLINK) ||
                    msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
                    continue;
                if (!visit) {
                    Apply(msg);
                } else if (mine && msg->nlmsg_type == RTM_NEWLINK &&
                           IsUpPointToPoint(static_cast<const ifinfomsg*>(NLMSG_DATA(msg))->ifi_flags)) {
                    if (const char* name = LinkName(msg))
                        visit(name, static_cast<const ifinfomsg*>(NLMSG_DATA(msg))->ifi_index, context);
                }
            }
        }
    }

    void Apply(const nlmsghdr* msg) {
        const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(msg));
        int i = 0;
        while (i < Count && Links[i].Index != link->ifi_index)
            ++i;
        const bool up = msg->nlmsg_type == RTM_NEWLINK && IsUpPointToPoint(link->ifi_flags);
        const char* name = up ? LinkName(msg) : nullptr;
        if (!name) {
            // Down, gone, or not point-to-point: out of the list (in the order the others keep).
            if (i < Count) {
                std::memmove(&Links[i], &Links[i + 1], sizeof(Link) * static_cast<std::size_t>(Count - i - 1));
                --Count;
            }
            return;
        }
        if (i == Count) {
            if (Count == Capacity) {
                Overflow = true;
                return;
            }
            ++Count;
        }
        Links[i].Index = link->ifi_index;
        std::memcpy(Links[i].Name, name, std::strlen(name) + 1);
    }

    pthread_mutex_t Mutex = PTHREAD_MUTEX_INITIALIZER;
    int Fd = -1;
    bool Valid = false;
    bool Overflow = false;
    std::uint32_t Sequence = 0;
    int Count = 0;
    Link Links[Capacity];
};

LinkCache Cache;

// Before the library's own handlers (rasapi32.cpp), whose lock is taken before this one: registered
// first, this lock is taken last before a fork.
__attribute__((constructor(101))) void ForgetInChildren() {
    pthread_atfork([] { Cache.BeforeFork(); }, [] { Cache.InParent(); }, [] { Cache.InChild(); });
}

} // namespace

LinkListing ListUpPointToPointLinks(LinkVisitor visit, void* context, int quietSocket) noexcept {
    return Cache.List(visit, context, quietSocket);
}

int LinkNoticeSocket() noexcept {
    return Cache.NoticeSocket();
}

} // namespace dialmera::ras
