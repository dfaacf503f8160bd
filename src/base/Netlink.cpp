/*
 * Opens a routing socket, sends requests on it and finds attributes in link messages. Failures
 * come back as -1, false or nullptr, and the caller owns the returned descriptor.
 */
#include "base/Netlink.h"

#include <cerrno>
#include <cstring>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dialmera::netlink {

int OpenRoutingSocket(unsigned groups) noexcept {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl self;
    // A zero nl_pid lets the kernel assign the socket's address, so several sockets can coexist in
    // one process.
    std::memset(&self, 0, sizeof self);
    self.nl_family = AF_NETLINK;
    self.nl_groups = groups;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendRequest(int fd, const void* request, std::size_t size) noexcept {
    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = sendto(fd, request, size, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        if (sent == static_cast<ssize_t>(size))
            return true;
        // A partial send fails at once; errno is meaningful only after -1.
        if (sent >= 0 || errno != EINTR)
            return false;
    }
}

const void* LinkAttribute(const nlmsghdr* msg, unsigned short type, std::size_t& size) noexcept {
    const char* const base = reinterpret_cast<const char*>(msg);
    std::size_t at = NLMSG_ALIGN(NLMSG_LENGTH(sizeof(ifinfomsg)));
    while (at + sizeof(rtattr) <= msg->nlmsg_len) {
        const auto* attr = reinterpret_cast<const rtattr*>(base + at);
        // A length below the header's, such as 0, would otherwise keep the loop from advancing.
        if (attr->rta_len < sizeof(rtattr) || at + attr->rta_len > msg->nlmsg_len)
            return nullptr;
        if (attr->rta_type == type) {
            size = attr->rta_len - RTA_LENGTH(0);
            return RTA_DATA(attr);
        }
        // Attributes are aligned to 4 bytes: a length of 7 advances by 8.
        at += RTA_ALIGN(attr->rta_len);
    }
    return nullptr;
}

} // namespace dialmera::netlink
