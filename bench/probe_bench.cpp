// One probe call as the monitor makes it twice a second: load the remote access library beside the
// program, enumerate the links, release the library. For comparison, the same library kept loaded and
// its entry called directly. "Every500ms" runs wait half a second before each timed call, as the
// monitor does, so that caches and the loader's state are as cold as in the running program.

#include "core/common/Paths.h"
#include "platform/linux/RasLoader.h"
#include "rasapi32/LinkPatterns.h"
#include "rasapi32/Links.h"
#include "rasapi32/RasApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace dialmera;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto Pause = std::chrono::milliseconds(500);
constexpr int PausedCalls = 8; // four seconds a run

// The build puts the benchmarks in bench/ and the program with its library in bin/.
QString ProgramFolder() {
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QDir::cleanPath(QFileInfo(exe).absolutePath() + QStringLiteral("/../bin"));
}

bool UseProgramLibrary(benchmark::State& state) {
    SetExeFolder(ProgramFolder());
    if (QFileInfo::exists(ExeFile(QString::fromLatin1(RasLibraryName))))
        return true;
    state.SkipWithError("librasapi32.so is not built");
    return false;
}

// Times `call` alone, half a second after the previous one.
template <class Call> void EveryHalfSecond(benchmark::State& state, Call call) {
    for (auto _ : state) {
        std::this_thread::sleep_for(Pause);
        const auto start = Clock::now();
        benchmark::DoNotOptimize(call());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void BM_CountRasConnections(benchmark::State& state) {
    if (!UseProgramLibrary(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(CountRasConnections());
    SetExeFolder(QString());
}
BENCHMARK(BM_CountRasConnections)->Unit(benchmark::kMicrosecond);

void BM_CountRasConnectionsEvery500ms(benchmark::State& state) {
    if (!UseProgramLibrary(state))
        return;
    EveryHalfSecond(state, [] { return CountRasConnections(); });
    SetExeFolder(QString());
}
BENCHMARK(BM_CountRasConnectionsEvery500ms)->UseManualTime()->Iterations(PausedCalls)->Unit(benchmark::kMicrosecond);

// The library loaded once and its entry called as the probe calls it: what the probe costs beyond
// the enumeration itself is the difference.
class KeptLoaded {
public:
    KeptLoaded() {
        const QByteArray path = QFile::encodeName(ProgramFolder() + QLatin1Char('/') + QLatin1String(RasLibraryName));
        Handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (Handle)
            Enum = reinterpret_cast<ras::EnumConnectionsFn>(dlsym(Handle, ras::EnumConnectionsName));
    }
    ~KeptLoaded() {
        if (Handle)
            dlclose(Handle);
    }
    KeptLoaded(const KeptLoaded&) = delete;
    KeptLoaded& operator=(const KeptLoaded&) = delete;

    std::uint32_t Call() const {
        alignas(8) unsigned char buffer[4 * ras::ConnRecSize];
        std::memcpy(buffer, &ras::ConnRecSize, sizeof ras::ConnRecSize);
        std::uint32_t size = sizeof buffer, count = 0;
        benchmark::DoNotOptimize(Enum(buffer, &size, &count));
        return count;
    }

    void* Handle = nullptr;
    ras::EnumConnectionsFn Enum = nullptr;
};

void BM_EntryKeptLoaded(benchmark::State& state) {
    const KeptLoaded lib;
    if (!lib.Enum) {
        state.SkipWithError("librasapi32.so is not built");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(lib.Call());
}
BENCHMARK(BM_EntryKeptLoaded)->Unit(benchmark::kMicrosecond);

void BM_EntryKeptLoadedEvery500ms(benchmark::State& state) {
    const KeptLoaded lib;
    if (!lib.Enum) {
        state.SkipWithError("librasapi32.so is not built");
        return;
    }
    EveryHalfSecond(state, [&] { return lib.Call(); });
}
BENCHMARK(BM_EntryKeptLoadedEvery500ms)->UseManualTime()->Iterations(PausedCalls)->Unit(benchmark::kMicrosecond);

// For comparison: the cost of a probe when no library is there.
void BM_CountRasConnectionsNoLibrary(benchmark::State& state) {
    const QString missing = ProgramFolder() + QStringLiteral("/no-such-librasapi32.so");
    for (auto _ : state)
        benchmark::DoNotOptimize(CountRasConnections(missing));
}
BENCHMARK(BM_CountRasConnectionsNoLibrary)->Unit(benchmark::kMicrosecond);

// ---- ways to list the point-to-point links that are up, each interface once ----

bool IsUpPointToPoint(unsigned flags) {
    return !(flags & IFF_LOOPBACK) && (flags & IFF_POINTOPOINT) && (flags & IFF_UP) && (flags & IFF_RUNNING);
}

// The library's way: one RTM_GETLINK dump into a stack buffer.
int CountByNetlink() {
    int n = 0;
    ras::ListUpPointToPointLinks([](const char*, int, void* count) { ++*static_cast<int*>(count); }, &n);
    return n;
}

// The library's former way: getifaddrs lists an interface once per address, and allocates the list.
int CountByGetifaddrs() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    int n = 0;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!IsUpPointToPoint(a->ifa_flags))
            continue;
        bool seen = false;
        for (const ifaddrs* b = list; b != a && !seen; b = b->ifa_next)
            seen = IsUpPointToPoint(b->ifa_flags) && std::strcmp(a->ifa_name, b->ifa_name) == 0;
        n += !seen;
    }
    freeifaddrs(list);
    return n;
}

bool ReadSmallFile(int folder, const char* path, char* text, std::size_t size) {
    const int fd = openat(folder, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t got = read(fd, text, size - 1);
    close(fd);
    text[got > 0 ? got : 0] = '\0';
    return got > 0;
}

// The files under /sys/class/net: the flags file lacks IFF_RUNNING, which the operational state gives
// ("up", or "unknown" for links that do not report one). It shows the network namespace that mounted
// /sys, not the caller's: wrong inside a private network namespace.
int CountBySysfs() {
    const int folder = open("/sys/class/net", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 0;
    int n = 0;
    alignas(8) char entries[4096];
    for (;;) {
        const long got = syscall(SYS_getdents64, folder, entries, sizeof entries);
        if (got <= 0)
            break;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (entry->d_name[0] == '.')
                continue;
            char path[sizeof entry->d_name + 16];
            char text[32];
            std::snprintf(path, sizeof path, "%s/flags", entry->d_name);
            if (!ReadSmallFile(folder, path, text, sizeof text))
                continue;
            const unsigned flags = static_cast<unsigned>(std::strtoul(text, nullptr, 16));
            if (!IsUpPointToPoint(flags | IFF_RUNNING))
                continue;
            std::snprintf(path, sizeof path, "%s/operstate", entry->d_name);
            if (ReadSmallFile(folder, path, text, sizeof text) &&
                (std::strncmp(text, "up", 2) == 0 || std::strncmp(text, "unknown", 7) == 0))
                ++n;
        }
    }
    close(folder);
    return n;
}

template <int (*Count)()> void BM_ListLinks(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Count());
}
BENCHMARK(BM_ListLinks<CountByNetlink>)->Name("BM_ListLinks/netlink")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListLinks<CountByGetifaddrs>)->Name("BM_ListLinks/getifaddrs")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListLinks<CountBySysfs>)->Name("BM_ListLinks/sysfs")->Unit(benchmark::kMicrosecond);

// Reading and parsing the pattern file, as every call does, against taking the defaults.
void BM_ReadPatternFile(benchmark::State& state) {
    const QTemporaryDir folder;
    QFile file(folder.filePath(QString::fromLatin1(ras::PatternFileName)));
    if (!file.open(QIODevice::WriteOnly) || file.write("# paid links\nppp*\nwwan*\nwwp*\ntun*   # OpenVPN\n") < 0) {
        state.SkipWithError("cannot write the pattern file");
        return;
    }
    file.close();
    const QByteArray path = QFile::encodeName(file.fileName());
    for (auto _ : state) {
        ras::LinkPatterns patterns;
        patterns.Load(state.range(0) ? path.constData() : nullptr);
        benchmark::DoNotOptimize(patterns.Matches("tun0"));
    }
}
BENCHMARK(BM_ReadPatternFile)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
