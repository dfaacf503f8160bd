// End to end: one instance per data folder. A second start that sees another session (no runtime
// folder, another home, other cache, data and config folders) yet the same data folder shows the notice
// and ends without touching a file; the first start removes what a crash left half written.

#include "E2eFixture.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

namespace dialmera::e2e {
namespace {

class InstanceE2eTest : public E2eTest {
protected:
    // Every regular file beside the program with its bytes, but the driver's own records.
    std::map<std::string, std::string> DataFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(Folder)) {
            const std::string name = entry.path().filename().string();
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || ext == ".err" || ext == ".out" || ext == ".pid" || ext == ".env" ||
                ext == ".xwd" || name.rfind("link.", 0) == 0)
                continue;
            files[name] = ReadText(entry.path());
        }
        return files;
    }

    // A file as a crash leaves it, last changed `age` ago.
    void Plant(const fs::path& file, std::chrono::seconds age = std::chrono::seconds(0)) {
        fs::create_directories(file.parent_path());
        WriteBytes(file, "half written");
        const time_t when = std::time(nullptr) - static_cast<time_t>(age.count());
        const utimbuf times{when, when};
        ASSERT_EQ(::utime(file.c_str(), &times), 0);
    }
};

TEST_F(InstanceE2eTest, ASecondStartOnTheSameDataFolderShowsTheNoticeWhateverItsEnvironmentAndTouchesNothing) {
    const fs::path autostart = Folder / "config" / "autostart";
    const std::vector<fs::path> stale = {Folder / "Process.tmp", Folder / "DataCopy.data",
                                         Folder / "Option.opt.dialmera-Ab12Cd", Folder / "Кирпич.color.dialmera-zz90QQ",
                                         autostart / "Dialmera.desktop.dialmera-x1y2z3"};
    for (const fs::path& file : stale)
        ASSERT_NO_FATAL_FAILURE(Plant(file, std::chrono::minutes(5)));
    ASSERT_NO_FATAL_FAILURE(Plant(Folder / "Option.opt.backup")); // the user's own
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    // The scheme is written as the window is first shown, after everything the start does first.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::error_code missing;
            return fs::file_size(Folder / "Кирпич.color", missing) == 20;
        },
        20s))
        << "no scheme";
    for (const fs::path& file : stale)
        EXPECT_FALSE(fs::exists(file)) << file << " was left";
    EXPECT_TRUE(fs::exists(Folder / "Option.opt.backup"));
    // The first start ends by filling its day view, which leaves the index of its journal beside it; that
    // is the first instance's doing, so it is awaited before the files are taken down.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Folder / "Data.index"); }, 20s)) << "no index of the journal";

    // Left now while the first instance runs: the second start must leave it too, as everything else.
    ASSERT_NO_FATAL_FAILURE(Plant(Folder / "Process.tmp"));
    const auto before = DataFiles();
    {
        std::ofstream env(Folder / "second.env");
        env << "QT_QPA_PLATFORM=xcb\n"
            << "HOME=" << (Folder / "home2").string() << "\n"
            << "XDG_CACHE_HOME=" << (Folder / "cache2").string() << "\n"
            << "XDG_DATA_HOME=" << (Folder / "data2").string() << "\n"
            << "XDG_CONFIG_HOME=" << (Folder / "config2").string() << "\n"
            << "ASAN_OPTIONS=detect_leaks=0\n";
    }
    fs::create_directory(Folder / "home2");
    const std::string started = Links.Ask("second " + (Folder / "second.env").string());
    ASSERT_EQ(started.rfind("ok ", 0), 0u) << started;

    const XWindow notice = FindWindow("Information");
    ASSERT_GT(notice.Width, 0) << "no notice of the running instance";
    X("mousemove " + std::to_string(notice.X + notice.Width / 2) + " " + std::to_string(notice.Y + notice.Height / 2));
    Key("Return");
    EXPECT_EQ(Links.Ask("waitsecond 20"), "ok ended 0");

    // It saw another session: its own session lock went elsewhere, and only the data folder's stopped it.
    EXPECT_TRUE(fs::exists(Folder / "cache2" / "dialmera" / "MYPROGRAM_CHECKEXIST"));
    // File by file: a difference names the file, never a diff of the program's own bytes.
    const auto after = DataFiles();
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " was changed or removed";
    for (const auto& [name, bytes] : after)
        EXPECT_TRUE(before.count(name)) << name << " was made";
    EXPECT_FALSE(fs::exists(Folder / "data2"));
    EXPECT_FALSE(fs::exists(Folder / "config2"));
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

// A start that sees its data folder read-only (and no lock file there yet) runs without the data lock; when
// the folder becomes writable under it, a second instance starts on the same folder. Whichever takes the
// lock first counts; the other writes nothing: one link gives one record.
struct ReadOnlyThenWritableCase {
    const char* name;
    bool secondFirst; // the second instance starts while the first is held still, and takes the lock first
};

class ReadOnlyThenWritableTest : public InstanceE2eTest,
                                 public ::testing::WithParamInterface<ReadOnlyThenWritableCase> {};

TEST_P(ReadOnlyThenWritableTest, OneLinkGivesOneRecord) {
    const std::string canReadOnly = Links.Ask("canreadonly");
    if (canReadOnly != "ok")
        GTEST_SKIP() << canReadOnly;
    // The program in a folder of its own that holds its journal: the data stay beside it, read-only or not.
    const fs::path program = Folder / "program";
    fs::create_directory(program);
    fs::copy_file(Folder / "dialmera", program / "dialmera");
    fs::copy_file(Folder / "librasapi32.so", program / "librasapi32.so");
    fs::copy_file(Folder / "Option.opt", program / "Option.opt");
    WriteBytes(program / "Data.data", "");
    Data = program;
    const std::string first = Links.Ask("start program ro");
    ASSERT_EQ(first.rfind("ok ", 0), 0u) << first;
    const std::string firstPid = first.substr(3);
    // The visible windows of the first instance, as the X server knows them by their process.
    const auto windowsOfFirst = [&] {
        const std::string answer = Links.Ask("x search --onlyvisible --pid " + firstPid + " --name ^Dialmera$");
        if (answer.rfind("ok", 0) != 0)
            return 0; // none: xdotool fails
        std::istringstream ids(answer);
        std::string word;
        int count = -1; // the answer's "ok"
        while (ids >> word)
            ++count;
        return count;
    };
    std::this_thread::sleep_for(2s); // its first ticks: proves that it takes no lock while it cannot write
    EXPECT_FALSE(fs::exists(program / ".dialmera.lock"));

    {
        std::ofstream env(Folder / "second.env");
        env << "QT_QPA_PLATFORM=xcb\n"
            << "HOME=" << (Folder / "home2").string() << "\n"
            << "XDG_CACHE_HOME=" << (Folder / "cache2").string() << "\n"
            << "ASAN_OPTIONS=detect_leaks=0\n";
    }
    fs::create_directory(Folder / "home2");
    if (GetParam().secondFirst) {
        ASSERT_EQ(Links.Ask("signal STOP"), "ok");
        ASSERT_EQ(Links.Ask("writable program"), "ok");
        const std::string started = Links.Ask("second " + (Folder / "second.env").string() + " program");
        ASSERT_EQ(started.rfind("ok ", 0), 0u) << started;
        ASSERT_TRUE(WaitUntil([&] { return LockHeld(program / ".dialmera.lock"); }, 20s))
            << "the second instance took no lock";
        const int before = windowsOfFirst();
        ASSERT_EQ(Links.Ask("signal CONT"), "ok");
        // The first one's next tick finds the lock taken: it says so in a message box and counts no more.
        EXPECT_TRUE(WaitUntil([&] { return windowsOfFirst() > before; }, 20s))
            << "the first instance did not say that it stopped";
    } else {
        ASSERT_EQ(Links.Ask("writable program"), "ok");
        // The first one's next tick takes the lock, before it writes anything.
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(program / ".dialmera.lock"); }, 10s))
            << "the first instance took no lock once it could";
        const std::string started = Links.Ask("second " + (Folder / "second.env").string() + " program");
        ASSERT_EQ(started.rfind("ok ", 0), 0u) << started;
        const XWindow notice = FindWindow("Information");
        ASSERT_GT(notice.Width, 0) << "no notice of the running instance";
        X("mousemove " + std::to_string(notice.X + notice.Width / 2) + " " +
          std::to_string(notice.Y + notice.Height / 2));
        Key("Return");
        EXPECT_EQ(Links.Ask("waitsecond 20"), "ok ended 0");
    }

    // The link stays up until the instance that counts has checkpointed 3 seconds of it; its record then
    // holds the time the link was really up, as this process saw it between the driver's answers.
    ASSERT_EQ(Links.Ask("up 60"), "ok up");
    const auto up = Clock::now();
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::vector<TConnectionRec> checkpoint = ReadRecords(program / "Process");
            return !checkpoint.empty() && SecondsOf(checkpoint[0].Duration) >= 3;
        },
        30s))
        << "no instance counts the link";
    EXPECT_EQ(Links.Ask("down"), "ok down 0");
    const double held = std::chrono::duration<double>(Clock::now() - up).count();
    ASSERT_TRUE(WaitUntil([&] { return Committed(1); }, 20s)) << Describe(Journal());
    std::this_thread::sleep_for(3s); // proves that no second record comes
    const std::vector<TConnectionRec> journal = Journal();
    std::printf("%s: %zu record(s) for one link up %.1f s\n", GetParam().name, journal.size(), held);
    ASSERT_EQ(journal.size(), 1u) << Describe(journal);
    EXPECT_NEAR(SecondsOf(journal[0].Duration), held, 2.5);
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

INSTANTIATE_TEST_SUITE_P(Orders, ReadOnlyThenWritableTest,
                         ::testing::Values(ReadOnlyThenWritableCase{"FirstTakesTheLockWhenItCanWrite", false},
                                           ReadOnlyThenWritableCase{"SecondTakesItWhileTheFirstIsHeld", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dialmera::e2e
