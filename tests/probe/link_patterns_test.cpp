#include "rasapi32/LinkPatterns.h"
#include "rasapi32/PatternWatch.h"

#include "base/DataFolderRule.h"

#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using dialmera::ras::LinkPatterns;
using dialmera::ras::PatternFileLimit;

// Which names the pattern file's text lets the library count. The real links are in link_names_test.cpp.

namespace {

struct ParseCase {
    const char* label;
    std::string text; // the file's contents
    const char* name; // a link's name
    bool counted;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.label << " / " << c.name;
}

// Comment lines of exactly `size` bytes, the last one ended by a line end.
std::string Padding(std::size_t size) {
    std::string text;
    while (text.size() + 128 <= size)
        text += "#" + std::string(62, '-') + "\n";
    text += "#" + std::string(size - text.size() - 2, '-') + "\n";
    return text;
}

} // namespace

TEST(LinkPatternsTest, WithoutFileDialUpAndMobileBroadbandCount) {
    const LinkPatterns defaults;
    for (const char* name : {"ppp0", "ppp", "ppp12", "wwan0", "wwp0s20f0u6"})
        EXPECT_TRUE(defaults.Matches(name)) << name;
    for (const char* name : {"wg0", "tun0", "tap0", "tailscale0", "zt0", "eth0", "lo", "xppp0", "pp0", "wwa0"})
        EXPECT_FALSE(defaults.Matches(name)) << name;
}

class LinkPatternsParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LinkPatternsParseTest, CountsWhatTheFileNames) {
    LinkPatterns patterns;
    patterns.Parse(GetParam().text.data(), GetParam().text.size());
    EXPECT_EQ(patterns.Matches(GetParam().name), GetParam().counted);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LinkPatternsParseTest,
    ::testing::Values(
        // The file's patterns replace the defaults.
        ParseCase{"tun", "tun*\n", "tun0", true}, ParseCase{"tun", "tun*\n", "ppp0", false},
        ParseCase{"no line end", "tun*", "tun0", true}, ParseCase{"added", "ppp*\nwwan*\nwwp*\ntun*\n", "ppp0", true},
        ParseCase{"added", "ppp*\nwwan*\nwwp*\ntun*\n", "tun3", true}, ParseCase{"empty", "", "ppp0", false},
        ParseCase{"blank lines", "\n \n\t\n", "ppp0", false},
        ParseCase{"comments", "# nothing is paid for\n   # ppp*\n", "ppp0", false},
        ParseCase{"commented out", "#tun*\nppp*\n", "tun0", false},
        // Blanks around a pattern, Windows line ends, a comment after a blank.
        ParseCase{"blanks", "  \ttun* \r\n", "tun0", true},
        ParseCase{"trailing comment", "tun*   # OpenVPN at work\n", "tun0", true},
        ParseCase{"trailing comment", "tun*\t#x\n", "tun0", true},
        // A "#" inside a pattern is part of it.
        ParseCase{"hash inside", "vpn#*\n", "vpn#1", true}, ParseCase{"hash inside", "tun*#x\n", "tun0", false},
        // One pattern a line: a line of two is skipped whole, and the next line still counts.
        ParseCase{"two words", "tun0 ppp0\n", "tun0", false}, ParseCase{"two words", "tun0 ppp0\n", "ppp0", false},
        ParseCase{"two words", "tun0 ppp0\nppp*\n", "ppp0", true},
        // Invalid patterns are skipped, not read literally.
        ParseCase{"open bracket", "[tun*\n", "[tun0", false}, ParseCase{"open bracket", "[tun*\ntun?\n", "tun1", true},
        ParseCase{"open class", "wg[[:digit:]\n", "wg0", false},
        ParseCase{"trailing backslash", "tun\\\ntun1\n", "tun1", true},
        // Shell patterns as fnmatch reads them.
        ParseCase{"question", "ppp?\n", "ppp0", true}, ParseCase{"question", "ppp?\n", "ppp10", false},
        ParseCase{"set", "tun[01]\n", "tun1", true}, ParseCase{"set", "tun[01]\n", "tun2", false},
        ParseCase{"negated set", "tun[!0]\n", "tun0", false}, ParseCase{"negated set", "tun[!0]\n", "tun1", true},
        ParseCase{"class", "wg[[:digit:]]\n", "wg0", true}, ParseCase{"class", "wg[[:digit:]]\n", "wgx", false},
        ParseCase{"escape", "a\\*\n", "a*", true}, ParseCase{"escape", "a\\*\n", "ab", false},
        ParseCase{"whole name", "ppp0\n", "ppp01", false},
        // Only the first 4 KiB are read; a line that the limit cuts is ignored.
        ParseCase{"first line of a long file", "tun*\n" + Padding(5000), "tun0", true},
        ParseCase{"past the limit", Padding(PatternFileLimit) + "tun*\n", "tun0", false},
        ParseCase{"file of the limit's size", Padding(PatternFileLimit - 5) + "tun*\n", "tun0", true},
        ParseCase{"line end just past the limit", Padding(PatternFileLimit - 4) + "tun*\n# more\n", "tun0", true},
        ParseCase{"cut by the limit", Padding(PatternFileLimit - 3) + "tun*\n# more\n", "tun0", false},
        ParseCase{"zero byte", std::string("tun\0*\nppp*\n", 11), "ppp0", true},
        ParseCase{"zero byte", std::string("tun\0*\nppp*\n", 11), "tun", false}));

struct ValidityCase {
    const char* pattern;
    bool valid;
};

void PrintTo(const ValidityCase& c, std::ostream* os) {
    *os << '"' << c.pattern << '"';
}

class LinkPatternValidityTest : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(LinkPatternValidityTest, SkipsWhatNoInterfaceNameCanMatchOrWhatIsLeftOpen) {
    const std::string p = GetParam().pattern;
    EXPECT_EQ(LinkPatterns::IsValid(p.data(), p.size()), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, LinkPatternValidityTest,
    ::testing::Values(ValidityCase{"ppp*", true}, ValidityCase{"*", true}, ValidityCase{"", false},
                      // No interface name holds a "/" or a blank.
                      ValidityCase{"ppp*/", false}, ValidityCase{"net/ppp0", false}, ValidityCase{"ppp 0", false},
                      // Brackets and escapes must be closed.
                      ValidityCase{"[ab", false}, ValidityCase{"a[]", false}, ValidityCase{"a[]]", true},
                      ValidityCase{"a[!]]", true}, ValidityCase{"a[[]", true}, ValidityCase{"[[:alpha:]]*", true},
                      ValidityCase{"[[:alpha:]*", false}, ValidityCase{"[[:alpha]]", false},
                      ValidityCase{"a[\\]]", true}, ValidityCase{"ab\\", false}, ValidityCase{"\\*", true},
                      // An interface name has at most 15 characters; "*" may match none.
                      ValidityCase{"123456789012345", true}, ValidityCase{"1234567890123456", false},
                      ValidityCase{"12345678901234?", true}, ValidityCase{"12345678901234??", false},
                      ValidityCase{"12345678901234[0-9]", true}, ValidityCase{"12345678901234*56", false},
                      ValidityCase{"123456789012345***", true}));

// Which pattern file holds: beside the library for a program folder that its user may write; else the
// user's own in the data folder, then the administrator's.

TEST(PatternFilesTest, BesideTheLibraryWhereItsFolderCanBeWritten) {
    char folder[] = "/tmp/dialmera-patterns-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dialmera::ras::PatternFiles files;
    dialmera::ras::FindPatternFiles(folder, "/x/data", "/home/u", files);
    EXPECT_EQ(std::string(files.First), std::string(folder) + "/rasapi32.conf");
    EXPECT_STREQ(files.Second, "");
    rmdir(folder);
}

TEST(PatternFilesTest, UserFileThenTheAdministratorsForASystemInstall) {
    dialmera::ras::PatternFiles files;
    // /usr is never written at run time: the program there keeps its data in the user's data folder.
    dialmera::ras::FindPatternFiles("/usr/lib/dialmera", "/x/data", "/home/u", files);
    EXPECT_STREQ(files.First, "/x/data/dialmera/rasapi32.conf");
    EXPECT_STREQ(files.Second, "/etc/dialmera/rasapi32.conf");
    dialmera::ras::FindPatternFiles("/usr/lib/dialmera", nullptr, "/home/u", files);
    EXPECT_STREQ(files.First, "/home/u/.local/share/dialmera/rasapi32.conf");
    EXPECT_STREQ(files.Second, "/etc/dialmera/rasapi32.conf");
}

// The per-user install marks its folder: the library there reads the user's file in the data folder and
// then the administrator's, as the package's does, and the one beside it no longer; a journal still
// beside it (an earlier install not yet moved) keeps the data, and the pattern file, there.
TEST(PatternFilesTest, AnInstalledCopyReadsTheDataFolderUnlessItsJournalIsStillBesideIt) {
    char folder[] = "/tmp/dialmera-patterns-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string mark = std::string(folder) + "/" + dialmera::InstalledMarkName;
    const std::string journal = std::string(folder) + "/Data.data";
    ASSERT_EQ(close(creat(mark.c_str(), 0644)), 0);
    dialmera::ras::PatternFiles files;
    dialmera::ras::FindPatternFiles(folder, "/x/data", "/home/u", files);
    EXPECT_STREQ(files.First, "/x/data/dialmera/rasapi32.conf");
    EXPECT_STREQ(files.Second, "/etc/dialmera/rasapi32.conf");
    ASSERT_EQ(close(creat(journal.c_str(), 0600)), 0);
    dialmera::ras::FindPatternFiles(folder, "/x/data", "/home/u", files);
    EXPECT_EQ(std::string(files.First), std::string(folder) + "/rasapi32.conf");
    EXPECT_STREQ(files.Second, "");
    unlink(journal.c_str());
    unlink(mark.c_str());
    rmdir(folder);
}

namespace {

enum class Entry { Missing, Text, Empty, Fifo, Folder };

struct OrderCase {
    const char* label;
    Entry first, second;
    const char* counted; // the one name of "tun0" (first file), "wg0" (second), "ppp0" (defaults) counted
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.label;
}

void Make(const std::string& path, Entry entry, const char* text) {
    switch (entry) {
    case Entry::Missing:
        break;
    case Entry::Text:
        ASSERT_TRUE(std::ofstream(path) << text);
        break;
    case Entry::Empty:
        ASSERT_TRUE(std::ofstream(path));
        break;
    case Entry::Fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case Entry::Folder:
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        break;
    }
}

} // namespace

class PatternFileOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PatternFileOrderTest, TheFirstFileThatCanBeReadHolds) {
    const OrderCase& c = GetParam();
    char folder[] = "/tmp/dialmera-patterns-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dialmera::ras::PatternFiles files;
    std::snprintf(files.First, sizeof files.First, "%s/user.conf", folder);
    std::snprintf(files.Second, sizeof files.Second, "%s/system.conf", folder);
    Make(files.First, c.first, "tun*\n");
    Make(files.Second, c.second, "wg*\n");

    LinkPatterns patterns;
    patterns.Load(files);
    for (const char* name : {"tun0", "wg0", "ppp0"})
        EXPECT_EQ(patterns.Matches(name), std::string(name) == c.counted) << name;
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Order, PatternFileOrderTest,
                         ::testing::Values(OrderCase{"UserFileWins", Entry::Text, Entry::Text, "tun0"},
                                           OrderCase{"AdministratorsWithoutUserFile", Entry::Missing, Entry::Text,
                                                     "wg0"},
                                           OrderCase{"UserFifoCountsAsNoFile", Entry::Fifo, Entry::Text, "wg0"},
                                           OrderCase{"UserFolderCountsAsNoFile", Entry::Folder, Entry::Text, "wg0"},
                                           // An empty file of the user's counts nothing: it is the user's choice.
                                           OrderCase{"EmptyUserFileCountsNothing", Entry::Empty, Entry::Text, ""},
                                           OrderCase{"DefaultsWithoutEither", Entry::Missing, Entry::Missing, "ppp0"},
                                           OrderCase{"DefaultsWithOnlyAFifo", Entry::Missing, Entry::Fifo, "ppp0"}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- the patterns kept across calls ----

namespace {

namespace fs = std::filesystem;

// A change on the way to the pattern files, as a script of steps, and which of "tun0", "wg0", "ppp0" the
// patterns in force match after it.
struct WatchStep {
    const char* label;
    std::function<void(const fs::path& root)> change;
    const char* counted; // the names matched, in that order, separated by blanks
};

// As the library asks: the watch's descriptor polled, and the patterns taken with what the poll said.
std::string AskedAsTheLibraryAsks(dialmera::ras::PatternWatch& watch, const dialmera::ras::PatternFiles& files,
                                  bool& quiet) {
    pollfd news{watch.NoticeFd(), POLLIN, 0};
    quiet = news.fd >= 0 && poll(&news, 1, 0) == 0;
    const LinkPatterns& patterns = watch.Current(files, quiet);
    std::string counted;
    for (const char* name : {"tun0", "wg0", "ppp0"})
        if (patterns.Matches(name))
            counted += (counted.empty() ? "" : " ") + std::string(name);
    return counted;
}

void Write(const fs::path& path, const char* text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

// The user's file lies in a folder that does not exist at first, the administrator's beside it; every
// change is seen by the next call, and a call after no change finds nothing waiting (it reads no file).
TEST(PatternWatchTest, EveryChangeOnTheWayIsSeenByTheNextCall) {
    char folder[] = "/tmp/dialmera-watch-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const fs::path root = folder;
    dialmera::ras::PatternFiles files;
    std::snprintf(files.First, sizeof files.First, "%s/data/dialmera/rasapi32.conf", folder);
    std::snprintf(files.Second, sizeof files.Second, "%s/etc/rasapi32.conf", folder);
    const fs::path user = files.First, system = files.Second;

    const std::vector<WatchStep> steps = {
        {"no file: the defaults", [](const fs::path&) {}, "ppp0"},
        {"the administrator's folder and file come",
         [&](const fs::path& r) {
             fs::create_directory(r / "etc");
             Write(system, "wg*\n");
         },
         "wg0"},
        {"the user's folders come, then the file",
         [&](const fs::path& r) {
             fs::create_directories(r / "data" / "dialmera");
             Write(user, "tun*\n");
         },
         "tun0"},
        {"the file is written again in place", [&](const fs::path&) { Write(user, "tun*\nppp*\n"); }, "tun0 ppp0"},
        {"a new file is renamed over it",
         [&](const fs::path& r) {
             Write(r / "data" / "dialmera" / "new", "wg*\nppp*\n");
             fs::rename(r / "data" / "dialmera" / "new", user);
         },
         "wg0 ppp0"},
        {"another name in its folder changes: nothing to read",
         [&](const fs::path& r) { Write(r / "data" / "dialmera" / "Data.data", "journal"); }, "wg0 ppp0"},
        {"a folder on the way is renamed: the administrator's holds",
         [&](const fs::path& r) { fs::rename(r / "data", r / "data.old"); }, "wg0"},
        {"it comes back", [&](const fs::path& r) { fs::rename(r / "data.old", r / "data"); }, "wg0 ppp0"},
        {"the user's file becomes a link to a file elsewhere",
         [&](const fs::path& r) {
             fs::remove(user);
             Write(r / "elsewhere", "tun*\nwg*\n");
             fs::create_symlink(r / "elsewhere", user);
         },
         "tun0 wg0"},
        {"the file behind the link changes", [&](const fs::path& r) { Write(r / "elsewhere", "ppp*\n"); }, "ppp0"},
        {"the link goes, so does the administrator's file",
         [&](const fs::path&) {
             fs::remove(user);
             fs::remove(system);
         },
         "ppp0"},
        {"the administrator's file comes back", [&](const fs::path&) { Write(system, "tun*\n"); }, "tun0"},
    };
    dialmera::ras::PatternWatch watch;
    bool quiet = false;
    for (const WatchStep& step : steps) {
        step.change(root);
        EXPECT_EQ(AskedAsTheLibraryAsks(watch, files, quiet), step.counted) << step.label;
        // Asked again with nothing changed: the same, nothing waits on the watch, and only a link on the
        // way has the files read all the same.
        EXPECT_EQ(AskedAsTheLibraryAsks(watch, files, quiet), step.counted) << step.label;
        EXPECT_TRUE(quiet) << step.label;
        EXPECT_EQ(watch.ReadsAtEveryCall(), fs::is_symlink(user)) << step.label;
    }
    fs::remove_all(root);
}
