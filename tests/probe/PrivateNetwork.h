#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dialmera::test {

// What a child in a private network namespace reported.
struct NamespaceRun {
    std::string SkipReason;         // set when the machine does not allow the namespace
    std::vector<std::string> Lines; // what the body reported, in order
    int ExitStatus = -1;            // 0 when the body ran to its end
};

// Runs `body` in a forked child that has entered a new user and network namespace, so that it can
// create network devices that nobody else sees and that vanish with it. The body reports through
// `report`; a failure to enter the namespace, or to create the first TUN device, is a skip reason.
// The child ends after 60 seconds at the latest.
NamespaceRun
RunInPrivateNetwork(const std::function<void(const std::function<void(const std::string&)>& report)>& body);

// Inside the body: creates a TUN device (or TAP with tap) and returns its descriptor; when the
// machine does not allow TUN devices this ends the child with a skip reason.
int CreateTunOrSkip(const char* name, bool tap = false);

} // namespace dialmera::test

// In a test: runs the body in the namespace; skips the test with the reason when the machine does not allow
// it. The body's report is in `run`.
#define RUN_IN_PRIVATE_NETWORK(run, ...)                                                                               \
    const ::dialmera::test::NamespaceRun run = ::dialmera::test::RunInPrivateNetwork(__VA_ARGS__);                     \
    if (!run.SkipReason.empty())                                                                                       \
        GTEST_SKIP() << run.SkipReason;                                                                                \
    EXPECT_EQ(run.ExitStatus, 0)
