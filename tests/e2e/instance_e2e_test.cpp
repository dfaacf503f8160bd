// End to end: one instance per data folder. A second start that sees another session (no runtime
// folder, another home, other cache, data and config folders) yet the same data folder shows the notice
// and ends without touching a file; the first start removes what a crash left half written.

#include "E2eFixture.h"

#include <csignal>
#include <fstream>
#include <map>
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
    EXPECT_EQ(DataFiles(), before);
    EXPECT_FALSE(fs::exists(Folder / "data2"));
    EXPECT_FALSE(fs::exists(Folder / "config2"));
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

} // namespace
} // namespace dialmera::e2e
