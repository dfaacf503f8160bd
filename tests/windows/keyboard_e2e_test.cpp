// End to end: the main window's menus and the settings window by real key presses alone, as a user who
// does not use the mouse works them.

#include "E2eFixture.h"

#include <csignal>

namespace dialmera::e2e {
namespace {

class KeyboardE2eTest : public E2eTest {};

TEST_F(KeyboardE2eTest, F10RightDownDownReturnOpensTheSettingsWindowAndEscClosesOnlyIt) {
    TOptionRec settings = DefaultSettings();
    settings.ShowWindowAtStart = 1;
    WriteSettings(settings);
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const XWindow main = MainWindow();
    ASSERT_GT(main.Width, 0);
    PointAt(main); // where the pointer is, the keys go: there is no window manager

    for (const char* key : {"F10", "Right", "Down", "Down", "Return"})
        Key(key);
    const XWindow settingsWindow = FindWindow("Настройки");
    ASSERT_GT(settingsWindow.Width, 0) << "the keys did not open the settings window";
    // It opens with the focus on the page tabs. "Программа" by Ctrl+Tab twice, then "Посекундная
    // тарификац." reached by Tab and pressed by Space, and Enter: the settings are saved and the window
    // closes.
    PointAt(settingsWindow);
    for (const char* key : {"ctrl+Tab", "ctrl+Tab", "Tab", "Tab", "space"})
        Key(key);
    Key("Return");
    EXPECT_TRUE(WaitUntil([&] { return !Shown("Настройки"); }, 10s)) << "Enter did not close the settings window";
    EXPECT_TRUE(WaitUntil([&] { return SavedInterval() == 1; }, 10s)) << "SaveInterval is " << SavedInterval();
    EXPECT_GT(MainWindow().Width, 0) << "a key meant for the settings window hid the main window";

    // Alt alone opens "Файл"; Left goes to "Справка", Up to "О программе", and Return opens it.
    PointAt(main);
    for (const char* key : {"alt", "Left", "Up", "Return"})
        Key(key);
    const XWindow about = FindWindow("О.программе");
    ASSERT_GT(about.Width, 0) << "the keys did not open the About window";
    PointAt(about);
    Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return !Shown("О.программе"); }, 10s));
    EXPECT_GT(MainWindow().Width, 0);
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

} // namespace
} // namespace dialmera::e2e
