#pragma once

#include <cstddef>
#include <linux/netlink.h>

// The kernel's routing socket, as both the connection library (which links are up) and the program (how much
// a link moved) ask it: plain C library calls, nothing allocated.
namespace dialmera::netlink {

// A routing socket of this process's network namespace, told of the groups' changes from now on (0: none);
// -1 when it cannot be opened.
int OpenRoutingSocket(unsigned groups) noexcept;

// Sends one request to the kernel whole, again after an interruption; false when it could not be sent.
bool SendRequest(int fd, const void* request, std::size_t size) noexcept;

// The payload of the attribute `type` of a link message (the attributes after its ifinfomsg) and, in
// `size`, its length; nullptr when the message has none, or its attributes run past the message.
const void* LinkAttribute(const nlmsghdr* msg, unsigned short type, std::size_t& size) noexcept;

} // namespace dialmera::netlink
