// One probe call as the monitor makes it twice a second: load the remote access library beside the
// program, enumerate the links, release the library.

#include "Interfase/Probe.h"
#include "common/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <benchmark/benchmark.h>

using namespace dialmera;

namespace {

// The build puts the benchmarks in bench/ and the program with its library in bin/.
QString ProgramFolder() {
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QDir::cleanPath(QFileInfo(exe).absolutePath() + QStringLiteral("/../bin"));
}

void BM_CountRasConnections(benchmark::State& state) {
    SetExeFolder(ProgramFolder());
    if (!QFileInfo::exists(ExeFile(QString::fromLatin1(RasLibraryName)))) {
        state.SkipWithError("librasapi32.so is not built");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(CountRasConnections());
    SetExeFolder(QString());
}
BENCHMARK(BM_CountRasConnections)->Unit(benchmark::kMicrosecond);

// For comparison: the cost of a probe when no library is there.
void BM_CountRasConnectionsNoLibrary(benchmark::State& state) {
    const QString missing = ProgramFolder() + QStringLiteral("/no-such-librasapi32.so");
    for (auto _ : state)
        benchmark::DoNotOptimize(CountRasConnections(missing));
}
BENCHMARK(BM_CountRasConnectionsNoLibrary)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
