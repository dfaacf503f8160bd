// Where the data files live: beside the program when this user may write its folder and it is no
// installed copy, else in the user's data folder; and that folder is made, with mode 0700, only when the
// tray program asks for it.

#include "base/DataFolderRule.h"
#include "core/common/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dialmera;

namespace {

struct RuleCase {
    const char* label;
    const char* program;  // under the test's folder, or absolute
    bool writable;        // chosen by a user who may write the program folder (else by one who may not)
    bool journal;         // it holds "Data.data"
    const char* xdg;      // XDG_DATA_HOME, nullptr for unset
    const char* home;     // HOME, nullptr for unset
    const char* expected; // "" for the program folder
    enum { NoMark, MarkFile, MarkFolder } mark = NoMark; // what stands at "installed" in the program folder
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.label;
}

// The choice as a user who may not write `folder` (mode 0555) makes it: the superuser may write any
// folder, so there the choice runs in a child process as "nobody".
TDataPlace ChooseUnprivileged(const std::string& folder, const char* xdg, const char* home, char* out,
                              std::size_t size) {
    ::chmod(folder.c_str(), 0555);
    if (::geteuid() != 0)
        return ChooseDataFolder(folder.c_str(), xdg, home, out, size);
    int pipe[2];
    if (::pipe(pipe) != 0)
        return TDataPlace::ProgramFolder;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        const char place = ChooseDataFolder(folder.c_str(), xdg, home, out, size) == TDataPlace::UserFolder;
        ssize_t ignored = ::write(pipe[1], &place, 1);
        ignored = ::write(pipe[1], out, size);
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipe[1]);
    char place = 0;
    const bool told = ::read(pipe[0], &place, 1) == 1;
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(told && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not become nobody";
    std::snprintf(out, size, "%s", text.c_str());
    return place ? TDataPlace::UserFolder : TDataPlace::ProgramFolder;
}

class DataFolderRuleTest : public ::testing::TestWithParam<RuleCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // "nobody" must reach the folder to tell whether it may write there.
        ::chmod(Dir.path().toLocal8Bit().constData(), 0755);
    }
    void TearDown() override {
        for (const char* name : {"prog", ""})
            ::chmod(Dir.filePath(QString::fromLatin1(name)).toLocal8Bit().constData(), 0700);
    }
    QTemporaryDir Dir;
};

TEST_P(DataFolderRuleTest, PicksTheFolder) {
    const RuleCase& c = GetParam();
    std::string program = c.program;
    if (program[0] != '/') {
        program = Dir.filePath(QString::fromUtf8(c.program)).toStdString();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(program)));
        if (c.journal) {
            ASSERT_EQ(::close(::creat((program + "/Data.data").c_str(), 0600)), 0);
        }
        const std::string mark = program + "/" + InstalledMarkName;
        if (c.mark == RuleCase::MarkFile) {
            ASSERT_EQ(::close(::creat(mark.c_str(), 0644)), 0);
        } else if (c.mark == RuleCase::MarkFolder) {
            ASSERT_EQ(::mkdir(mark.c_str(), 0755), 0);
        }
    }
    char out[256] = "untouched";
    const TDataPlace place = c.writable ? ChooseDataFolder(program.c_str(), c.xdg, c.home, out, sizeof out)
                                        : ChooseUnprivileged(program, c.xdg, c.home, out, sizeof out);
    if (*c.expected == '\0') {
        EXPECT_EQ(place, TDataPlace::ProgramFolder);
        EXPECT_STREQ(out, "untouched");
    } else {
        EXPECT_EQ(place, TDataPlace::UserFolder);
        EXPECT_STREQ(out, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolderRuleTest,
    ::testing::Values(
        // A folder the user may write keeps the data beside the program: the per-user install.
        RuleCase{"writable", "prog", true, false, "/x/data", "/home/u", ""},
        RuleCase{"writable with journal", "prog", true, true, "/x/data", "/home/u", ""},
        // A folder that holds the journal stays the data folder even where it cannot be written: the journal
        // is read there, and a write reports its file, rather than an empty journal starting elsewhere.
        RuleCase{"read-only with journal", "prog", false, true, "/x/data", "/home/u", ""},
        // An installed copy (make install marks its folder) keeps its data where the package's copy does,
        // though its user may write its folder.
        RuleCase{"installed", "prog", true, false, "/x/data", "/home/u", "/x/data/dialmera", RuleCase::MarkFile},
        RuleCase{"installed, no XDG_DATA_HOME", "prog", true, false, nullptr, "/home/u",
                 "/home/u/.local/share/dialmera", RuleCase::MarkFile},
        RuleCase{"installed, read-only", "prog", false, false, "/x/data", "/home/u", "/x/data/dialmera",
                 RuleCase::MarkFile},
        // An earlier install's journal still beside the program stays its data: no journal goes missing.
        RuleCase{"installed with journal", "prog", true, true, "/x/data", "/home/u", "", RuleCase::MarkFile},
        // Only a file of that name is the mark.
        RuleCase{"mark is a folder", "prog", true, false, "/x/data", "/home/u", "", RuleCase::MarkFolder},
        // Installed, but nothing tells a data folder: the program folder after all.
        RuleCase{"installed, no home", "prog", true, false, nullptr, nullptr, "", RuleCase::MarkFile},
        // A folder the user cannot write sends them to the data folder.
        RuleCase{"read-only", "prog", false, false, "/x/data", "/home/u", "/x/data/dialmera"},
        RuleCase{"read-only, no XDG_DATA_HOME", "prog", false, false, nullptr, "/home/u",
                 "/home/u/.local/share/dialmera"},
        RuleCase{"empty XDG_DATA_HOME", "prog", false, false, "", "/home/u", "/home/u/.local/share/dialmera"},
        // A relative XDG_DATA_HOME is ignored, as the XDG base directories ask.
        RuleCase{"relative XDG_DATA_HOME", "prog", false, false, "data", "/home/u", "/home/u/.local/share/dialmera"},
        RuleCase{"home is the root", "prog", false, false, nullptr, "/", "/.local/share/dialmera"},
        // Nothing tells a data folder: the program folder after all, and its own messages.
        RuleCase{"no home", "prog", false, false, nullptr, nullptr, ""},
        RuleCase{"relative home", "prog", false, false, nullptr, "home", ""},
        // The system's tree is never written, even where this user could (the superuser).
        RuleCase{"under /usr", "/usr/lib/dialmera-none", true, false, "/x/data", "/home/u", "/x/data/dialmera"},
        RuleCase{"/usr itself", "/usr", true, false, nullptr, "/home/u", "/home/u/.local/share/dialmera"},
        RuleCase{"missing folder", "/nonexistent-dialmera", true, false, nullptr, "/home/u",
                 "/home/u/.local/share/dialmera"},
        // No path too long for the buffer is cut.
        RuleCase{"too long", "prog", false, false, nullptr,
                 "/home/a-very-long-folder-name-repeated-a-very-long-folder-name-repeated-a-very-long-folder-name-"
                 "repeated-a-very-long-folder-name-repeated-a-very-long-folder-name-repeated-a-very-long-folder-"
                 "name-repeated-a-very-long-folder-name-repeated",
                 ""}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.label; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name + std::to_string(info.index);
    });

// A test's folder is the data folder too; nothing is made for it.
TEST(DataFolderTest, TheTestsFolderHoldsTheDataAndNothingIsMade) {
    QTemporaryDir dir;
    const QString gone = dir.filePath(QStringLiteral("gone"));
    SetExeFolder(gone);
    EXPECT_EQ(DataFolder(), gone);
    EXPECT_EQ(DataFile(QStringLiteral("Data.data")), gone + QStringLiteral("/Data.data"));
    CreateDataFolder();
    EXPECT_FALSE(QFileInfo::exists(gone));
    SetExeFolder({});
}

} // namespace
