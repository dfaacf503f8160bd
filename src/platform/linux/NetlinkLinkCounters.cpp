#include "platform/linux/NetlinkLinkCounters.h"

#include "base/Netlink.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dialmera {

namespace {

// The counters of one link message: its IFLA_STATS64 attribute, or nothing.
std::optional<TTraffic> StatsOf(const nlmsghdr* msg) {
    std::size_t size = 0;
    const void* data = netlink::LinkAttribute(msg, IFLA_STATS64, size);
    if (!data || size < offsetof(rtnl_link_stats64, tx_bytes) + sizeof(__u64))
        return std::nullopt;
    // The attribute's payload is 4-byte aligned only: copied out, not read in place.
    rtnl_link_stats64 stats;
    std::memset(&stats, 0, sizeof stats);
    std::memcpy(&stats, data, std::min(sizeof stats, size));
    return TTraffic{stats.rx_bytes, stats.tx_bytes};
}

} // namespace

NetlinkLinkCounters::~NetlinkLinkCounters() {
    Close();
}

std::optional<TTraffic> NetlinkLinkCounters::Read(std::uint32_t link) {
    if (link == 0 || link > static_cast<std::uint32_t>(INT_MAX))
        return std::nullopt;
    const int index = static_cast<int>(link);
    if (Fd < 0 && !Open())
        return std::nullopt;
    if (!Ask(index)) {
        // A socket that cannot be written to is made anew at the next read.
        Close();
        return std::nullopt;
    }
    return Answer(index);
}

bool NetlinkLinkCounters::Open() {
    Fd = netlink::OpenRoutingSocket(0);
    return Fd >= 0;
}

void NetlinkLinkCounters::Close() {
    if (Fd >= 0)
        close(Fd);
    Fd = -1;
}

bool NetlinkLinkCounters::Ask(int index) {
    struct {
        nlmsghdr Header;
        ifinfomsg Link;
    } request;
    std::memset(&request, 0, sizeof request);
    request.Header.nlmsg_len = sizeof request;
    request.Header.nlmsg_type = RTM_GETLINK;
    request.Header.nlmsg_flags = NLM_F_REQUEST;
    request.Header.nlmsg_seq = ++Sequence;
    request.Link.ifi_family = AF_UNSPEC;
    request.Link.ifi_index = index;
    return netlink::SendRequest(Fd, &request, sizeof request);
}

std::optional<TTraffic> NetlinkLinkCounters::Answer(int index) {
    // The kernel answers a request for one link while it takes the request, so the answer is queued by now:
    // the socket is read without waiting, and an answer to an earlier request (one given up on) is skipped.
    for (;;) {
        const ssize_t got = recv(Fd, Buffer, sizeof Buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || static_cast<std::size_t>(got) > sizeof Buffer) {
            // Nothing to read, or an answer too long for the buffer: the socket's queue is dropped with it.
            if (got > 0)
                Close();
            return std::nullopt;
        }
        std::size_t left = static_cast<std::size_t>(got);
        for (auto* msg = reinterpret_cast<const nlmsghdr*>(Buffer); NLMSG_OK(msg, left); msg = NLMSG_NEXT(msg, left)) {
            if (msg->nlmsg_seq != Sequence)
                continue;
            // An error answer: most often ENODEV, the link has just ended.
            if (msg->nlmsg_type == NLMSG_ERROR || msg->nlmsg_type != RTM_NEWLINK ||
                msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
                return std::nullopt;
            const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(msg));
            if (link->ifi_index != index)
                return std::nullopt;
            return StatsOf(msg);
        }
    }
}

} // namespace dialmera
