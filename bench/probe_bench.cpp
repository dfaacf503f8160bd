// One probe call as the monitor makes it twice a second: load the remote access library beside the
// program, enumerate the links, release the library. For comparison, the same library kept loaded and
// its entry called directly. "Every500ms" runs wait half a second before each timed call, as the
// monitor does, so that caches and the loader's state are as cold as in the running program.

#include "Interfase/Probe.h"
#include "common/Paths.h"
#include "rasapi32/RasApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <thread>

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

} // namespace

BENCHMARK_MAIN();
