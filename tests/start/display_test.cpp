// Whether the tray program can start here: it needs a display, unless the platform picked needs none.

#include "Dialmera/Program.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dialmera;

// The tray program needs a display unless the platform picked needs none; Qt's -platform comes before
// QT_QPA_PLATFORM, as Qt reads them.
TEST(CommandLineDisplay, TheTrayProgramSaysWhenNoDisplayIsThere) {
    const struct {
        const char* label;
        QStringList args;
        const char* qpa;
        const char* display;
        const char* wayland;
        bool missing;
    } cases[] = {
        {"nothing set", {}, "", "", "", true},
        {"X display", {}, "", ":0", "", false},
        {"Wayland display", {}, "", "", "wayland-0", false},
        {"offscreen by the environment", {}, "offscreen", "", "", false},
        {"offscreen with its options", {}, "offscreen:fontengine=freetype", "", "", false},
        {"minimal by the environment", {}, "minimal", "", "", false},
        {"xcb by the environment", {}, "xcb", "", "", true},
        {"wayland then xcb", {}, "wayland;xcb", "", "", true},
        {"wayland then offscreen", {}, "wayland;offscreen", "", "", false},
        {"offscreen by -platform", {"-platform", "offscreen"}, "", "", "", false},
        {"offscreen by --platform=", {"--platform=offscreen"}, "", "", "", false},
        {"-platform xcb over offscreen", {"-platform", "xcb"}, "offscreen", "", "", true},
        {"-platform offscreen over xcb", {"-platform", "offscreen"}, "xcb", "", "", false},
        {"-display names an X server", {"-display", ":1"}, "", "", "", false},
        {"another option's value", {"-style", "-platform", "offscreen"}, "", "", "", true},
        {"a plain word", {"offscreen"}, "", "", "", true},
    };
    for (const auto& c : cases) {
        const QString text = MissingDisplayText(c.args, c.qpa, c.display, c.wayland);
        EXPECT_EQ(!text.isEmpty(), c.missing) << c.label;
        if (c.missing) {
            // One line that names what is missing and what the program needs.
            EXPECT_EQ(text.count(QLatin1Char('\n')), 1) << c.label;
            EXPECT_TRUE(text.endsWith(QLatin1Char('\n'))) << c.label;
            EXPECT_TRUE(text.contains(QStringLiteral("DISPLAY")) && text.contains(QStringLiteral("WAYLAND_DISPLAY")))
                << c.label;
            EXPECT_TRUE(text.contains(QStringLiteral("сеанс рабочего стола"))) << c.label;
        }
    }
}

// A teardown that never ends (Qt's Wayland platform can wait forever on its own event thread) ends the
// process with the program's code; a process that ends by itself keeps its own code.
TEST(ProgramEnd, AStuckTeardownEndsWithTheProgramsCode) {
    const struct {
        const char* label;
        bool stuck;
        int status;
    } cases[] = {
        {"stuck", true, 7},
        {"ends by itself", false, 3},
    };
    for (const auto& c : cases) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            EndWithin(7, 1);
            if (!c.stuck)
                _exit(3);
            for (;;)
                pause();
        }
        int status = 0;
        pid_t ended = 0;
        // Far beyond the limit of one second: a watch that never fires fails here instead of hanging.
        for (int tenth = 0; tenth < 300 && (ended = waitpid(child, &status, WNOHANG)) == 0; ++tenth)
            usleep(100000);
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << c.label << ": the process did not end";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << c.label;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.label;
    }
}
