// End to end: a session bus that accepts connections but never answers (its dbus-daemon stopped before the
// program starts) holds nothing up: the program counts a real link to the second and journals it, and
// goes on without a tray (the bus's trays are out of its reach; the test's X server has no XEmbed tray).

#include "E2eFixture.h"

#include <csignal>
#include <iostream>
#include <sys/types.h>

namespace dialmera::e2e {
namespace {

class FrozenBusE2eTest : public E2eTest {
protected:
    void TearDown() override {
        if (Daemon > 0)
            ::kill(Daemon, SIGCONT);
        E2eTest::TearDown();
    }

    // The dbus-daemon that listens at FOLDER/bus, found by its command line.
    pid_t FindDaemon() const {
        const std::string address = "--address=unix:path=" + (Folder / "bus").string();
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::string cmdline = ReadText(entry.path() / "cmdline");
            for (char& c : cmdline)
                if (c == '\0')
                    c = ' ';
            if (cmdline.rfind("dbus-daemon", 0) != std::string::npos && cmdline.find(address) != std::string::npos)
                return static_cast<pid_t>(std::stol(name));
        }
        return -1;
    }

    pid_t Daemon = -1;
};

TEST_F(FrozenBusE2eTest, ALinkIsCountedToTheSecondAndTheWindowStaysWithoutATray) {
    const std::string answer = Links.Ask(std::string("bus ") + TEST_BUS_CONFIG + " " + NOTIFICATION_SERVER_PATH + " " +
                                         (Folder / "notices.log").string());
    ASSERT_EQ(answer.rfind("ok unix:path=", 0), 0u) << answer;
    SetProgramEnvironment({"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (Folder / "bus").string()});
    Daemon = FindDaemon();
    ASSERT_GT(Daemon, 0) << "the test's dbus-daemon was not found";
    ASSERT_EQ(::kill(Daemon, SIGSTOP), 0);

    const auto started = Clock::now();
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    // No tray can be reached: the window stays on the screen, once the bus has had its time to answer.
    const XWindow main = FindWindow("Dialmera", 269, 309, 20s);
    ASSERT_FALSE(main.Id.empty()) << "the window did not come: " << ReadText(Folder / "program.err");
    const double shownAfter = std::chrono::duration<double>(Clock::now() - started).count();
    std::cout << "[ figures  ] window shown " << shownAfter << " s after the start, with the bus stopped\n";

    const auto up = Clock::now();
    ASSERT_EQ(Links.Ask("up 6"), "ok up");
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(Links.Ask("down"), "ok down 0");
    const double held = std::chrono::duration<double>(Clock::now() - up).count();
    ASSERT_TRUE(WaitUntil([&] { return Committed(1); }, 15s))
        << "the link was not journaled: " << ReadText(Folder / "program.err");

    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 1u) << Describe(journal);
    const double seconds = SecondsOf(journal[0].Duration);
    std::cout << "[ figures  ] link held " << held << " s, journaled " << seconds << " s\n";
    EXPECT_NEAR(seconds, held, 1.0 + 1e-6) << Describe(journal);
    // Still running, still with its window: nothing waited on the bus.
    EXPECT_TRUE(Shown("Dialmera"));
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
    EXPECT_EQ(::kill(Daemon, SIGCONT), 0);
    Daemon = -1;
}

} // namespace
} // namespace dialmera::e2e
