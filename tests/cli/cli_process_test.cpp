// The built program started with arguments, as a user starts it from a shell: copied with its library
// into a folder of its own, run from another working folder, with no display and the C locale.

#include "ProcLocks.h"
#include "TestFiles.h"
#include "core/Interfase/ConnectionRec.h"
#include "core/common/DateTime.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace dialmera;

namespace {

using test::Bytes;
using test::ReadText;
using test::WriteBytes;

// The end is worked out from the start and the duration, so the three fields agree. Seconds may go
// past 59: with hour 8 and 600 seconds the duration is ten minutes and the end 08:10:00, which is
// what Csv expects.
TConnectionRec Rec(TDateTime date, int hour, int seconds, double cost) {
    const TDateTime start = EncodeTime(hour, 0, 0);
    const TDateTime duration = EncodeTime(0, 0, seconds);
    return {date, start, start + duration, duration, cost};
}

// Every name in the folder with its bytes: what a run must leave as it found it.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    // Keyed by name, so two snapshots compare equal whatever order the directory iterator returns.
    // The walk does not go into subfolders: anything that is not a regular file gets the same
    // marker, and a change inside it does not show.
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] = entry.is_regular_file() ? ReadText(entry.path()) : "<folder>";
    return contents;
}

// Gives each test a fresh folder with three parts: the program with its library, the runtime
// folder that takes the session lock, and the work folder that is both the current directory and
// HOME. Tests put data files beside the copied program, call Run (or Start when the process is not
// expected to end by itself), then compare the output and the folders with what they were before.
class CliProcessTest : public ::testing::Test {
protected:
    // The result of one finished run. Status stays -1 until Run fills it; after that it is the
    // exit code, or 128 plus the signal number.
    struct TRun {
        int Status = -1;
        std::string Out;
        std::string Err;
    };

    void SetUp() override {
        // Under /tmp when another user is to run the program: it must reach the folder.
        std::string pattern =
            (RunsAsOtherUser() ? fs::path("/tmp") : fs::temp_directory_path()) / "dialmera-cli-XXXXXX";
        // mkdtemp replaces the X's inside pattern itself, so Root may be taken from it only after
        // this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        Root = pattern;
        Program = Root / "program";
        Runtime = Root / "runtime";
        Work = Root / "work";
        for (const fs::path& p : {Program, Runtime, Work})
            fs::create_directory(p);
        // The tests change modes and files in the program's folder, so they work on a copy and
        // leave the build's own output alone.
        fs::copy_file(DIALMERA_PATH, Program / "dialmera");
        fs::copy_file(RASAPI32_PATH, Program / "librasapi32.so");
        // mkdtemp makes the folder for its owner alone. The execute bit lets the other user pass
        // through to the program without being able to list or write Root.
        fs::permissions(Root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }

    void TearDown() override {
        // Last is filled by Run, so a test that uses Start directly prints empty sections here and
        // has to show the output itself.
        if (HasFailure())
            std::cerr << "--- stdout:\n" << Last.Out << "--- stderr:\n" << Last.Err;
        std::error_code ignored;
        // Some tests take the write right away from this folder, and without it an ordinary user
        // could not delete the entries inside. Hence the mode is restored before remove_all. The
        // error_code overloads keep a failed cleanup from throwing.
        fs::permissions(Program, fs::perms::owner_all, ignored);
        fs::remove_all(Root, ignored);
    }

    // Root cannot be kept from writing a file by its mode bits: then the program runs as "nobody".
    static bool RunsAsOtherUser() { return ::geteuid() == 0; }

    // Starts the program with these arguments from the work folder, its output in Root/stdout and
    // Root/stderr; the extra environment comes on top of the fixed one.
    pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                bool otherUser = false) {
        // argv and envp below hold bare pointers into exe, args and env, so these strings must
        // stay alive and unchanged until the fork.
        const std::string exe = (Program / "dialmera").string();
        // This list replaces the environment of the test process, so a DISPLAY or XDG_DATA_HOME
        // set on the developer's machine does not reach the program. Leak detection is off because
        // its report would go to standard error and change the exit status.
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=" + Work.string(),
                                        "XDG_RUNTIME_DIR=" + Runtime.string(), "ASAN_OPTIONS=detect_leaks=0"};
        // Added before the pointers are collected, since growing the vector later could move the
        // strings. Pass new names here: a name from the fixed list would stand twice.
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execve takes no count; the null pointer ends the list, here and in envp.
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        const fs::path outPath = Root / "stdout", errPath = Root / "stderr";
        // The parent opens the files, so the program can write to them even after it changes to a
        // user with no rights in Root. O_CLOEXEC closes these descriptors at execve, while the
        // copies dup2 makes as 0, 1 and 2 stay open.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // An ASSERT would not compile here, because it returns without a value and this function
        // returns a pid.
        EXPECT_TRUE(out >= 0 && err >= 0 && in >= 0);
        const pid_t pid = ::fork();
        // The child leaves by _exit if a step fails, so the test runner's buffers are not flushed
        // twice and its exit handlers do not run. The codes tell the steps apart: 126 for the
        // working folder, 125 for the change of user, 127 for execve.
        if (pid == 0) {
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            // Relative paths in the arguments, such as "month.png", resolve against the work
            // folder because of this.
            if (::chdir(Work.c_str()) != 0)
                ::_exit(126);
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups.
            if (otherUser && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(125);
            ::execve(exe.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(in);
        ::close(out);
        ::close(err);
        // The caller owns the child and must wait for it, as Run does; otherwise it stays as a
        // zombie.
        return pid;
    }

    // Runs the program with these arguments from the work folder; waits for it to end.
    TRun Run(const std::vector<std::string>& args, bool otherUser = false,
             const std::vector<std::string>& extraEnv = {}) {
        // Start takes the environment before the user flag, the reverse of Run's order.
        const pid_t pid = Start(args, extraEnv, otherUser);
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        TRun run;
        // A death by signal cannot pass for an expected status: an abort, signal 6, gives 134,
        // while the tests here expect 0, 1 or 2.
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const fs::path outPath = Root / "stdout", errPath = Root / "stderr";
        // Read after the wait, when the program has written all it will.
        run.Out = ReadText(outPath);
        run.Err = ReadText(errPath);
        fs::remove(outPath);
        fs::remove(errPath);
        // Kept for TearDown, which prints it if the test has failed.
        Last = run;
        return run;
    }

    fs::path Root, Program, Runtime, Work;
    TRun Last;
    // Must be declared before Journal, whose initializer uses it: members are initialized in the
    // order of declaration.
    const TDateTime Day = EncodeDate(2026, 12, 15);
    // The sum 0.1 + 0.2 is not exactly 0.3 as a double, so Csv expects 0.30000000000000004: the
    // export has to write enough digits to give the same number back. Together the records last
    // 600 + 61 = 661 seconds, or 0:11:01, and cost about 1.8, the totals the report tests look
    // for.
    const std::vector<TConnectionRec> Journal = {Rec(Day - 1, 8, 600, 1.5), Rec(Day, 9, 61, 0.1 + 0.2)};
    // No "Traffic.data" beside the journal: traffic not known.
    const std::string Csv = "date,start,end,duration,cost,received,sent\r\n"
                            "2026-12-14,08:00:00,08:10:00,600,1.5,,\r\n"
                            "2026-12-15,09:00:00,09:01:01,61,0.30000000000000004,,\r\n";
};

} // namespace

TEST_F(CliProcessTest, RunsWhileAnotherProcessHoldsTheInstanceLock) {
    WriteBytes(Program / "Data.data", Bytes(Journal));
    // Both locks of a running tray program: the session's and the data folder's.
    const fs::path lock = Runtime / "MYPROGRAM_CHECKEXIST";
    // A flock belongs to the open file, and a forked child shares it. O_CLOEXEC drops the child's
    // share at execve, so the program meets the lock as a stranger would, held by the test
    // process.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // LOCK_NB makes the test fail at once if the lock is already taken, where a plain LOCK_EX
    // would wait.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const fs::path dataLock = Program / ".dialmera.lock";
    const int dataFd = ::open(dataLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(dataFd, 0);
    ASSERT_EQ(::flock(dataFd, LOCK_EX | LOCK_NB), 0);

    const TRun csv = Run({"--export", "csv"});
    EXPECT_EQ(csv.Status, 0);
    EXPECT_EQ(csv.Out, Csv);
    EXPECT_EQ(csv.Err, "");
    const TRun report = Run({"--report", "12.2026"});
    EXPECT_EQ(report.Status, 0);
    // The report rounds and uses a decimal comma, 1,8, where the CSV keeps all the digits and a
    // point.
    EXPECT_NE(report.Out.find("Общее время за месяц:   0:11:01\nРасходы за месяц: 1,8 единиц\n"), std::string::npos);
    EXPECT_EQ(report.Err, "");
    ::close(dataFd);
    ::close(fd);
}

TEST_F(CliProcessTest, NeverCreatesTheLockOrAnyDataFile) {
    // No journal has been written, so the folder holds just the program and its library.
    const auto before = Contents(Program);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--export", "csv"}, {"--export", "json"}, {"--report"}}) {
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Err, "");
    }
    // An absent journal counts as an empty one: the CSV still has its header line and the JSON is
    // an empty array, both with status 0.
    EXPECT_EQ(Run({"--export", "csv"}).Out, "date,start,end,duration,cost,received,sent\r\n");
    EXPECT_EQ(Run({"--export", "json"}).Out, "[]\n");
    EXPECT_TRUE(fs::is_empty(Runtime));
    EXPECT_TRUE(fs::is_empty(Work));
    EXPECT_EQ(Contents(Program), before);
}

TEST_F(CliProcessTest, ChartIsDrawnWithoutADisplayAndTouchesNoDataFile) {
    WriteBytes(Program / "Data.data", Bytes(Journal));
    const auto before = Contents(Program);
    // No display at all, and one that names a display that is not there: the chart never looks for one.
    for (const std::vector<std::string>& env :
         {std::vector<std::string>{},
          std::vector<std::string>{"DISPLAY=:97", "WAYLAND_DISPLAY=nowhere", "QT_QPA_PLATFORM=xcb"}}) {
        // Without this the second round could pass on the picture left by the first.
        fs::remove(Work / "month.png");
        const TRun run = Run({"--chart", "12.2026", "--output", "month.png"}, false, env);
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "");
        const std::string png = ReadText(Work / "month.png");
        // Stops the test before be32 reads up to index 23 of a file that is too short.
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        // IHDR: width and height, big-endian, at 16 and 20.
        const auto be32 = [&](std::size_t at) {
            // The cast to uint8_t comes first because char may be signed. The width 1000 is stored
            // as 00 00 03 E8, and a sign-extended E8 would spoil the upper bits; done this way it
            // is 3 * 256 + 232 = 1000.
            return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
                   (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
        };
        EXPECT_EQ(be32(16), 1000u);
        EXPECT_EQ(be32(20), 600u);
    }
    const TRun svg = Run({"--chart", "--output", "month.svg"});
    EXPECT_EQ(svg.Status, 0);
    // rfind with position 0 tests the beginning of the text and does not search the rest.
    EXPECT_EQ(ReadText(Work / "month.svg").rfind("<?xml", 0), 0u);
    EXPECT_EQ(Contents(Program), before);
    EXPECT_TRUE(fs::is_empty(Runtime));
}

TEST_F(CliProcessTest, ReadOnlyJournalStillExportsAndReports) {
    WriteBytes(Program / "Data.data", Bytes(Journal));
    // A connection still under way, kept apart from the journal: the CSV below must come out
    // without it, while the report must mention it.
    WriteBytes(Program / "Process", Bytes({Rec(Day, 14, 30, 0.07)}));
    fs::permissions(Program / "Data.data", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(Program / "Process", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Nor can the program's folder be written.
    fs::permissions(Program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const auto before = Contents(Program);

    const bool other = RunsAsOtherUser();
    // Both bounds are inclusive: the records lie on exactly these two days and both must appear.
    const TRun csv = Run({"--export", "csv", "--from", "14.12.2026", "--to", "15.12.2026"}, other);
    EXPECT_EQ(csv.Status, 0);
    EXPECT_EQ(csv.Out, Csv);
    EXPECT_EQ(csv.Err, "");
    const TRun json = Run({"--export", "json"}, other);
    EXPECT_EQ(json.Status, 0);
    // A list with records opens with a line break after the bracket; an empty one is "[]" on one
    // line.
    EXPECT_EQ(json.Out.substr(0, 2), "[\n");
    const TRun report = Run({"--report", "12.2026"}, other);
    EXPECT_EQ(report.Status, 0);
    EXPECT_NE(report.Out.find("Идёт подключение"), std::string::npos);
    EXPECT_EQ(Contents(Program), before);
}

TEST_F(CliProcessTest, PendingCheckpointIsReportedAsRunningAndLeftAsItIs) {
    WriteBytes(Program / "Data.data", Bytes(Journal));
    // 3659 seconds from 14:00:00 puts the last mark at 15:00:59, the times the report must show.
    WriteBytes(Program / "Process", Bytes({Rec(Day, 14, 3600 + 59, 2.25)}));
    const auto before = Contents(Program);

    const TRun report = Run({"--report", "12.2026"});
    EXPECT_EQ(report.Status, 0);
    EXPECT_EQ(report.Err, "");
    EXPECT_NE(report.Out.find("Идёт подключение (последняя отметка из файла «Process»; в журнал ещё не перенесено"),
              std::string::npos);
    EXPECT_NE(report.Out.find("  15.12.2026, начало 14:00:00, последняя отметка 15:00:59, длительность 1:00:59, "
                              "расходы 2,25 единиц\n"),
              std::string::npos);
    // The journal's own totals leave the running connection out: two connections and 661 seconds.
    EXPECT_NE(report.Out.find("Итоги по журналу (как в главном окне):\nПодключений за месяц: 2\n"
                              "Общее время за месяц:   0:11:01\nРасходы за месяц: 1,8 единиц\n"),
              std::string::npos);
    // With the running connection added: 661 + 3659 = 4320 seconds, which is 1:12:00, and 1.8 +
    // 2.25 = 4.05.
    EXPECT_NE(report.Out.find("Итоги с идущим подключением (как в главном окне во время подключения):\n"
                              "Общее время за месяц:   1:12:00\nРасходы за месяц: 4,05 единиц\n"),
              std::string::npos);
    // Exporting does not commit it either.
    EXPECT_EQ(Run({"--export", "csv"}).Out, Csv);
    EXPECT_EQ(Contents(Program), before);
}

TEST_F(CliProcessTest, FifoInPlaceOfTheJournalEndsWithStatusOneAtOnce) {
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. Run waits without a time limit, so a program that simply opened the journal would
    // hang the test.
    ASSERT_EQ(::mkfifo((Program / "Data.data").c_str(), 0600), 0);
    for (const auto& args : std::vector<std::vector<std::string>>{{"--export", "csv"}, {"--report"}}) {
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find("это именованный канал, а не файл"), std::string::npos);
    }
}

struct BadCase {
    const char* name;
    std::vector<std::string> args;
};

// CliProcessTest already derives from testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CliBadArgumentsTest : public CliProcessTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(CliBadArgumentsTest, StatusTwoAMessageOnStandardErrorAndNothingOnStandardOutput) {
    // With a valid journal in place, the refusal can come from the arguments alone and not from
    // missing data.
    WriteBytes(Program / "Data.data", Bytes(Journal));
    const TRun run = Run(GetParam().args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err.rfind("dialmera: ", 0), 0u);
    EXPECT_NE(run.Err.find("\nСправка: dialmera --help\n"), std::string::npos);
}

// The name of each case becomes part of the test's name, so it must be unique and made of letters
// and digits. UnknownBesideQtOptions puts the bad option between valid Qt ones, which must not
// hide it.
INSTANTIATE_TEST_SUITE_P(Arguments, CliBadArgumentsTest,
                         ::testing::Values(BadCase{"Unknown", {"--bogus"}},
                                           BadCase{"UnknownBesideQtOptions", {"-reverse", "--bogus", "-style", "x"}},
                                           BadCase{"MissingFormat", {"--export"}},
                                           BadCase{"ExtraValue", {"--export", "csv", "extra"}},
                                           BadCase{"NoSuchDate", {"--export", "json", "--from", "31.02.2026"}},
                                           BadCase{"MalformedDate", {"--export", "csv", "--to", "2026.12.01"}},
                                           BadCase{"MalformedMonth", {"--report", "13.2026"}},
                                           BadCase{"ReportAndExport", {"--report", "--export", "csv"}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TrayStartCase {
    const char* name;
    std::vector<std::string> args;
};

class CliQtOptionsTest : public CliProcessTest, public ::testing::WithParamInterface<TrayStartCase> {};

// Qt's own options, with one dash or two, their values (whatever they look like) and plain words are
// not the command line's: the tray program starts (on Qt's offscreen platform here) and takes the lock.
TEST_P(CliQtOptionsTest, StartTheTrayProgram) {
    // Start and not Run, because a tray program that works does not end by itself.
    const pid_t pid = Start(GetParam().args, {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_GT(pid, 0);
    const fs::path lock = Runtime / "MYPROGRAM_CHECKEXIST";
    const auto held = [&] { return test::LockHeld(lock); };
    int status = 0;
    bool ended = false;
    // Up to 300 rounds of 100 ms, about 30 seconds, for a slow machine. The loop stops early once
    // the lock is held or the program has ended.
    for (int i = 0; i < 300 && !held(); ++i) {
        // WNOHANG returns 0 while the child runs. Once it returns the pid the child is reaped and
        // the number may be reused, so ended must then keep the code below from signalling it.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        ::usleep(100 * 1000);
    }
    EXPECT_FALSE(ended) << "it ended with status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                        << " instead of starting: " << ReadText(Root / "stderr");
    // An early end has been reported just above, so it is not reported again as a missing lock.
    EXPECT_TRUE(ended || held()) << "the tray program did not take the instance lock";
    // The second wait reaps the child, so the program is gone before TearDown deletes its folder.
    if (!ended) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &status, 0);
    }
}

// In ValueLikeAnOption, --export is the window title and not a command. An unknown option with one
// dash, a plain word and an empty argument start the tray program too, whereas --bogus, with two
// dashes, is refused in CliBadArgumentsTest.
INSTANTIATE_TEST_SUITE_P(Arguments, CliQtOptionsTest,
                         ::testing::Values(TrayStartCase{"Platform", {"-platform", "offscreen"}},
                                           TrayStartCase{"PlatformTwoDashes", {"--platform", "offscreen"}},
                                           TrayStartCase{"Style", {"-style", "fusion", "-reverse"}},
                                           TrayStartCase{"StyleWithEquals", {"--style=fusion"}},
                                           TrayStartCase{"ValueLikeAnOption", {"-qwindowtitle", "--export"}},
                                           TrayStartCase{"UnknownSingleDash", {"-x"}},
                                           TrayStartCase{"PlainWord", {"report"}}, TrayStartCase{"Empty", {""}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliProcessTest, HelpAndVersionEndWithStatusZero) {
    const TRun help = Run({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Out.rfind("Использование: dialmera [ПАРАМЕТР]...\n", 0), 0u);
    EXPECT_EQ(help.Err, "");
    const TRun version = Run({"--version"});
    EXPECT_EQ(version.Status, 0);
    // A program folder that can be written holds the data.
    EXPECT_EQ(version.Out, "dialmera (Dialmera) 2.0\nПапка данных: " + Program.string() + "\n");
    EXPECT_EQ(version.Err, "");
}

struct StartCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    const char* firstOut; // the first line of standard output
    const char* firstErr; // the first line of standard error, "" for none
};

class CliStartTest : public CliProcessTest, public ::testing::WithParamInterface<StartCase> {};

// Text without a line break comes back whole, since substr accepts npos as a length; empty text
// gives an empty line.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The short spellings answer as tools do; the tray program started with no display says so in one line
// and ends with status 1, before it takes a lock or makes a file, instead of Qt's abort.
TEST_P(CliStartTest, ExitStatusAndFirstLine) {
    const StartCase& c = GetParam();
    const auto before = Contents(Program);
    const TRun run = Run(c.args, false, c.env);
    EXPECT_EQ(run.Status, c.status);
    EXPECT_EQ(FirstLine(run.Out), c.firstOut);
    EXPECT_EQ(FirstLine(run.Err), c.firstErr);
    // Comparing the whole stream rules out further lines, such as messages from Qt. Standard
    // output is not held to this, as the help has many lines.
    if (*c.firstErr != '\0') {
        EXPECT_EQ(run.Err, std::string(c.firstErr) + "\n") << "more than one line";
    }
    EXPECT_EQ(Contents(Program), before);
    EXPECT_TRUE(fs::is_empty(Work));
    EXPECT_TRUE(fs::is_empty(Runtime));
}

const char* const NoDisplayLine = "dialmera: нет дисплея (не заданы DISPLAY и WAYLAND_DISPLAY): значку в области "
                                  "уведомлений нужен сеанс рабочего стола; без него работают только команды, "
                                  "см. dialmera --help";

// Start passes no display variables of its own, so the NoDisplay cases need to add none.
// EmptyDisplay shows that a variable set to nothing counts as not set.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliStartTest,
    ::testing::Values(StartCase{"ShortHelp", {"-h"}, {}, 0, "Использование: dialmera [ПАРАМЕТР]...", ""},
                      StartCase{"OneDashHelp", {"-help"}, {}, 0, "Использование: dialmera [ПАРАМЕТР]...", ""},
                      StartCase{"ShortVersion", {"-V"}, {}, 0, "dialmera (Dialmera) 2.0", ""},
                      StartCase{"SmallVersion", {"-v"}, {}, 0, "dialmera (Dialmera) 2.0", ""},
                      StartCase{"LongHelp", {"--help"}, {}, 0, "Использование: dialmera [ПАРАМЕТР]...", ""},
                      StartCase{"LongVersion", {"--version"}, {}, 0, "dialmera (Dialmera) 2.0", ""},
                      StartCase{"NoDisplay", {}, {}, 1, "", NoDisplayLine},
                      StartCase{"NoDisplayForXcb", {"-platform", "xcb"}, {}, 1, "", NoDisplayLine},
                      StartCase{"NoDisplayForWayland", {}, {"QT_QPA_PLATFORM=wayland"}, 1, "", NoDisplayLine},
                      StartCase{"EmptyDisplay", {}, {"DISPLAY=", "WAYLAND_DISPLAY="}, 1, "", NoDisplayLine}),
    [](const auto& info) { return std::string(info.param.name); });

// -h is --help and -V is --version, to the byte.
TEST_F(CliProcessTest, ShortSpellingsPrintWhatTheLongOnesPrint) {
    EXPECT_EQ(Run({"-h"}).Out, Run({"--help"}).Out);
    EXPECT_EQ(Run({"-V"}).Out, Run({"--version"}).Out);
    // Guards against the comparisons above passing because both outputs are empty.
    EXPECT_NE(Run({"-h"}).Out.find("  -h, --help"), std::string::npos);
}

TEST_F(CliProcessTest, ReadOnlyProgramFolderReadsTheUsersDataFolderAndMakesNothing) {
    // A system install: the program folder cannot be written and holds no journal.
    fs::permissions(Program, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const bool other = RunsAsOtherUser();
    // Follows from HOME being the work folder, with XDG_DATA_HOME not set by Start.
    const fs::path data = Work / ".local" / "share" / "dialmera";
    EXPECT_EQ(Run({"--version"}, other).Out, "dialmera (Dialmera) 2.0\nПапка данных: " + data.string() + "\n");
    // Not made by the command line: that is the tray program's.
    const TRun empty = Run({"--export", "csv"}, other);
    EXPECT_EQ(empty.Status, 0);
    EXPECT_EQ(empty.Out, "date,start,end,duration,cost,received,sent\r\n");
    // Looking for the data folder must not create it, nor its parents under .local.
    EXPECT_TRUE(fs::is_empty(Work));

    fs::create_directories(data);
    WriteBytes(data / "Data.data", Bytes(Journal));
    const auto before = Contents(data);
    const TRun csv = Run({"--export", "csv"}, other);
    EXPECT_EQ(csv.Status, 0);
    EXPECT_EQ(csv.Out, Csv);
    EXPECT_EQ(csv.Err, "");
    EXPECT_EQ(Contents(data), before);
    EXPECT_EQ(Contents(Program).count("Data.data"), 0u);
}
