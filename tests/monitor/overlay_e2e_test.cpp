// End to end: an always-on overlay network (a TUN link named wg0, as WireGuard names its links) is
// up all the time. The program must time only the dial-up link (ppp0) that comes and goes beside it.

#include "E2eFixture.h"

#include <csignal>

namespace dialmera::e2e {
namespace {

class OverlayE2eTest : public E2eTest {
protected:
    // Anything timed: a checkpoint of a running connection, or a journaled one.
    bool AnythingTimed() const { return HasCheckpoint() || !Journal().empty(); }
};

// One run of the program for both halves: the dial-up link that follows shows that the program was
// probing all along while the overlay alone was left untimed.
TEST_F(OverlayE2eTest, OverlayAloneIsNeverTimedAndDialUpBesideItIsJournaledAlone) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_EQ(Links.Ask("up 60 wg0"), "ok up");
    // About six seconds of the overlay alone: a dozen probes, and a checkpoint every second had any of
    // them counted it.
    EXPECT_FALSE(WaitUntil([&] { return AnythingTimed(); }, 6s))
        << "the overlay link alone was timed:\n"
        << Describe(ReadRecords(Folder / "Process")) << Describe(Journal());

    ASSERT_EQ(Links.Ask("up 5"), "ok up"); // ppp0, for five seconds
    ASSERT_TRUE(WaitUntil([&] { return Committed(1); }, 25s)) << "the dial-up connection was not committed";
    EXPECT_EQ(Links.Ask("down"), "ok down 0");
    // The overlay is still up: a few more probes start no new connection.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(Committed(1)) << Describe(Journal());
    EXPECT_EQ(Links.Ask("down wg0"), "ok down 0");
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));

    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 1u) << Describe(journal);
    const double seconds = SecondsOf(journal[0].Duration);
    EXPECT_GE(seconds, 3.0 - 1e-6) << Describe(journal);
    EXPECT_LE(seconds, 6.0 + 1e-6) << Describe(journal);
    EXPECT_FALSE(HasCheckpoint());
}

} // namespace
} // namespace dialmera::e2e
