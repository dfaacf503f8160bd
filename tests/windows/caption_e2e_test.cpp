// End to end: real clicks and drags on the caption strip under a real window manager, which carries the moves
// out: a click moves nothing, a drag moves the window by the drag, and neither closes an open menu.

#include "E2eFixture.h"

#include <csignal>

namespace dialmera::e2e {
namespace {

// The suite shares its name with the deletion by keys, and so its fixture.
using KeysE2eTest = E2eTest;

TEST_F(KeysE2eTest, UnderAWindowManagerAClickOnTheCaptionMovesNothingAndLeavesTheOpenMenuOpen) {
    TOptionRec settings = DefaultSettings();
    settings.ShowWindowAtStart = 1;
    WriteSettings(settings);
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_GT(MainWindow().Width, 0);
    if (const std::string why = StartWindowManager(); !why.empty())
        GTEST_SKIP() << why;
    // The manager has taken the window on (it is in the manager's frame); its place is read from now on.
    const XWindow framed = MainWindow();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Links.Ask("prop " + framed.Id + " _NET_FRAME_EXTENTS").find("_NET_FRAME_EXTENTS(CARDINAL)") !=
                   std::string::npos;
        },
        20s))
        << "the window manager did not frame the window";
    const XWindow main = MainWindow();
    ASSERT_GT(main.Width, 0);
    const auto at = [&](const XWindow& w, int x, int y) {
        return std::to_string(w.X + x) + " " + std::to_string(w.Y + y);
    };

    // A click as one quick command, three times: the window stays where it is when the pointer moves on
    // (the sleeps prove that it does not follow).
    for (int i = 0; i < 3; ++i) {
        X("mousemove " + at(main, 150, 8) + " click 1");
        X("mousemove " + at(main, 150 + 200, 8 + 200));
        std::this_thread::sleep_for(500ms);
        const XWindow now = MainWindow();
        EXPECT_EQ(now.X, main.X) << "click " << i;
        EXPECT_EQ(now.Y, main.Y) << "click " << i;
    }
    // A quick drag moves the window by the drag, and it stays there when the pointer moves on: its place
    // once the manager has carried the drag out (the same at two looks 300 ms apart), then the sleep proves
    // that it does not follow.
    X("mousemove " + at(main, 150, 8) + " mousedown 1 mousemove " + at(main, 160, 18) + " mouseup 1");
    XWindow dragged = MainWindow();
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::this_thread::sleep_for(300ms);
            const XWindow now = MainWindow();
            const bool settled = now.X == dragged.X && now.Y == dragged.Y;
            dragged = now;
            return settled;
        },
        10s))
        << "the window did not settle after the drag";
    X("mousemove " + at(main, 150 + 300, 8 + 300));
    std::this_thread::sleep_for(500ms);
    const XWindow after = MainWindow();
    EXPECT_EQ(after.X, dragged.X);
    EXPECT_EQ(after.Y, dragged.Y);

    // "Файл" opened, then a click and a drag on the caption: the drop-down is still drawn under the menu
    // bar, where the date panel lies when it is closed.
    const auto dropDownShown = [&](const XWindow& w) {
        const Screen s = Capture();
        // Inside the drop-down's upper item, left of its text (the window's colour); closed, the date
        // panel (the panels' colour).
        return s.Width > 0 && s.At(w.X + 1 + 7, w.Y + 1 + 38) == 0xE2CFBC;
    };
    Click(after, 1 + 24, 1 + 25);
    ASSERT_TRUE(WaitUntil([&] { return dropDownShown(after); }, 10s)) << "the drop-down did not open";
    // The sleeps prove that neither the click nor the drag closes it.
    X("mousemove " + at(after, 150, 8) + " click 1");
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(dropDownShown(MainWindow())) << "a click on the caption closed the drop-down";
    const XWindow before = MainWindow();
    Press(before, 150, 8);
    X("mousemove " + at(before, 170, 28));
    std::this_thread::sleep_for(300ms); // a hand's pace between the motion and the release
    Release(before, 170, 28);
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(dropDownShown(MainWindow())) << "a drag by the caption closed the drop-down";
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

} // namespace
} // namespace dialmera::e2e
