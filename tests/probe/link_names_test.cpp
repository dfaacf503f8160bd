#include "PrivateNetwork.h"
#include "platform/linux/RasLoader.h"
#include "rasapi32/LinkPatterns.h"
#include "tundev.h"

#include <QString>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace dialmera;
using namespace dialmera::test;
namespace fs = std::filesystem;

// Which real links the probe counts by their names: TUN devices in a private network namespace, and a
// copy of the library in a temporary folder with its pattern file beside it (or something else there).

namespace {

enum class PatternFile {
    None,
    Text,        // a regular file with the case's text
    Fifo,        // a FIFO that nobody writes: opening it for reading must not wait
    Folder,      // a folder of that name
    Symlink,     // a symbolic link to a regular file with the case's text
    FifoSymlink, // a symbolic link to a FIFO
};

struct LinkCase {
    const char* label;
    std::vector<const char*> links; // TUN devices, up and running
    PatternFile file;
    const char* text;
    int expected;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.label;
}

// A temporary folder with a copy of the library, removed with the test.
class LibraryCopy {
public:
    LibraryCopy() {
        char pattern[] = "/tmp/dialmera-ras-XXXXXX";
        if (mkdtemp(pattern))
            Folder = pattern;
    }
    ~LibraryCopy() {
        std::error_code ignored;
        if (!Folder.empty())
            fs::remove_all(Folder, ignored);
    }
    LibraryCopy(const LibraryCopy&) = delete;
    LibraryCopy& operator=(const LibraryCopy&) = delete;

    fs::path Folder;
};

} // namespace

class LinkNamesTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkNamesTest, CountsPointToPointLinksWhoseNamesMatchThePatterns) {
    const LinkCase& c = GetParam();
    const LibraryCopy copy;
    ASSERT_FALSE(copy.Folder.empty()) << std::strerror(errno);
    const fs::path library = copy.Folder / RasLibraryName;
    fs::copy_file(RASAPI32_PATH, library);
    const fs::path file = copy.Folder / ras::PatternFileName;
    switch (c.file) {
    case PatternFile::None:
        break;
    case PatternFile::Text:
        std::ofstream(file, std::ios::binary) << c.text;
        break;
    case PatternFile::Fifo:
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0) << std::strerror(errno);
        break;
    case PatternFile::Folder:
        fs::create_directory(file);
        break;
    case PatternFile::Symlink:
        std::ofstream(copy.Folder / "patterns", std::ios::binary) << c.text;
        fs::create_symlink("patterns", file);
        break;
    case PatternFile::FifoSymlink:
        ASSERT_EQ(mkfifo((copy.Folder / "pipe").c_str(), 0600), 0) << std::strerror(errno);
        fs::create_symlink("pipe", file);
        break;
    }

    const NamespaceRun run = RunInPrivateNetwork([&](const std::function<void(const std::string&)>& report) {
        std::vector<int> held;
        for (const char* name : c.links) {
            held.push_back(CreateTunOrSkip(name));
            if (IfSetUp(name) != 0)
                report(std::string("cannot set up ") + name + ": " + std::strerror(errno));
        }
        // A call that waits on the pattern file ends the child here, and the test fails without the count.
        alarm(10);
        const int count = CountRasConnections(QString::fromStdString(library.string()));
        alarm(0);
        report("count " + std::to_string(count));
        for (int fd : held)
            close(fd);
    });
    if (!run.SkipReason.empty())
        GTEST_SKIP() << run.SkipReason;
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Lines, std::vector<std::string>{"count " + std::to_string(c.expected)});
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkNamesTest,
    ::testing::Values(
        LinkCase{"DialUpAlone", {"ppp0"}, PatternFile::None, "", 1},
        LinkCase{"WireGuardAlone", {"wg0"}, PatternFile::None, "", 0},
        LinkCase{"MeshVpnAlone", {"tailscale0"}, PatternFile::None, "", 0},
        LinkCase{"DialUpBesideMeshVpn", {"ppp0", "tailscale0"}, PatternFile::None, "", 1},
        LinkCase{"MobileBroadband", {"wwan0", "wwp0s20f0u6", "wg0"}, PatternFile::None, "", 2},
        LinkCase{"TunByDefault", {"tun0"}, PatternFile::None, "", 0},
        LinkCase{"TunInTheFile", {"tun0"}, PatternFile::Text, "tun*\n", 1},
        // The file's patterns replace the defaults.
        LinkCase{"FileReplacesTheDefaults", {"ppp0", "tun0"}, PatternFile::Text, "tun*\n", 1},
        LinkCase{"FileAddsTun", {"ppp0", "tun0", "wg0"}, PatternFile::Text, "ppp*\ntun*   # OpenVPN\n", 2},
        LinkCase{"OnlyComments", {"ppp0", "tun0"}, PatternFile::Text, "# nothing is paid for\n#ppp*\n\n", 0},
        LinkCase{"EmptyFile", {"ppp0"}, PatternFile::Text, "", 0},
        LinkCase{"InvalidLinesSkipped", {"ppp0", "tun0"}, PatternFile::Text, "ppp0 tun0\n[tun*\ntun?\n", 1},
        // Anything but a regular file is as if there were none: the defaults.
        LinkCase{"FifoAsMissing", {"ppp0", "tun0"}, PatternFile::Fifo, "", 1},
        LinkCase{"FolderAsMissing", {"ppp0", "tun0"}, PatternFile::Folder, "", 1},
        LinkCase{"FifoBehindASymlinkAsMissing", {"ppp0", "tun0"}, PatternFile::FifoSymlink, "", 1},
        // A link to a regular file is that file.
        LinkCase{"SymlinkToAFile", {"ppp0", "tun0"}, PatternFile::Symlink, "tun*\n", 1}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.label); });
