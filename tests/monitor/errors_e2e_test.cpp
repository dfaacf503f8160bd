// End to end: error reports never hold the connection monitor up, and files of the wrong kind beside the
// program never hang it. Every report here stays open, never dismissed, as a user away from the screen
// leaves it.

#include "E2eFixture.h"

#include <csignal>
#include <sstream>
#include <sys/stat.h>

namespace dialmera::e2e {
namespace {

class ErrorsE2eTest : public E2eTest {
protected:
    // The visible windows titled "Dialmera": the main window, and each open report.
    int DialmeraWindows() {
        const std::string answer = Links.Ask("x search --onlyvisible --name ^Dialmera$");
        if (answer.rfind("ok ", 0) != 0)
            return 0;
        std::istringstream ids(answer.substr(3));
        int n = 0;
        for (std::string id; ids >> id;)
            ++n;
        return n;
    }

    // The pixels of a rectangle of the window on the screen, row by row: from (x0, y0) up to (x1, y1).
    std::vector<std::uint32_t> Pixels(const XWindow& w, int x0, int y0, int x1, int y1) {
        const Screen s = Capture();
        std::vector<std::uint32_t> pixels;
        for (int y = w.Y + y0; y < w.Y + y1; ++y)
            for (int x = w.X + x0; x < w.X + x1; ++x)
                pixels.push_back(s.At(x, y));
        return pixels;
    }

    // Holds the link up for `seconds` in all, calling `meanwhile` after `after` seconds; returns how
    // long it was really up, from the moment it was up to the moment it was down.
    template <class Meanwhile> double HoldLink(double seconds, double after, Meanwhile meanwhile) {
        EXPECT_EQ(Links.Ask("up 60"), "ok up");
        const auto up = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(after));
        meanwhile();
        std::this_thread::sleep_until(
            up + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
        EXPECT_EQ(Links.Ask("down"), "ok down 0");
        Down = Clock::now();
        return std::chrono::duration<double>(Down - up).count();
    }

    Clock::time_point Down;
};

TEST_F(ErrorsE2eTest, ACheckpointThatCannotBeWrittenNeitherLosesSecondsNorHoldsTheMonitorUp) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const XWindow main = MainWindow();
    ASSERT_GT(main.Width, 0);
    // The status bar's text, left of its divider, as it reads " Подключения нет".
    const auto statusBar = [&] { return Pixels(main, 2, 292, 138, 305); };
    const std::vector<std::uint32_t> noConnection = statusBar();
    fs::create_directory(Folder / "Process");
    bool reported = false, connected = false;
    const double held = HoldLink(12, 5, [&] {
        // The report of the failed checkpoint is open beside the main window, which shows the connection.
        reported = DialmeraWindows() >= 2;
        connected = statusBar() != noConnection;
        fs::remove(Folder / "Process");
    });
    EXPECT_TRUE(reported) << "no report of the failed checkpoint";
    EXPECT_TRUE(connected) << "the status bar did not show the connection";
    // The tick after the link went down says so in the status bar and commits, report open or not. A
    // monitor held up by the report never would: it stays open, so the limits only allow for a slow
    // machine.
    EXPECT_TRUE(WaitUntil([&] { return statusBar() == noConnection; }, 5s))
        << "the status bar did not say \" Подключения нет\" while the report was open";
    EXPECT_TRUE(WaitUntil([&] { return Committed(1); }, 5s))
        << "the end of the link was not seen while the report was open";
    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 1u) << Describe(journal);
    EXPECT_NEAR(SecondsOf(journal[0].Duration), held, 2.0) << Describe(journal);
    EXPECT_GE(DialmeraWindows(), 2) << "the report stays open";
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

TEST_F(ErrorsE2eTest, AJournalThatCannotBeOpenedAtStartDoesNotKeepTheLinkFromBeingTimed) {
    fs::create_directory(Folder / "Data.data");
    ASSERT_EQ(Links.Ask("start").rfind("ok ", 0), 0u);
    ASSERT_GT(MainWindow().Width, 0);
    ASSERT_TRUE(WaitUntil([&] { return DialmeraWindows() >= 2; }, 10s)) << "no report at start";
    const double held = HoldLink(9, 4, [&] { fs::remove(Folder / "Data.data"); });
    ASSERT_TRUE(WaitUntil([&] { return Committed(1); }, 5s)) << "the connection was not committed";
    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 1u) << Describe(journal);
    EXPECT_NEAR(SecondsOf(journal[0].Duration), held, 2.0) << Describe(journal);
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

class FifoE2eTest : public ErrorsE2eTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FifoE2eTest, APipeInAFilesPlaceIsReportedAndTheProgramAnswers) {
    fs::remove(Folder / GetParam());
    ASSERT_EQ(::mkfifo((Folder / GetParam()).c_str(), 0600), 0);
    ASSERT_EQ(Links.Ask("start").rfind("ok ", 0), 0u);
    // A program that waited on the pipe would show no window: this fails by its own time limit.
    const XWindow main = MainWindow();
    ASSERT_GT(main.Width, 0);
    ASSERT_TRUE(WaitUntil([&] { return DialmeraWindows() == 2; }, 10s)) << "no report";
    // It answers the user: "Файл" opens its drop-down under the menu bar (the close button would only
    // minimise the window, as there is no tray here, and nothing shows that without a window manager).
    const auto dropDown = [&] { return Pixels(main, 6, 36, 100, 66); };
    const std::vector<std::uint32_t> closed = dropDown();
    Click(main, FileMenu);
    EXPECT_TRUE(WaitUntil([&] { return dropDown() != closed; }, 10s)) << "the program did not answer the click";
    EXPECT_EQ(DialmeraWindows(), 2) << "the report did not stay";
    struct stat st {};
    ASSERT_EQ(::lstat((Folder / GetParam()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

INSTANTIATE_TEST_SUITE_P(Files, FifoE2eTest, ::testing::Values("Data.data", "Process", "Option.opt"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name == "Data.data" ? std::string("Journal")
                                    : name == "Process" ? std::string("Checkpoint")
                                                        : std::string("Settings");
                         });

} // namespace
} // namespace dialmera::e2e
