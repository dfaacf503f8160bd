#pragma once

// End to end: the real program, copied into a temporary folder and run under Xvfb, with real
// point-to-point links (TUN devices in a private network namespace) and real pointer and key events.
// driver.sh runs inside `unshare -rn` and starts and stops the program, the links and xdotool on the
// test's command; the tests watch the files beside the program copy.

#include "ProcLocks.h"
#include "TestFiles.h"
#include "core/Interfase/ConnectionRec.h"
#include "core/ReadOption/OptionRec.h"
#include "core/common/DateTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace dialmera::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::tm LocalNow();
TDateTime Today();
using test::Bytes;
using test::ReadText;
using test::WriteBytes;
// Every whole record of a journal file; none when it does not exist.
std::vector<TConnectionRec> ReadRecords(const fs::path& file);
std::string Describe(const std::vector<TConnectionRec>& records);
double SecondsOf(TDateTime duration);
using test::LockHeld;

template <class Condition> bool WaitUntil(Condition condition, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// driver.sh in its own private network namespace and its own process group, so that everything it
// starts can be ended at once.
class Driver {
public:
    struct Started {
        std::string Skip;  // the machine cannot run a real connection
        std::string Error; // it could, yet the driver did not start
    };

    ~Driver() { End(); }

    Started Start(const fs::path& folder);
    // Sends one command and returns its answer, or "" when none came in time.
    std::string Ask(const std::string& command, Clock::duration timeout = 40s);
    // Lets the driver end what it started, then ends its whole process group in any case.
    void End();

private:
    std::string ReadLine(Clock::duration timeout);

    pid_t Pid = -1;
    int In = -1;
    int Out = -1;
    std::string Buffer;
};

// A capture of the X screen: 24-bit pixels, row by row.
struct Screen {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels; // 0xRRGGBB

    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
    // Reads the XWD file that `xwd -root` writes (TrueColor, ZPixmap, 24 or 32 bits a pixel).
    static Screen FromXwd(const std::string& bytes, std::string& error);
};

// Points of the main window that the tests click, as its layout places the controls: the menu titles
// "Файл" and "Правка", the drop-down's two items under "Правка", the submenu's "  Данные за месяц", the
// close button.
struct MainWindowPoint {
    int X, Y;
};
inline constexpr MainWindowPoint FileMenu{24, 25}, EditMenu{71, 25}, UpperItem{66, 41}, LowerItem{66, 57},
    MonthItem{197, 76}, CloseButton{259, 8};

// A notification as the tests' notification service received it.
struct Notice {
    std::string App, Summary, Body;
    std::string Entry; // the desktop-entry hint; "" without
    int Urgency = -1;  // the urgency hint; -1 without
};

// A window on the program's X server, as xdotool finds it.
struct XWindow {
    std::string Id;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

class E2eTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The settings the program finds at start: a checkpoint every second and one price for every
    // tariff, so the money does not depend on the weekday or the time of day.
    static TOptionRec DefaultSettings();
    void WriteSettings(const TOptionRec& settings);
    // The environment the program gets besides the driver's own: KEY=VALUE lines.
    void SetProgramEnvironment(const std::vector<std::string>& extra);

    // Files beside the program that the next start finds on read-only media: mounted read-only over
    // themselves, so that not even the namespace's root can write them.
    void MountReadOnly(const std::vector<std::string>& names);

    // Starts the program and waits until its first rebuild of the day view has opened the journal.
    void StartProgram();
    // A session bus of the test's own with the tests' notification service on it, given to the program.
    void StartBus();
    // What the notification service has received, in order.
    std::vector<Notice> Notices() const;
    // The program must still be running, and end by the signal (not by a crash or a sanitizer's report).
    void StopProgram(int signal);

    // xdotool on the program's display; the answer's text after "ok ".
    std::string X(const std::string& args);
    // The visible window whose title is exactly `title`, waiting up to `timeout` for it to map. Where
    // several have that title (the main window and a report both read "Dialmera"), the one of `size`.
    XWindow FindWindow(const std::string& title, Clock::duration timeout = 20s);
    XWindow FindWindow(const std::string& title, int width, int height, Clock::duration timeout = 20s);
    // The main window: "Dialmera", its client area of 267 x 307 inside a one-pixel frame.
    XWindow MainWindow() { return FindWindow("Dialmera", 269, 309); }
    // Starts a window manager on the program's display; the reason when the machine has none to start.
    std::string StartWindowManager();
    // A real pointer move to a point of the window, then a press and release of a button there.
    void Click(const XWindow& w, int x, int y, int button = 1);
    void Click(const XWindow& w, MainWindowPoint at) { Click(w, at.X, at.Y); }
    void Press(const XWindow& w, int x, int y, int button = 1);
    void Release(const XWindow& w, int x, int y, int button = 1);
    // A real key press and release, as the X server delivers them to the focused window.
    void Key(const std::string& keysym);
    // The pointer moved to the window's middle: without a window manager the keys go where it is.
    void PointAt(const XWindow& w);
    // A window titled exactly `title` is on the screen now (no waiting).
    bool Shown(const std::string& title);
    // SaveInterval as Option.opt holds it now; -1 while the file is not a whole settings record.
    int SavedInterval() const;
    Screen Capture();

    std::vector<TConnectionRec> Journal() const { return ReadRecords(Data / "Data.data"); }
    bool HasCheckpoint() const { return fs::exists(Data / "Process"); }
    // The journal holds `count` records and no checkpoint waits for its commit.
    bool Committed(std::size_t count) const { return !HasCheckpoint() && Journal().size() == count; }

    fs::path Folder;
    // Where the program keeps its data: beside it, in Folder, unless a test says otherwise.
    fs::path Data;
    // The driver's command that starts the program.
    std::string StartCommand = "start";
    Driver Links;
};

} // namespace dialmera::e2e
