/*
 * Runs the real program for the end-to-end tests and gives them ways to drive it and look at it.
 * SetUp fills a temporary folder with the program, its library and its settings, then Driver forks
 * a shell script and talks to it over two pipes, one command line and one answer line at a time.
 * The fixture's helpers turn windows, clicks, notifications and screen captures into such
 * commands, or read the files left in the folder. Files that the program reads at its start must
 * be written before StartProgram. TearDown ends the driver before it reads the logs and removes
 * the folder.
 */
#include "E2eFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dialmera::e2e {

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

// The C library counts years from 1900 and months from 0, so 125 and 0 stand for January 2025.
TDateTime Today() {
    const std::tm tm = LocalNow();
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// A tail shorter than one record is left out, as when the file is read in the middle of a write.
std::vector<TConnectionRec> ReadRecords(const fs::path& file) {
    const std::string bytes = ReadText(file);
    std::vector<TConnectionRec> records;
    for (std::size_t at = 0; at + TConnectionRec::Size <= bytes.size(); at += TConnectionRec::Size)
        records.push_back(TConnectionRec::Decode(reinterpret_cast<const std::uint8_t*>(bytes.data() + at)));
    return records;
}

double SecondsOf(TDateTime duration) {
    return duration * SecsPerDay;
}

// Seventeen significant digits tell any two different doubles apart, so a rounding difference is
// visible in the failure text.
std::string Describe(const std::vector<TConnectionRec>& records) {
    std::ostringstream out;
    out.precision(17);
    for (const TConnectionRec& r : records)
        out << "  Date " << r.Date << " StartTime " << SecondsOf(r.StartTime) << " s EndTime " << SecondsOf(r.EndTime)
            << " s Duration " << SecondsOf(r.Duration) << " s Cost " << r.Cost << "\n";
    return out.str();
}

// ---- Driver

Driver::Started Driver::Start(const fs::path& folder) {
    int toDriver[2];
    int fromDriver[2];
    // Close-on-exec keeps the original pipe ends out of the driver's programs. The copies that
    // dup2 makes on descriptors 0 and 1 do not carry the flag and survive the exec.
    if (pipe2(toDriver, O_CLOEXEC) != 0 || pipe2(fromDriver, O_CLOEXEC) != 0)
        return {"", std::string("pipe: ") + std::strerror(errno)};
    // Both strings are built before the fork, so the child need not allocate memory for them.
    const std::string errors = (folder / "driver.err").string();
    const std::string where = folder.string();
    // Output still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    Pid = fork();
    if (Pid < 0)
        return {"", std::string("fork: ") + std::strerror(errno)};
    if (Pid == 0) {
        setpgid(0, 0);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(toDriver[0], 0);
        dup2(fromDriver[1], 1);
        if (err >= 0)
            dup2(err, 2);
        // The -r option maps the user to root inside a new user namespace, and -n adds a private
        // network namespace, so links can be made without real root rights. The call returns just
        // when it fails.
        execlp("unshare", "unshare", "-rn", "bash", DRIVER_PATH, where.c_str(), TUNHOLD_PATH,
               static_cast<char*>(nullptr));
        // The text must begin with "unshare": the parent looks for that word in driver.err to tell
        // a machine that cannot run the tests from a broken driver.
        std::fprintf(stderr, "unshare: cannot run it: %s\n", std::strerror(errno));
        // Leaves without running the exit handlers copied from the test process.
        _exit(127);
    }
    setpgid(Pid, Pid); // also here, so that End finds the group whichever runs first
    // The parent gives up the child's ends. If it kept the write end of the answer pipe, ReadLine
    // would not see end of file after the driver died and would wait out its whole timeout.
    close(toDriver[0]);
    close(fromDriver[1]);
    In = toDriver[1];
    Out = fromDriver[0];

    const std::string first = ReadLine(30s);
    if (first == "ready")
        return {};
    if (first.rfind("skip: ", 0) == 0)
        return {first.substr(6), ""};
    // The driver is ended first, so that driver.err is complete when it is read.
    End();
    const std::string why = ReadText(errors);
    // The driver never ran: `unshare -rn` itself was refused or is missing.
    if (first.empty() && why.rfind("unshare", 0) == 0)
        return {"this machine allows no private network namespace: " + why, ""};
    return {"", "the driver did not start (first line \"" + first + "\"): " + why};
}

std::string Driver::Ask(const std::string& command, Clock::duration timeout) {
    const std::string line = command + "\n";
    // A dead driver makes the write fail, because SetUp ignores SIGPIPE. The empty answer fails
    // the callers' checks for "ok".
    if (In < 0 || write(In, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return "";
    return ReadLine(timeout);
}

// The driver alone gets SIGTERM and up to 20 seconds to clean up; then its whole group is killed.
// A second call, such as the destructor's after TearDown, returns at once because Pid is -1. That
// guard matters: kill with -1 would signal every process the user may signal.
void Driver::End() {
    if (Pid <= 0)
        return;
    int status = 0;
    bool reaped = false;
    kill(Pid, SIGTERM);
    const auto deadline = Clock::now() + 20s;
    // The comparison binds tighter than the assignment, so reaped becomes true once waitpid
    // returns Pid; while the driver runs it returns 0.
    while (!(reaped = waitpid(Pid, &status, WNOHANG) == Pid) && Clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    kill(-Pid, SIGKILL); // whatever outlived the driver
    if (!reaped)
        while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
        }
    Pid = -1;
    for (int* fd : {&In, &Out})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

// One read may bring half a line or several lines. Whatever follows the first newline stays in
// Buffer for the next call: "ok a\nok b" returns "ok a" and keeps "ok b". The deadline is fixed at
// entry, so output arriving in pieces does not extend the wait.
std::string Driver::ReadLine(Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::size_t end = Buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = Buffer.substr(0, end);
            Buffer.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (Out < 0 || left.count() <= 0)
            return "";
        pollfd p{Out, POLLIN, 0};
        const int rc = poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return "";
        char chunk[512];
        const ssize_t n = read(Out, chunk, sizeof chunk);
        // End of file or a read error: no further line can be expected.
        if (n <= 0)
            return "";
        Buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// ---- Screen

namespace {
// The bytes go through unsigned char because a plain char may be signed, and 0xFF would then
// spread ones over the higher bits. The caller makes sure that four bytes are there.
std::uint32_t Big32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// The channel that a mask selects, scaled to eight bits.
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask) {
    // Without this check the loop below would find no set bit to stop at.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    // The largest value the channel can hold. For mask 0xF800 the shift is 11 and max is 31, so a
    // full channel gives 31 * 255 / 31 = 255; an eight-bit channel keeps its value.
    const std::uint32_t max = mask >> shift;
    return ((pixel & mask) >> shift) * 255 / max;
}
} // namespace

Screen Screen::FromXwd(const std::string& b, std::string& error) {
    constexpr std::size_t HeaderFields = 25;
    // Twenty-five fields of four bytes, so 100 bytes must be present before any field is read.
    if (b.size() < HeaderFields * 4) {
        error = "the capture is shorter than its header";
        return {};
    }
    std::uint32_t f[HeaderFields];
    for (std::size_t i = 0; i < HeaderFields; ++i)
        f[i] = Big32(b, i * 4);
    const std::uint32_t headerSize = f[0], format = f[2], width = f[4], height = f[5], byteOrder = f[7];
    const std::uint32_t bitsPerPixel = f[11], bytesPerLine = f[12], redMask = f[14], greenMask = f[15],
                        blueMask = f[16], colors = f[19];
    if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32)) {
        error = "the capture is not a 24- or 32-bit ZPixmap";
        return {};
    }
    // The header size includes the window name after the fixed fields, and 12 bytes for each
    // colour entry follow. With a header of 107 bytes and 256 colours the pixels start at 107 +
    // 3072 = 3179.
    const std::size_t pixels = headerSize + static_cast<std::size_t>(colors) * 12;
    if (b.size() < pixels + static_cast<std::size_t>(bytesPerLine) * height) {
        error = "the capture is shorter than its pixels";
        return {};
    }
    Screen s;
    s.Width = static_cast<int>(width);
    s.Height = static_cast<int>(height);
    s.Pixels.resize(static_cast<std::size_t>(width) * height);
    const std::size_t step = bitsPerPixel / 8;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows are bytesPerLine apart, which may exceed width * step because of padding: three
            // 24-bit pixels take 9 bytes but may occupy 12.
            const std::size_t at = pixels + static_cast<std::size_t>(y) * bytesPerLine + x * step;
            std::uint32_t v = 0;
            for (std::size_t k = 0; k < step; ++k) {
                const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + k]));
                // Byte order 0 puts the least significant byte first, so 56 34 12 in hex gives
                // 0x123456; otherwise the first byte is the highest.
                v |= byteOrder == 0 ? byte << (8 * k) : byte << (8 * (step - 1 - k));
            }
            s.Pixels[static_cast<std::size_t>(y) * width + x] =
                Channel(v, redMask) << 16 | Channel(v, greenMask) << 8 | Channel(v, blueMask);
        }
    return s;
}

// ---- The fixture

namespace {
// 40 per hour is 1/90 per second: most durations need rounding, and none ends in exactly half a cent.
constexpr double HourPrice = 40.0;
} // namespace

void E2eTest::SetUp() {
    std::signal(SIGPIPE, SIG_IGN); // a driver that died must not end the test with it
    std::string pattern = (fs::temp_directory_path() / "dialmera-e2e-XXXXXX").string();
    // mkdtemp replaces the six X characters inside pattern itself, so Folder is set after it
    // succeeds and stays empty otherwise.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    Folder = pattern;
    Data = Folder;

    fs::copy_file(DIALMERA_PATH, Folder / "dialmera");
    fs::copy_file(RASAPI32_PATH, Folder / "librasapi32.so");
    WriteSettings(DefaultSettings());
    // Mode 0700, since a runtime directory must be open to its owner alone.
    ASSERT_EQ(mkdir((Folder / "runtime").c_str(), 0700), 0) << std::strerror(errno);
    fs::create_directory(Folder / "config");
    SetProgramEnvironment({});

    const Driver::Started started = Links.Start(Folder);
    if (!started.Skip.empty())
        GTEST_SKIP() << started.Skip;
    ASSERT_EQ(started.Error, "");
}

void E2eTest::TearDown() {
    // Ending the driver comes first, so nothing it started is still writing to the logs or to the
    // folder about to be removed.
    Links.End();
    if (HasFailure()) {
        for (const char* name : {"program.err", "tmp/x/xvfb.log", "driver.err", "link.err", "xdotool.err", "bus.err",
                                 "server.err", "wm.err"})
            std::cerr << "--- " << name << ":\n" << ReadText(Folder / name) << "\n";
        std::cerr << "--- Data.data:\n"
                  << Describe(Journal()) << "--- Process:\n"
                  << Describe(ReadRecords(Data / "Process"));
    }
    // The overload with an error code does not throw, so a leftover file cannot fail a test that
    // passed.
    std::error_code ignored;
    if (!Folder.empty())
        fs::remove_all(Folder, ignored);
}

TOptionRec E2eTest::DefaultSettings() {
    TOptionRec settings;
    settings.SaveInterval = 1;
    settings.DayPrice = settings.EveningPrice = settings.NightPrice = HourPrice;
    settings.SaturdayPrice = settings.SundayPrice = HourPrice;
    return settings;
}

void E2eTest::WriteSettings(const TOptionRec& settings) {
    const QByteArray bytes = settings.Encode();
    WriteBytes(Data / "Option.opt", bytes.toStdString());
}

// The file is written anew on each call, so lines given to an earlier call are gone unless they
// are passed again.
void E2eTest::SetProgramEnvironment(const std::vector<std::string>& extra) {
    std::ofstream env(Folder / "program.env");
    env << "QT_QPA_PLATFORM=xcb\n"
        << "XDG_RUNTIME_DIR=" << (Folder / "runtime").string() << "\n"
        << "XDG_CONFIG_HOME=" << (Folder / "config").string() << "\n";
    bool asan = false;
    for (const std::string& line : extra) {
        env << line << "\n";
        asan = asan || line.rfind("ASAN_OPTIONS=", 0) == 0;
    }
    // Qt's and X11's libraries do not free everything at exit.
    if (!asan)
        env << "ASAN_OPTIONS=detect_leaks=0\n";
}

void E2eTest::MountReadOnly(const std::vector<std::string>& names) {
    // Each call replaces the list; an empty set of names leaves it empty.
    std::ofstream list(Folder / "readonly.list");
    for (const std::string& name : names)
        list << (Folder / name).string() << "\n";
}

void E2eTest::StartProgram() {
    const std::string answer = Links.Ask(StartCommand);
    ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Data / "Data.data"); }, 30s))
        << "the program did not create its journal";
}

// A process gets its environment when it starts, so call this before StartProgram. It rewrites
// program.env and drops extra lines set earlier.
void E2eTest::StartBus() {
    const std::string answer = Links.Ask(std::string("bus ") + TEST_BUS_CONFIG + " " + NOTIFICATION_SERVER_PATH + " " +
                                         (Folder / "notices.log").string());
    ASSERT_EQ(answer.rfind("ok unix:path=", 0), 0u) << answer;
    SetProgramEnvironment({"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (Folder / "bus").string()});
}

// The log holds one JSON object a line. Missing texts become empty strings and a missing urgency
// -1, which keeps it apart from a real urgency of 0.
std::vector<Notice> E2eTest::Notices() const {
    std::vector<Notice> notices;
    const QByteArray log = QByteArray::fromStdString(ReadText(Folder / "notices.log"));
    for (const QByteArray& line : log.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        notices.push_back({o.value("app").toString().toStdString(), o.value("summary").toString().toStdString(),
                           o.value("body").toString().toStdString(), o.value("entry").toString().toStdString(),
                           o.value("urgency").toInt(-1)});
    }
    return notices;
}

void E2eTest::StopProgram(int signal) {
    const std::string answer = Links.Ask("stop " + std::to_string(signal));
    // A shell reports death by a signal as 128 plus its number, so SIGTERM (15) must give 143. A
    // program that exited by itself gives a different answer.
    ASSERT_EQ(answer, "ok stopped " + std::to_string(128 + signal));
}

// An empty result means that the window manager runs; otherwise the test can skip with the
// returned reason.
std::string E2eTest::StartWindowManager() {
    const std::string answer = Links.Ask("wm");
    if (answer.rfind("skip: ", 0) == 0)
        return answer.substr(6);
    EXPECT_EQ(answer.rfind("ok ", 0), 0u) << answer;
    return {};
}

std::string E2eTest::X(const std::string& args) {
    const std::string answer = Links.Ask("x " + args);
    EXPECT_EQ(answer.rfind("ok", 0), 0u) << "xdotool " << args << ": " << answer;
    // Drops "ok " and keeps the rest; a bare "ok" gives an empty string.
    return answer.size() > 3 ? answer.substr(3) : std::string();
}

XWindow E2eTest::FindWindow(const std::string& title, Clock::duration timeout) {
    // A width of 0 turns the size check off.
    return FindWindow(title, 0, 0, timeout);
}

XWindow E2eTest::FindWindow(const std::string& title, int width, int height, Clock::duration timeout) {
    // False when either part is missing from the answer, for instance because the window closed
    // after the search listed it.
    const auto geometryOf = [&](const std::string& id, XWindow& w) {
        // "Window N Position: X,Y (screen: 0) Geometry: WxH"
        const std::string answer = Links.Ask("x getwindowgeometry " + id);
        const std::size_t pos = answer.find("Position: ");
        const std::size_t size = answer.find("Geometry: ");
        w.Id = id;
        return pos != std::string::npos && size != std::string::npos &&
               std::sscanf(answer.c_str() + pos, "Position: %d,%d", &w.X, &w.Y) == 2 &&
               std::sscanf(answer.c_str() + size, "Geometry: %dx%d", &w.Width, &w.Height) == 2;
    };
    XWindow found;
    const bool ok = WaitUntil(
        [&] {
            // xdotool takes the name as a regular expression; without the anchors, longer titles
            // that contain this one would match too.
            const std::string answer = Links.Ask("x search --onlyvisible --name ^" + title + "$");
            if (answer.rfind("ok ", 0) != 0)
                return false;
            std::istringstream ids(answer.substr(3));
            for (std::string id; ids >> id;) {
                XWindow w;
                if (geometryOf(id, w) && (width == 0 || (w.Width == width && w.Height == height))) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeout);
    // The test is marked as failed but goes on, with a window whose Id is empty and whose position
    // and size are 0.
    if (!ok)
        ADD_FAILURE() << "no visible window titled \"" << title << "\"";
    return found;
}

// The point is relative to the window: (24, 25) in a window at (100, 50) is (124, 75) on the
// screen. The move comes first because the button acts where the pointer is.
void E2eTest::Press(const XWindow& w, int x, int y, int button) {
    X("mousemove " + std::to_string(w.X + x) + " " + std::to_string(w.Y + y));
    X("mousedown " + std::to_string(button));
}

// The pointer moves while the button is still down, so Press at one point and Release at another
// make a drag.
void E2eTest::Release(const XWindow& w, int x, int y, int button) {
    X("mousemove " + std::to_string(w.X + x) + " " + std::to_string(w.Y + y));
    X("mouseup " + std::to_string(button));
}

void E2eTest::Click(const XWindow& w, int x, int y, int button) {
    Press(w, x, y, button);
    Release(w, x, y, button);
}

void E2eTest::Key(const std::string& keysym) {
    X("key " + keysym);
}

void E2eTest::PointAt(const XWindow& w) {
    X("mousemove " + std::to_string(w.X + w.Width / 2) + " " + std::to_string(w.Y + w.Height / 2));
}

bool E2eTest::Shown(const std::string& title) {
    return Links.Ask("x search --onlyvisible --name ^" + title + "$").rfind("ok ", 0) == 0;
}

// Reads the low byte of SaveInterval, which is the whole value up to 255.
int E2eTest::SavedInterval() const {
    const std::string bytes = ReadText(Data / "Option.opt");
    return bytes.size() == static_cast<std::size_t>(TOptionRec::Size) ? static_cast<unsigned char>(bytes[28]) : -1;
}

Screen E2eTest::Capture() {
    const fs::path file = Folder / "screen.xwd";
    const std::string answer = Links.Ask("shot " + file.string());
    EXPECT_EQ(answer, "ok shot");
    std::string error;
    Screen s = Screen::FromXwd(ReadText(file), error);
    // On a bad capture the returned Screen is empty, so check its size before reading a pixel with
    // At.
    EXPECT_EQ(error, "");
    return s;
}

} // namespace dialmera::e2e
