#include "Links.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dialmera::ras {

namespace {

// The kernel fills a dump part up to the reader's buffer size, at most 32 KiB: one part at most per read.
constexpr std::size_t ReceiveBufferSize = 32 * 1024;
constexpr std::uint32_t DumpSequence = 1;

bool IsUpPointToPoint(unsigned flags) {
    return !(flags & IFF_LOOPBACK) && (flags & IFF_POINTOPOINT) && (flags & IFF_UP) && (flags & IFF_RUNNING);
}

// The interface name attribute of one RTM_NEWLINK message, or nullptr.
const char* LinkName(const nlmsghdr* msg) {
    const std::size_t start = NLMSG_LENGTH(sizeof(ifinfomsg));
    const char* const base = reinterpret_cast<const char*>(msg);
    std::size_t at = NLMSG_ALIGN(start);
    while (at + sizeof(rtattr) <= msg->nlmsg_len) {
        const auto* attr = reinterpret_cast<const rtattr*>(base + at);
        if (attr->rta_len < sizeof(rtattr) || at + attr->rta_len > msg->nlmsg_len)
            return nullptr;
        if (attr->rta_type == IFLA_IFNAME) {
            const char* name = static_cast<const char*>(RTA_DATA(attr));
            const std::size_t size = attr->rta_len - RTA_LENGTH(0);
            return std::memchr(name, '\0', size) ? name : nullptr;
        }
        at += RTA_ALIGN(attr->rta_len);
    }
    return nullptr;
}

bool SendDumpRequest(int fd) {
    struct {
        nlmsghdr Header;
        ifinfomsg Link;
    } request;
    std::memset(&request, 0, sizeof request);
    request.Header.nlmsg_len = sizeof request;
    request.Header.nlmsg_type = RTM_GETLINK;
    request.Header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.Header.nlmsg_seq = DumpSequence;
    request.Link.ifi_family = AF_UNSPEC;
    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent =
            sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        if (sent == static_cast<ssize_t>(sizeof request))
            return true;
        if (sent >= 0 || errno != EINTR)
            return false;
    }
}

LinkListing ReadDump(int fd, LinkVisitor visit, void* context) {
    alignas(nlmsghdr) char buffer[ReceiveBufferSize];
    bool interrupted = false;
    for (;;) {
        sockaddr_nl from;
        socklen_t fromSize = sizeof from;
        // MSG_TRUNC: the answer is the part's real size, so a part too big for the buffer is seen.
        const ssize_t got =
            recvfrom(fd, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || static_cast<std::size_t>(got) > sizeof buffer)
            return LinkListing::Failed;
        if (fromSize != sizeof from || from.nl_pid != 0)
            continue; // only the kernel answers a dump
        std::size_t at = 0;
        const auto size = static_cast<std::size_t>(got);
        while (at + sizeof(nlmsghdr) <= size) {
            const auto* msg = reinterpret_cast<const nlmsghdr*>(buffer + at);
            if (msg->nlmsg_len < sizeof(nlmsghdr) || at + msg->nlmsg_len > size)
                return LinkListing::Failed;
            at += NLMSG_ALIGN(msg->nlmsg_len);
            if (msg->nlmsg_seq != DumpSequence)
                continue;
            if (msg->nlmsg_flags & NLM_F_DUMP_INTR)
                interrupted = true;
            if (msg->nlmsg_type == NLMSG_DONE)
                return interrupted ? LinkListing::Interrupted : LinkListing::Complete;
            if (msg->nlmsg_type == NLMSG_ERROR)
                return LinkListing::Failed;
            if (msg->nlmsg_type != RTM_NEWLINK || msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
                continue;
            const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(msg));
            if (!IsUpPointToPoint(link->ifi_flags))
                continue;
            if (const char* name = LinkName(msg))
                visit(name, context);
        }
    }
}

} // namespace

LinkListing ListUpPointToPointLinks(LinkVisitor visit, void* context) noexcept {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return LinkListing::Failed;
    const LinkListing result = SendDumpRequest(fd) ? ReadDump(fd, visit, context) : LinkListing::Failed;
    close(fd);
    return result;
}

} // namespace dialmera::ras
