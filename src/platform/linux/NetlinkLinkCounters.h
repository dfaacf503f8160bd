#pragma once

#include "platform/LinkCounters.h"

#include <cstdint>

namespace dialmera {

// The link's 64-bit counters from the kernel's routing socket (one RTM_GETLINK of its interface index per
// read), which follows the network namespace of the process that opens it, as /proc/net/dev does and
// /sys/class/net does not. The socket is opened at the first read and kept; a read never waits.
class NetlinkLinkCounters : public LinkCounters {
public:
    NetlinkLinkCounters() = default;
    ~NetlinkLinkCounters() override;
    NetlinkLinkCounters(const NetlinkLinkCounters&) = delete;
    NetlinkLinkCounters& operator=(const NetlinkLinkCounters&) = delete;

    std::optional<TTraffic> Read(std::uint32_t link) override;

private:
    bool Open();
    void Close();
    bool Ask(int index);
    std::optional<TTraffic> Answer(int index);

    int Fd = -1;
    std::uint32_t Sequence = 0;
    // One link's message with every attribute is a few kilobytes; kept here, so that a read allocates nothing.
    alignas(4) char Buffer[16 * 1024];
};

} // namespace dialmera
