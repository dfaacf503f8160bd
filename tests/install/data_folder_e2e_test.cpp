// End to end: where the real program keeps its data. A program folder that the user cannot write (a
// read-only mount, as a system's /usr; or a folder of another user) sends the data to the user's data
// folder, made with mode 0700 at the first start, with the same files, byte for byte, that a program
// folder that can be written gets beside the program; a real link is journaled there.

#include "E2eFixture.h"

#include <csignal>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace dialmera::e2e {
namespace {

// Every name in a folder with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] = entry.is_regular_file() ? ReadText(entry.path()) : "<folder>";
    return contents;
}

unsigned ModeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

const std::string Scheme = "Кирпич.color";
// The default scheme's 20 bytes.
const std::string SchemeBytes("\xF1\xEF\xE2\x00\x65\x50\x3A\x00\xE2\xCF\xBC\x00\xDA\xC1\xA9\x00\xBD\xA0\x82\x00", 20);

class DataFolderE2eTest : public E2eTest {
protected:
    void SetUp() override {
        E2eTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Program = Folder / "program";
        fs::create_directory(Program);
        fs::copy_file(Folder / "dialmera", Program / "dialmera");
        fs::copy_file(Folder / "librasapi32.so", Program / "librasapi32.so");
        fs::create_directory(Folder / "home");
        SetProgramEnvironment({"XDG_DATA_HOME=" + (Folder / "xdg").string(), "HOME=" + (Folder / "home").string()});
    }

    // A first start with no settings, in a folder that can be written: the files beside the program.
    std::map<std::string, std::string> PerUserFirstStart() {
        fs::remove(Folder / "Option.opt");
        EXPECT_NO_FATAL_FAILURE(StartProgram());
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(Folder / "Option.opt") && fs::exists(Folder / Scheme); }, 20s))
            << "the first start wrote no settings beside the program";
        EXPECT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
        EXPECT_FALSE(fs::exists(Folder / "xdg")) << "a data folder was made for a program folder that can be written";
        EXPECT_EQ(ReadText(Folder / Scheme), SchemeBytes);
        return {{"Option.opt", ReadText(Folder / "Option.opt")}, {Scheme, ReadText(Folder / Scheme)}};
    }

    // The program in `Program`, which it cannot write, started with `command`: its first start makes the
    // data folder and writes the same files there as `reference`; a real link is journaled there.
    void KeepsTheDataInTheUsersFolder(const std::string& command, const std::map<std::string, std::string>& reference) {
        const auto programFiles = Contents(Program);
        StartCommand = command;
        Data = Folder / "xdg" / "dialmera";

        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(Data / "Option.opt") && fs::exists(Data / Scheme); }, 20s))
            << "the first start wrote no settings into the data folder";
        ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
        EXPECT_EQ(ModeOf(Folder / "xdg"), 0700u);
        EXPECT_EQ(ModeOf(Data), 0700u);
        EXPECT_EQ(ReadText(Data / "Option.opt"), reference.at("Option.opt"));
        EXPECT_EQ(ReadText(Data / Scheme), reference.at(Scheme));
        EXPECT_EQ(ReadText(Data / "Data.data"), "");

        // A checkpoint every second, so that a few seconds reach the journal.
        WriteSettings(DefaultSettings());
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ASSERT_EQ(Links.Ask("up 5"), "ok up");
        ASSERT_TRUE(WaitUntil([&] { return Committed(1); }, 25s)) << "the connection was not committed";
        EXPECT_EQ(Links.Ask("down"), "ok down 0");
        ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
        const std::vector<TConnectionRec> journal = Journal();
        ASSERT_EQ(journal.size(), 1u) << Describe(journal);
        EXPECT_GE(SecondsOf(journal[0].Duration), 3.0 - 1e-6);
        EXPECT_EQ(fs::file_size(Data / "Data.data"), TConnectionRec::Size);

        EXPECT_EQ(Contents(Program), programFiles) << "the program folder changed";
    }

    fs::path Program;
};

TEST_F(DataFolderE2eTest, ReadOnlyProgramFolderKeepsTheDataInTheUsersDataFolder) {
    const auto reference = PerUserFirstStart();
    ASSERT_FALSE(HasFailure());
    KeepsTheDataInTheUsersFolder("start program ro", reference);
}

TEST_F(DataFolderE2eTest, ProgramFolderOfAnotherUserKeepsTheDataInTheUsersDataFolder) {
    // The program runs as the namespace's root, which is this user: only a folder of a user outside the
    // namespace ("nobody") is closed to it, and only the superuser can give the folder away.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give the program folder to another user";
    const auto reference = PerUserFirstStart();
    ASSERT_FALSE(HasFailure());
    for (const fs::path& p : {Program, Program / "dialmera", Program / "librasapi32.so"})
        ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << p;
    fs::permissions(Program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    KeepsTheDataInTheUsersFolder("start program", reference);
}

} // namespace
} // namespace dialmera::e2e
