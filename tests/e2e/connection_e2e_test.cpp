// End to end: the real program, copied into a temporary folder and run under Xvfb, times a real
// point-to-point link (a TUN device named ppp0 in a private network namespace), prices it and
// journals it. driver.sh runs inside `unshare -rn` and starts and stops the program and the link on
// this test's command; the test watches the files beside the program copy.

#include "Interfase/ConnectionRec.h"
#include "ReadOption/OptionRec.h"
#include "common/DateTime.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dialmera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every tariff the same, so the money does not depend on the weekday or the time of day. 40 per hour
// is 1/90 per second: most durations need rounding, and none ends in exactly half a cent.
constexpr double HourPrice = 40.0;

// Money for whole seconds at HourPrice, rounded to cents.
double ExpectedCost(long long seconds) {
    return std::round(static_cast<double>(seconds) * HourPrice / 36.0) / 100.0;
}

double SecondsOf(TDateTime duration) {
    return duration * SecsPerDay;
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

TDateTime Today() {
    const std::tm tm = LocalNow();
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every whole record of a journal file; none when it does not exist.
std::vector<TConnectionRec> ReadRecords(const fs::path& file) {
    const std::string bytes = ReadText(file);
    std::vector<TConnectionRec> records;
    for (std::size_t at = 0; at + TConnectionRec::Size <= bytes.size(); at += TConnectionRec::Size)
        records.push_back(TConnectionRec::Decode(reinterpret_cast<const std::uint8_t*>(bytes.data() + at)));
    return records;
}

std::string Describe(const std::vector<TConnectionRec>& records) {
    std::ostringstream out;
    out.precision(17);
    for (const TConnectionRec& r : records)
        out << "  Date " << r.Date << " StartTime " << SecondsOf(r.StartTime) << " s EndTime " << SecondsOf(r.EndTime)
            << " s Duration " << SecondsOf(r.Duration) << " s Cost " << r.Cost << "\n";
    return out.str();
}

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

    Started Start(const fs::path& folder) {
        int toDriver[2];
        int fromDriver[2];
        if (pipe2(toDriver, O_CLOEXEC) != 0 || pipe2(fromDriver, O_CLOEXEC) != 0)
            return {"", std::string("pipe: ") + std::strerror(errno)};
        const std::string errors = (folder / "driver.err").string();
        const std::string where = folder.string();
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
            execlp("unshare", "unshare", "-rn", "bash", DRIVER_PATH, where.c_str(), TUNHOLD_PATH,
                   static_cast<char*>(nullptr));
            std::fprintf(stderr, "unshare: cannot run it: %s\n", std::strerror(errno));
            _exit(127);
        }
        setpgid(Pid, Pid); // also here, so that End finds the group whichever runs first
        close(toDriver[0]);
        close(fromDriver[1]);
        In = toDriver[1];
        Out = fromDriver[0];

        const std::string first = ReadLine(30s);
        if (first == "ready")
            return {};
        if (first.rfind("skip: ", 0) == 0)
            return {first.substr(6), ""};
        End();
        const std::string why = ReadText(errors);
        // The driver never ran: `unshare -rn` itself was refused or is missing.
        if (first.empty() && why.rfind("unshare", 0) == 0)
            return {"this machine allows no private network namespace: " + why, ""};
        return {"", "the driver did not start (first line \"" + first + "\"): " + why};
    }

    // Sends one command and returns its answer, or "" when none came in time.
    std::string Ask(const std::string& command, Clock::duration timeout = 40s) {
        const std::string line = command + "\n";
        if (In < 0 || write(In, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "";
        return ReadLine(timeout);
    }

    // Lets the driver end what it started, then ends its whole process group in any case.
    void End() {
        if (Pid <= 0)
            return;
        int status = 0;
        bool reaped = false;
        kill(Pid, SIGTERM);
        const auto deadline = Clock::now() + 20s;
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

private:
    std::string ReadLine(Clock::duration timeout) {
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
            if (n <= 0)
                return "";
            Buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t Pid = -1;
    int In = -1;
    int Out = -1;
    std::string Buffer;
};

class ConnectionE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN); // a driver that died must not end the test with it
        std::string pattern = (fs::temp_directory_path() / "dialmera-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        Folder = pattern;

        fs::copy_file(DIALMERA_PATH, Folder / "dialmera");
        fs::copy_file(RASAPI32_PATH, Folder / "librasapi32.so");
        WriteSettings();
        ASSERT_EQ(mkdir((Folder / "runtime").c_str(), 0700), 0) << std::strerror(errno);
        fs::create_directory(Folder / "config");
        SetProgramEnvironment({});

        const Driver::Started started = Links.Start(Folder);
        if (!started.Skip.empty())
            GTEST_SKIP() << started.Skip;
        ASSERT_EQ(started.Error, "");
    }

    void TearDown() override {
        Links.End();
        if (HasFailure()) {
            for (const char* name : {"program.err", "xvfb.err", "driver.err", "link.err"})
                std::cerr << "--- " << name << ":\n" << ReadText(Folder / name) << "\n";
            std::cerr << "--- Data.data:\n"
                      << Describe(Journal()) << "--- Process:\n"
                      << Describe(ReadRecords(Folder / "Process"));
        }
        std::error_code ignored;
        if (!Folder.empty())
            fs::remove_all(Folder, ignored);
    }

    // Defaults, a checkpoint every second, and one price for every tariff.
    void WriteSettings() {
        TOptionRec settings;
        settings.SaveInterval = 1;
        settings.DayPrice = settings.EveningPrice = settings.NightPrice = HourPrice;
        settings.SaturdayPrice = settings.SundayPrice = HourPrice;
        const QByteArray bytes = settings.Encode();
        std::ofstream(Folder / "Option.opt", std::ios::binary).write(bytes.constData(), bytes.size());
    }

    // The environment the program gets besides the driver's own: KEY=VALUE lines.
    void SetProgramEnvironment(const std::vector<std::string>& extra) {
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

    // Starts the program and waits until its first rebuild of the day view has opened the journal.
    void StartProgram() {
        const std::string answer = Links.Ask("start");
        ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(Folder / "Data.data"); }, 30s))
            << "the program did not create its journal";
    }

    // The program must still be running, and end by the signal (not by a crash or a sanitizer's report).
    void StopProgram(int signal) {
        const std::string answer = Links.Ask("stop " + std::to_string(signal));
        ASSERT_EQ(answer, "ok stopped " + std::to_string(128 + signal));
    }

    std::vector<TConnectionRec> Journal() const { return ReadRecords(Folder / "Data.data"); }
    bool HasCheckpoint() const { return fs::exists(Folder / "Process"); }

    // The journal holds `count` records and no checkpoint waits for its commit.
    bool Committed(std::size_t count) const { return !HasCheckpoint() && Journal().size() == count; }

    // What every committed record must satisfy: whole seconds, at least one, priced and rounded.
    static void ExpectPricedWholeSeconds(const TConnectionRec& record) {
        const double seconds = SecondsOf(record.Duration);
        const long long whole = std::llround(seconds);
        EXPECT_NEAR(seconds, static_cast<double>(whole), 1e-6) << "not a whole number of seconds";
        EXPECT_GE(whole, 1);
        EXPECT_DOUBLE_EQ(record.Cost, ExpectedCost(whole)) << "for " << whole << " s";
    }

    fs::path Folder;
    Driver Links;
};

TEST_F(ConnectionE2eTest, LinkUpForFiveSecondsIsJournaledOnceWithItsPriceWhenItGoesDown) {
    const TDateTime dayBefore = Today();
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_EQ(Links.Ask("up 5"), "ok up");

    ASSERT_TRUE(WaitUntil([&] { return Committed(1); }, 25s)) << "the connection was not committed";
    EXPECT_EQ(Links.Ask("down"), "ok down 0");
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
    const TDateTime dayAfter = Today();

    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 1u) << Describe(journal);
    EXPECT_EQ(fs::file_size(Folder / "Data.data"), TConnectionRec::Size);
    const TConnectionRec& record = journal[0];
    EXPECT_TRUE(record.Date == dayBefore || record.Date == dayAfter) << Describe(journal);
    const double seconds = SecondsOf(record.Duration);
    EXPECT_GE(seconds, 3.0 - 1e-6);
    EXPECT_LE(seconds, 6.0 + 1e-6);
    ExpectPricedWholeSeconds(record);
    EXPECT_LE(record.StartTime, record.EndTime);
    EXPECT_FALSE(HasCheckpoint());
}

TEST_F(ConnectionE2eTest, CheckpointOfKilledProgramIsCommittedExactlyOnceAtNextStart) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_EQ(Links.Ask("up 60"), "ok up");
    ASSERT_TRUE(WaitUntil([&] { return ReadRecords(Folder / "Process").size() == 1; }, 20s))
        << "no checkpoint while the link was up";
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGKILL));
    const std::vector<TConnectionRec> checkpoint = ReadRecords(Folder / "Process");
    ASSERT_EQ(checkpoint.size(), 1u);
    EXPECT_EQ(fs::file_size(Folder / "Process"), TConnectionRec::Size);
    EXPECT_TRUE(Journal().empty()) << "committed while the link was still up";
    ASSERT_EQ(Links.Ask("down"), "ok down 0");

    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitUntil([&] { return Committed(1); }, 20s)) << "the checkpoint was not committed at start";
    // A few more ticks with no link, in which nothing may be committed again.
    std::this_thread::sleep_for(1500ms);
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));

    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 1u) << Describe(journal);
    EXPECT_EQ(journal[0], checkpoint[0]) << Describe(journal) << "checkpoint:\n" << Describe(checkpoint);
    ExpectPricedWholeSeconds(journal[0]);
    EXPECT_FALSE(HasCheckpoint());
}

TEST_F(ConnectionE2eTest, ConnectionAcrossMidnightIsJournaledAsOneRecordPerDate) {
    if (std::string(LIBFAKETIME_PATH).empty() || !fs::exists(LIBFAKETIME_PATH))
        GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
    const std::tm now = LocalNow();
    const TDateTime fakedDay = EncodeDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    char lastSeconds[40];
    std::strftime(lastSeconds, sizeof lastSeconds, "@%Y-%m-%d 23:59:57", &now);
    // libfaketime reads the clock setting from this file, again at most a second after it changes:
    // the program starts on the real clock, and the test sets it to 23:59:57 once the program times the
    // link, so that midnight comes three seconds later however long the start took.
    const fs::path clockFile = Folder / "faketime";
    std::ofstream(clockFile) << "+0\n";
    SetProgramEnvironment({
        std::string("LD_PRELOAD=") + LIBFAKETIME_PATH,
        "FAKETIME_TIMESTAMP_FILE=" + clockFile.string(),
        "FAKETIME_CACHE_DURATION=1",
        // Qt's timers keep the real pace; only the wall clock is set.
        "FAKETIME_DONT_FAKE_MONOTONIC=1",
        // An address-sanitized program refuses a library preloaded before its runtime otherwise.
        "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0",
    });

    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_EQ(Links.Ask("up 60"), "ok up");
    ASSERT_TRUE(WaitUntil([&] { return HasCheckpoint(); }, 20s)) << "no checkpoint while the link was up";
    EXPECT_TRUE(Journal().empty());
    std::ofstream(Folder / "faketime.new") << lastSeconds << "\n";
    fs::rename(Folder / "faketime.new", clockFile); // never read half written

    ASSERT_TRUE(WaitUntil([&] { return Journal().size() == 1; }, 20s)) << "the old day was not committed at midnight";
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<TConnectionRec> running = ReadRecords(Folder / "Process");
            return running.size() == 1 && running[0].Date == fakedDay + 1 &&
                   SecondsOf(running[0].Duration) >= 3.0 - 1e-6;
        },
        20s))
        << "the new day's record did not reach 3 seconds";
    ASSERT_EQ(Links.Ask("down"), "ok down 0");
    ASSERT_TRUE(WaitUntil([&] { return Committed(2); }, 20s)) << "the new day's record was not committed";
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));

    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 2u) << Describe(journal);
    const TConnectionRec& before = journal[0];
    const TConnectionRec& after = journal[1];
    EXPECT_EQ(before.Date, fakedDay) << Describe(journal);
    EXPECT_EQ(after.Date, fakedDay + 1) << Describe(journal);
    // The old day's record holds the seconds up to midnight: at least its first checkpoint's and the
    // three from 23:59:57 on, give or take a tick.
    EXPECT_GE(SecondsOf(before.Duration), 3.0 - 1e-6) << Describe(journal);
    EXPECT_LT(after.StartTime, EncodeTime(0, 0, 10)) << Describe(journal);
    EXPECT_GE(SecondsOf(after.Duration), 3.0 - 1e-6) << Describe(journal);
    EXPECT_LE(after.StartTime, after.EndTime) << Describe(journal);
    ExpectPricedWholeSeconds(before);
    ExpectPricedWholeSeconds(after);
    EXPECT_FALSE(HasCheckpoint());
}

} // namespace
} // namespace dialmera
