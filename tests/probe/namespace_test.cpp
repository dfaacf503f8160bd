/*
 * Checks the count of remote access links against TUN devices that come and go in private network
 * namespaces. The tests that need links pass a lambda to RUN_IN_PRIVATE_NETWORK; it creates
 * devices, brings them up and reports labelled results, and the outer code compares run.Lines with
 * an expected list, so a missing, extra or misplaced line fails as a wrong number does. A device
 * lasts as long as its descriptor is open, so closing that is how a test removes a link. The later
 * tests drive the tunhold program as a child process through pipes, signals and its exit status.
 */
#include "PrivateNetwork.h"
#include "RasLibrary.h"
#include "platform/linux/RasLoader.h"
#include "tundev.h"

#include <QString>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>

using namespace dialmera;
using namespace dialmera::test;

// Real point-to-point links: TUN devices in a private network namespace, held open by the test.

namespace {

using Report = std::function<void(const std::string&)>;

int Probe() {
    return CountRasConnections(QStringLiteral(RASAPI32_PATH));
}

// Label and number make one line, such as "ppp0 up 1", so a failed comparison names the step that
// went wrong.
void Count(const Report& report, const std::string& label) {
    report(label + " " + std::to_string(Probe()));
}

// A failure becomes a line of its own, so the final comparison fails and shows the reason; the
// lambda itself goes on.
void Up(const Report& report, const char* name) {
    if (IfSetUp(name) != 0)
        report(std::string("cannot set up ") + name + ": " + std::strerror(errno));
}

} // namespace

TEST(RealLinksTest, ProbeCountsTunDevicesThatAreUpAndRunning) {
    RUN_IN_PRIVATE_NETWORK(run, [](const Report& report) {
        Count(report, "nothing");
        Up(report, "lo");
        Count(report, "loopback up");
        const int ppp0 = CreateTunOrSkip("ppp0");
        // The name alone is not enough: the device exists here but counts 0 until it is set up.
        Count(report, "ppp0 down");
        Up(report, "ppp0");
        Count(report, "ppp0 up");
        // A TAP device is an Ethernet link, not a point-to-point one.
        const int tap0 = CreateTunOrSkip("tap0", true);
        Up(report, "tap0");
        Count(report, "tap0 up");
        const int ppp1 = CreateTunOrSkip("ppp1");
        Up(report, "ppp1");
        Count(report, "ppp1 up");
        close(ppp0);
        // ppp1 is still held, so the count falls from 2 to 1.
        Count(report, "ppp0 closed");
        close(ppp1);
        close(tap0);
        Count(report, "all closed");
    });
    const std::vector<std::string> expected = {"nothing 0", "loopback up 0", "ppp0 down 0",   "ppp0 up 1",
                                               "tap0 up 1", "ppp1 up 2",     "ppp0 closed 1", "all closed 0"};
    EXPECT_EQ(run.Lines, expected);
}

// No pause or retry stands between a change and its count, so an answer kept from an earlier call
// would show up as a stale number.
TEST(RealLinksTest, EveryChangeBetweenTwoCallsIsSeenByTheNextCall) {
    RUN_IN_PRIVATE_NETWORK(run, [](const Report& report) {
        const int ppp0 = CreateTunOrSkip("ppp0");
        Up(report, "ppp0");
        Count(report, "up");
        IfSetDown("ppp0");
        Count(report, "set down");
        Up(report, "ppp0");
        Count(report, "up again");
        const int wwan0 = CreateTunOrSkip("wwan0");
        Up(report, "wwan0");
        Count(report, "wwan0 up");
        // ppp0 goes first, so the 1 that follows can only come from wwan0.
        close(ppp0);
        Count(report, "ppp0 closed");
        close(wwan0);
        Count(report, "wwan0 closed");
    });
    const std::vector<std::string> expected = {"up 1",       "set down 0",    "up again 1",
                                               "wwan0 up 2", "ppp0 closed 1", "wwan0 closed 0"};
    EXPECT_EQ(run.Lines, expected);
}

TEST(RealLinksTest, AChildInANetworkOfItsOwnSeesItsOwnLinksWhatTheParentAskedBefore) {
    // The parent asks first: what the library learnt here must not follow the child into its namespace.
    const int parent = Probe();
    RUN_IN_PRIVATE_NETWORK(run, [](const Report& report) {
        const int ppp0 = CreateTunOrSkip("ppp0");
        const int ppp1 = CreateTunOrSkip("ppp1");
        Up(report, "ppp0");
        Up(report, "ppp1");
        Count(report, "child");
        close(ppp0);
        close(ppp1);
    });
    EXPECT_EQ(run.Lines, std::vector<std::string>({"child 2"}));
    // The machine's own links are not known to the test, so the count is compared with the one
    // taken before the child ran.
    EXPECT_EQ(Probe(), parent);
}

TEST(RealLinksTest, MoreLinksThanTheLibraryKeepsInMindAreAllCounted) {
    RUN_IN_PRIVATE_NETWORK(run, [](const Report& report) {
        std::vector<int> fds;
        for (int i = 0; i < 70; ++i) {
            const std::string name = "ppp" + std::to_string(i);
            fds.push_back(CreateTunOrSkip(name.c_str()));
            Up(report, name.c_str());
        }
        Count(report, "seventy");
        close(fds.back());
        // Dropped from the list so that the loop below does not close the same descriptor number
        // twice.
        fds.pop_back();
        Count(report, "one closed");
        for (int fd : fds)
            close(fd);
        Count(report, "all closed");
    });
    EXPECT_EQ(run.Lines, std::vector<std::string>({"seventy 70", "one closed 69", "all closed 0"}));
}

TEST(RealLinksTest, MoreLinksThanTheProbeBufferGiveTheFullCount) {
    RUN_IN_PRIVATE_NETWORK(run, [](const Report& report) {
        std::vector<int> fds;
        for (int i = 0; i < 6; ++i) {
            const std::string name = "ppp" + std::to_string(i);
            fds.push_back(CreateTunOrSkip(name.c_str()));
            Up(report, name.c_str());
        }
        Count(report, "probe");

        RasLibrary lib;
        if (!lib.Enum) {
            report("no entry");
            return;
        }
        // One record of room: 603 with the full count and the size all of them need.
        std::vector<unsigned char> one = RasBuffer(1);
        // The size goes in as the room offered and comes back as the room needed: 412 in, 6 * 412
        // = 2472 out.
        std::uint32_t size = ras::ConnRecSize, count = 0;
        const std::uint32_t oneCode = lib.Enum(one.data(), &size, &count);
        report("one record: code " + std::to_string(oneCode) + " count " + std::to_string(count) + " size " +
               std::to_string(size));

        // Room for eight: every record filled with its size, a handle and the interface's name.
        std::vector<unsigned char> eight = RasBuffer(8);
        // Set again because the call before left 2472 here.
        size = 8 * ras::ConnRecSize;
        count = 0;
        const std::uint32_t eightCode = lib.Enum(eight.data(), &size, &count);
        report("eight records: code " + std::to_string(eightCode) + " count " + std::to_string(count) + " size " +
               std::to_string(size));
        // Sets drop duplicates, so six names and "handles 6" prove that each record has its own;
        // sorting makes the list independent of the order in which links are enumerated.
        std::set<std::string> names;
        std::set<std::uint32_t> handles;
        bool sizes = true;
        // The second bound keeps a wrong count from reading past the eight records.
        for (std::uint32_t i = 0; i < count && i < 8; ++i) {
            const unsigned char* rec = &eight[i * ras::ConnRecSize];
            sizes = sizes && ReadU32(rec) == ras::ConnRecSize;
            handles.insert(ReadU32(rec + 4));
            names.insert(reinterpret_cast<const char*>(rec + 8));
        }
        std::string list;
        for (const std::string& n : names)
            list += n + " ";
        report("names " + list + (sizes ? "sizes ok" : "sizes wrong") + " handles " + std::to_string(handles.size()) +
               (handles.count(0) ? " with zero" : ""));
        // Looks at the seventh record, just past the six filled: its handle field must still hold
        // the buffer's 0xCD.
        report(std::string("after the records ") + (eight[6 * ras::ConnRecSize + 4] == 0xCD ? "untouched" : "written"));

        // A wrong size is refused even with links up.
        std::vector<unsigned char> wrong = RasBuffer(4, 400);
        // Four records are too few for six links, so checking the room first would give 603; the
        // expected 632 shows that the record size is checked before it.
        size = 4 * ras::ConnRecSize;
        report("wrong size: code " + std::to_string(lib.Enum(wrong.data(), &size, &count)));
        for (int fd : fds)
            close(fd);
    });
    const std::vector<std::string> expected = {
        "probe 6",
        "one record: code 603 count 6 size 2472",
        "eight records: code 0 count 6 size 2472",
        "names ppp0 ppp1 ppp2 ppp3 ppp4 ppp5 sizes ok handles 6",
        "after the records untouched",
        "wrong size: code 632",
    };
    EXPECT_EQ(run.Lines, expected);
}

// ---- tunhold, the helper that end-to-end tests run inside `unshare -rn` ----

namespace {

// All three fields stay -1 when the pipes cannot be made.
struct Held {
    pid_t Pid = -1;
    int Input = -1;  // its standard input; closing it ends the hold
    int Output = -1; // its standard output
};

Held StartTunhold(const char* name, const char* seconds) {
    int in[2], out[2];
    Held h;
    // Close-on-exec keeps a helper started later from holding the write end of an earlier one's
    // input, which would hide the end of input from that one. The copies made by dup2 do not carry
    // the flag and survive the exec.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return h;
    h.Pid = fork();
    if (h.Pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execl(TUNHOLD_PATH, "tunhold", name, seconds, static_cast<char*>(nullptr));
        // Reached only if the exec fails; _exit leaves the parent's buffered output and exit
        // handlers alone.
        _exit(127);
    }
    // The parent gives up the child's ends; with out[1] still open here, ReadAll would never see
    // the end of the output.
    close(in[0]);
    close(out[1]);
    h.Input = in[1];
    h.Output = out[0];
    return h;
}

// Blocks until each write end is closed, so it suits a helper that is about to exit, not one that
// holds a link.
std::string ReadAll(int fd) {
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    return text;
}

// Reads byte by byte to take nothing beyond the line end. Waiting for the helper's "up" also makes
// sure that the link is there before it is counted.
std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// A death by signal gives 128 plus its number, so an unhandled SIGTERM would read 143 and not 0;
// -1 means the wait itself failed.
int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(TunholdTest, HoldsTheLinkUntilInputEndsOrTerminated) {
    RUN_IN_PRIVATE_NETWORK(run, [](const Report& report) {
        // Make sure TUN devices are allowed at all, so that a refusal is a skip and not a failure.
        close(CreateTunOrSkip("probe0"));

        const Held first = StartTunhold("ppp0", "600");
        report("first says " + ReadLine(first.Output));
        Count(report, "first held");
        const Held second = StartTunhold("ppp1", "600");
        report("second says " + ReadLine(second.Output));
        Count(report, "both held");

        // The first helper's input stays open until it has exited, so the signal alone ends it,
        // well before its 600 seconds.
        kill(first.Pid, SIGTERM);
        report("first exits " + std::to_string(Wait(first.Pid)));
        Count(report, "first ended");

        // The second helper gets no signal: the end of its input must be enough for a clean exit.
        close(second.Input);
        report("second exits " + std::to_string(Wait(second.Pid)));
        Count(report, "second ended");
        close(first.Input);

        // A taken name is an error, and the link that holds it stays.
        const Held third = StartTunhold("ppp2", "600");
        report("third says " + ReadLine(third.Output));
        const Held clash = StartTunhold("ppp2", "600");
        // The helper that fails prints nothing on its standard output and exits 1, while a wrong
        // command line gives 2.
        report("clash says '" + ReadAll(clash.Output) + "' and exits " + std::to_string(Wait(clash.Pid)));
        Count(report, "after the clash");
        close(third.Input);
        Wait(third.Pid);
    });
    const std::vector<std::string> expected = {
        "first says up",     "first held 1",   "second says up", "both held 2",   "first exits 0",
        "first ended 1",     "second exits 0", "second ended 0", "third says up", "clash says '' and exits 1",
        "after the clash 1",
    };
    EXPECT_EQ(run.Lines, expected);
}

class TunholdUsageTest : public ::testing::TestWithParam<std::vector<std::string>> {};

// Needs no private network, since the arguments are to be refused first. A failed exec would give
// 127, so it cannot pass for the expected 2.
TEST_P(TunholdUsageTest, WrongCommandLineExitsTwoBeforeTouchingTheNetwork) {
    const std::vector<std::string> args = GetParam();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("tunhold"));
        // The pointers refer to the strings in args, which must stay alive and unchanged until the
        // exec.
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDERR_FILENO);
        execv(TUNHOLD_PATH, argv.data());
        _exit(127);
    }
    EXPECT_EQ(Wait(pid), 2);
}

// Covers missing arguments, a time that is no number, negative or followed by a letter, an empty
// name, one of 19 characters where Linux allows 15, and an argument too many.
INSTANTIATE_TEST_SUITE_P(Usage, TunholdUsageTest,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"ppp0"},
                                           std::vector<std::string>{"ppp0", "abc"},
                                           std::vector<std::string>{"ppp0", "-1"},
                                           std::vector<std::string>{"ppp0", "5s"}, std::vector<std::string>{"", "5"},
                                           std::vector<std::string>{"a-name-far-too-long", "5"},
                                           std::vector<std::string>{"ppp0", "5", "extra"}));
