#include "../probe/PrivateNetwork.h"
#include "platform/linux/NetlinkLinkCounters.h"
#include "tundev.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <vector>

using namespace dialmera;
using namespace dialmera::test;

// The counters of real TUN links in a private network namespace: what the test writes into the descriptor
// is what the link received, what it reads back from it is what the link sent.

namespace {

using Report = std::function<void(const std::string&)>;

constexpr const char* Local = "10.9.0.1";
constexpr const char* Peer = "10.9.0.2";

// A valid IPv4 UDP packet of `size` bytes from the peer to an address that is not the link's, so that the
// namespace (which forwards nothing) drops it without an answer that would go out through the link.
std::vector<unsigned char> IncomingPacket(std::size_t size) {
    std::vector<unsigned char> p(size);
    in_addr from{}, to{};
    inet_pton(AF_INET, Peer, &from);
    inet_pton(AF_INET, "10.9.0.77", &to);
    UdpPacket(p.data(), size, from, to);
    return p;
}

// Everything the link has queued for sending, read back until nothing comes for a while; the bytes read.
std::uint64_t Drain(int tun) {
    std::uint64_t bytes = 0;
    unsigned char buffer[65536];
    pollfd p{tun, POLLIN, 0};
    while (poll(&p, 1, 300) > 0) {
        const ssize_t n = read(tun, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes += static_cast<std::uint64_t>(n);
    }
    return bytes;
}

// The link's counters as /proc/net/dev of this namespace shows them.
std::optional<TTraffic> ProcNetDev(const std::string& name) {
    std::ifstream in("/proc/net/dev");
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string ifname = line.substr(0, colon);
        ifname.erase(0, ifname.find_first_not_of(' '));
        if (ifname != name)
            continue;
        std::istringstream fields(line.substr(colon + 1));
        std::uint64_t v[9] = {};
        for (auto& x : v)
            fields >> x;
        return TTraffic{v[0], v[8]};
    }
    return std::nullopt;
}

std::string Text(const std::optional<TTraffic>& t) {
    return t ? std::to_string(t->Received) + "/" + std::to_string(t->Sent) : std::string("none");
}

} // namespace

TEST(LinkCountersTest, ReadsWhatARealLinkReceivedAndSentByItsIndex) {
    RUN_IN_PRIVATE_NETWORK(run, [](const Report& report) {
        // Made in the namespace: its socket follows the namespace it was opened in.
        NetlinkLinkCounters counters;
        const int tun = CreateTunOrSkip("ppp0");
        if (IfSetUp("ppp0") != 0 || IfSetAddresses("ppp0", Local, Peer) != 0)
            report(std::string("cannot set ppp0 up: ") + std::strerror(errno));
        const std::uint32_t index = if_nametoindex("ppp0");
        Drain(tun); // what the kernel sent by itself as the link came up
        const std::optional<TTraffic> before = counters.Read(index);
        if (!before)
            report("no counters for ppp0");

        // Received: ten packets of 1000 bytes written into the link.
        std::uint64_t written = 0;
        for (int i = 0; i < 10; ++i) {
            const std::vector<unsigned char> packet = IncomingPacket(1000);
            if (write(tun, packet.data(), packet.size()) == static_cast<ssize_t>(packet.size()))
                written += packet.size();
        }
        const std::optional<TTraffic> received = counters.Read(index);
        report("written " + std::to_string(written));
        if (before && received) {
            report("received moved " + std::to_string(received->Received - before->Received));
            report("sent moved " + std::to_string(received->Sent - before->Sent));
        }

        // Sent: five datagrams of 500 bytes to the peer (528 bytes each with their headers), read back.
        const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);
        inet_pton(AF_INET, Peer, &to.sin_addr);
        const std::vector<char> payload(500, 'x');
        for (int i = 0; i < 5; ++i)
            sendto(udp, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        close(udp);
        const std::uint64_t drained = Drain(tun);
        const std::optional<TTraffic> sent = counters.Read(index);
        report(drained >= 5 * 528 ? "drained the datagrams" : "drained only " + std::to_string(drained));
        if (received && sent) {
            report(sent->Sent - received->Sent == drained
                       ? "sent moved by what was read back"
                       : "sent moved " + std::to_string(sent->Sent - received->Sent) + ", read back " +
                             std::to_string(drained));
            report("received after sending moved " + std::to_string(sent->Received - received->Received));
        }
        // The same counters as the namespace's /proc/net/dev shows them.
        const std::optional<TTraffic> proc = ProcNetDev("ppp0");
        report(Text(proc) == Text(sent) ? "same as /proc/net/dev" : "differs: " + Text(proc) + " " + Text(sent));

        // The link ends: its index names nothing. Another link under its name has another index and
        // counters of its own.
        close(tun);
        report("after close " + Text(counters.Read(index)));
        const int again = CreateTunOrSkip("ppp0");
        IfSetUp("ppp0");
        const std::uint32_t newIndex = if_nametoindex("ppp0");
        report(newIndex != index ? "new index" : "same index");
        const std::optional<TTraffic> fresh = counters.Read(newIndex);
        report(fresh && fresh->Received == 0 ? "new link received nothing yet" : "new link " + Text(fresh));
        close(again);
        report("index 0 " + Text(counters.Read(0)));
    });
    const std::vector<std::string> expected = {"written 10000",
                                               "received moved 10000",
                                               "sent moved 0",
                                               "drained the datagrams",
                                               "sent moved by what was read back",
                                               "received after sending moved 0",
                                               "same as /proc/net/dev",
                                               "after close none",
                                               "new index",
                                               "new link received nothing yet",
                                               "index 0 none"};
    EXPECT_EQ(run.Lines, expected);
}
