// How the probe reaches the program's library, and what one enumeration costs it. This binary is
// linked with the loader's calls wrapped (--wrap=dlopen,dlsym,dlclose) and with a counting malloc, so
// it stands apart from the other probe tests.

#include "PrivateNetwork.h"
#include "platform/linux/RasLoader.h"
#include "rasapi32/LinkPatterns.h"
#include "rasapi32/RasApi.h"
#include "tundev.h"

#include <QString>
#include <clocale>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace dialmera;
using namespace dialmera::test;
namespace fs = std::filesystem;

// ---- the loader's calls, as the probe makes them ----

namespace {

struct LoaderCall {
    std::string What;   // "open PATH", "sym NAME", "close"
    void* Handle;       // the handle opened, looked in or closed
    const void* Result; // the symbol found; for close, non-null when it succeeded
    int Mode = 0;       // for open, the loader's flags
};

bool Recording = false;
std::vector<LoaderCall> Calls;

void Record(LoaderCall call) {
    if (Recording)
        Calls.push_back(std::move(call));
}

} // namespace

extern "C" {
void* __real_dlopen(const char* file, int mode);
void* __real_dlsym(void* handle, const char* name);
int __real_dlclose(void* handle);

void* __wrap_dlopen(const char* file, int mode) {
    void* handle = __real_dlopen(file, mode);
    Record({std::string("open ") + (file ? file : "(null)"), handle, handle, mode});
    return handle;
}
void* __wrap_dlsym(void* handle, const char* name) {
    void* symbol = __real_dlsym(handle, name);
    Record({std::string("sym ") + name, handle, symbol});
    return symbol;
}
int __wrap_dlclose(void* handle) {
    const int result = __real_dlclose(handle);
    Record({"close", handle, result == 0 ? handle : nullptr});
    return result;
}
}

// The library marks itself resident, so a load after the first only counts a reference; the probe
// must still load it, look the entry up and release it at every call, as it would any other library.
TEST(ProgramLibraryTest, ProbeLoadsLooksUpAndReleasesTheLibraryAtEveryCall) {
    constexpr int Probes = 3;
    Calls.clear();
    Recording = true;
    for (int i = 0; i < Probes; ++i)
        CountRasConnections(QStringLiteral(RASAPI32_PATH));
    Recording = false;

    ASSERT_EQ(Calls.size(), 3u * Probes);
    for (int i = 0; i < Probes; ++i) {
        const LoaderCall& open = Calls[3 * i];
        const LoaderCall& sym = Calls[3 * i + 1];
        const LoaderCall& close = Calls[3 * i + 2];
        EXPECT_EQ(open.What, std::string("open ") + RASAPI32_PATH) << i;
        ASSERT_NE(open.Handle, nullptr) << i;
        EXPECT_EQ(sym.What, std::string("sym ") + ras::EnumConnectionsName) << i;
        EXPECT_EQ(sym.Handle, open.Handle) << i;
        ASSERT_NE(sym.Result, nullptr) << i;
        // The entry found is the program's library's own.
        Dl_info info;
        ASSERT_NE(dladdr(sym.Result, &info), 0) << i;
        EXPECT_STREQ(info.dli_fname, RASAPI32_PATH) << i;
        EXPECT_EQ(close.What, "close") << i;
        EXPECT_EQ(close.Handle, open.Handle) << i;
        EXPECT_NE(close.Result, nullptr) << i;
        // Once it is resident, it is loaded by its name alone: no file is looked at or opened for it.
        if (i > 0) {
            EXPECT_TRUE(open.Mode & RTLD_NOLOAD) << i;
        }
    }
    // Released by the probe, yet still mapped: the next load maps nothing.
    void* resident = __real_dlopen(RASAPI32_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(resident, nullptr);
    if (resident)
        __real_dlclose(resident);
}

// A resident library is found by its name: what lies at its path afterwards is never opened, so a pipe
// put there cannot hold the probe up, and the answer is the library's own.
TEST(ProgramLibraryTest, AResidentLibraryIsLoadedByNameWithoutOpeningItsFile) {
    char folder[] = "/tmp/dialmera-resident-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr) << std::strerror(errno);
    const fs::path library = fs::path(folder) / RasLibraryName;
    fs::copy_file(RASAPI32_PATH, library);
    const QString path = QString::fromStdString(library.string());
    const int first = CountRasConnections(path);
    fs::remove(library);
    ASSERT_EQ(mkfifo(library.c_str(), 0600), 0) << std::strerror(errno);
    alarm(10); // a probe that opened the pipe would wait on it: the test ends here
    Calls.clear();
    Recording = true;
    EXPECT_EQ(CountRasConnections(path), first);
    Recording = false;
    alarm(0);
    ASSERT_EQ(Calls.size(), 3u);
    EXPECT_TRUE(Calls[0].Mode & RTLD_NOLOAD);
    EXPECT_NE(Calls[0].Handle, nullptr);
    fs::remove_all(folder);
}

// ---- allocations ----

#include "CountingMalloc.h"

namespace {

struct LocaleCase {
    const char* locale;
    // In a multibyte locale, the C library sets up its character conversion once in the process, at
    // the first fnmatch: only later calls are what every tick costs.
    bool firstCallMayAllocate;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.locale;
}

} // namespace

class EnumerationAllocationTest : public ::testing::TestWithParam<LocaleCase> {};

// The program calls the entry twice a second, in the user's locale (fnmatch works on wide characters
// in a multibyte one): with links up, a pattern file read and names matched, it allocates nothing.
TEST_P(EnumerationAllocationTest, AllocatesNothingWithLinksUpAndAPatternFile) {
#if !COUNTING_MALLOC
    GTEST_SKIP() << "the address sanitizer owns malloc";
#else
    char folder[] = "/tmp/dialmera-ras-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr) << std::strerror(errno);
    const fs::path library = fs::path(folder) / RasLibraryName;
    fs::copy_file(RASAPI32_PATH, library);
    std::ofstream(fs::path(folder) / ras::PatternFileName)
        << "# paid links\nppp*\nwg[[:digit:]]   # this one too\ntun?\n[broken\n";
    const LocaleCase c = GetParam();

    const NamespaceRun run = RunInPrivateNetwork([&](const std::function<void(const std::string&)>& report) {
        if (!std::setlocale(LC_ALL, c.locale)) {
            report(std::string("no locale ") + c.locale);
            return;
        }
        std::vector<int> held;
        for (const char* name : {"ppp0", "wg0", "tun0", "tailscale0"}) {
            held.push_back(CreateTunOrSkip(name));
            IfSetUp(name);
        }
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        const auto enumerate =
            handle ? reinterpret_cast<ras::EnumConnectionsFn>(dlsym(handle, ras::EnumConnectionsName)) : nullptr;
        if (!enumerate) {
            report("no library");
            return;
        }
        std::string counts = "counts";
        std::string allocations = "allocations";
        counts.reserve(64);
        allocations.reserve(64);
        for (int call = 0; call < 4; ++call) {
            alignas(8) unsigned char buffer[4 * ras::ConnRecSize];
            std::memcpy(buffer, &ras::ConnRecSize, sizeof ras::ConnRecSize);
            std::uint32_t size = sizeof buffer, count = 0;
            counting::Allocations = 0;
            counting::Counting = true;
            enumerate(buffer, &size, &count);
            counting::Counting = false;
            counts += " " + std::to_string(count);
            allocations +=
                " " + (call == 0 && c.firstCallMayAllocate ? std::string("-") : std::to_string(counting::Allocations));
        }
        report(counts);
        report(allocations);
        for (int fd : held)
            close(fd);
    });
    fs::remove_all(folder);
    if (!run.SkipReason.empty())
        GTEST_SKIP() << run.SkipReason;
    EXPECT_EQ(run.ExitStatus, 0);
    const std::vector<std::string> expected = {"counts 3 3 3 3",
                                               c.firstCallMayAllocate ? "allocations - 0 0 0" : "allocations 0 0 0 0"};
    EXPECT_EQ(run.Lines, expected);
#endif
}

INSTANTIATE_TEST_SUITE_P(Locales, EnumerationAllocationTest,
                         ::testing::Values(LocaleCase{"C", false}, LocaleCase{"C.UTF-8", true}));
