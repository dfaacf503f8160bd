// The journal is scanned whole on every rebuild of the day view and rewritten whole by every deletion.
// These compare both with the plain file work they cannot beat: reading the file, and copying it.
// Journal: 1,000,000 records (40 MB), about 270 connections a day over ten years.

#include "core/Interfase/Journal.h"
#include "core/Interfase/TimeTotals.h"

#include "LongJournal.h"
#include "core/common/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace dialmera;

namespace {

using bench::FirstDay;
using bench::PerDay;
using bench::PlainRead;
using bench::Records;
const TDateTime PickedDay = EncodeDate(2004, 12, 14);

class TBenchFolder {
public:
    TBenchFolder() {
        SetExeFolder(Dir.path());
        Pristine = bench::LongJournal();
        Restore();
    }
    QString Path(const QString& name) const { return QDir(Dir.path()).filePath(name); }
    void Restore() const {
        // Synced, so that its writing is not paid by the next synced write that is measured.
        QFile f(Path("Data.data"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(Pristine);
        f.flush();
        ::fsync(f.handle());
    }

    QTemporaryDir Dir;
    QByteArray Pristine;
};

TBenchFolder& Folder() {
    static TBenchFolder folder;
    return folder;
}

void BM_PlainRead(benchmark::State& state) {
    const QString path = Folder().Path("Data.data");
    for (auto _ : state)
        PlainRead(path, state);
    state.SetBytesProcessed(state.iterations() * qint64(Records) * 40);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

// What a rebuild of the day view does with the journal: the picked date's rows and day totals, and the
// month's totals.
void BM_ScanDayAndMonth(benchmark::State& state) {
    Folder();
    const TDatePeriod day = DayOf(PickedDay), month = MonthOf(PickedDay);
    for (auto _ : state) {
        TTimeTotal dayTime, monthTime;
        double dayCost = 0, monthCost = 0;
        std::vector<TConnectionRec> rows;
        TJournal journal = OpenJournal();
        ForEachRecord(journal, [&](const TConnectionRec& rec) {
            if (!month.Holds(rec.Date))
                return;
            AddDuration(monthTime, rec.Duration);
            monthCost += rec.Cost;
            if (day.Holds(rec.Date)) {
                rows.push_back(rec);
                AddDuration(dayTime, rec.Duration);
                dayCost += rec.Cost;
            }
        });
        if (rows.size() != PerDay)
            state.SkipWithError("wrong day");
        benchmark::DoNotOptimize(dayCost + monthCost);
        benchmark::DoNotOptimize(DayTotalText(dayTime));
        benchmark::DoNotOptimize(MonthTotalText(monthTime));
    }
    state.SetBytesProcessed(state.iterations() * qint64(Records) * 40);
}
BENCHMARK(BM_ScanDayAndMonth)->Unit(benchmark::kMillisecond);

// The same scan without the time totals: the cost of reading and decoding alone.
void BM_ScanRecordsOnly(benchmark::State& state) {
    Folder();
    const TDatePeriod month = MonthOf(PickedDay);
    for (auto _ : state) {
        double monthCost = 0;
        TJournal journal = OpenJournal();
        ForEachRecord(journal, [&](const TConnectionRec& rec) {
            if (month.Holds(rec.Date))
                monthCost += rec.Cost;
        });
        benchmark::DoNotOptimize(monthCost);
    }
    state.SetBytesProcessed(state.iterations() * qint64(Records) * 40);
}
BENCHMARK(BM_ScanRecordsOnly)->Unit(benchmark::kMillisecond);

// Copies the journal to a new file in 1 MiB blocks; with sync, as durably as a deletion writes it.
void CopyFile(const QString& from, const QString& to, bool sync) {
    std::vector<char> buffer(1 << 20);
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
        benchmark::DoNotOptimize(::write(out, buffer.data(), static_cast<std::size_t>(n)));
    if (sync)
        ::fsync(out);
    ::close(out);
    ::close(in);
}

void BM_CopyFile(benchmark::State& state) {
    const bool sync = state.range(0) != 0;
    TBenchFolder& folder = Folder();
    for (auto _ : state)
        CopyFile(folder.Path("Data.data"), folder.Path("Copy.data"), sync);
    QFile::remove(folder.Path("Copy.data"));
    state.SetLabel(sync ? "synced" : "not synced");
}
BENCHMARK(BM_CopyFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RemoveMonth(benchmark::State& state) {
    TBenchFolder& folder = Folder();
    const TDatePeriod month = MonthOf(PickedDay);
    for (auto _ : state) {
        state.PauseTiming();
        folder.Restore();
        state.ResumeTiming();
        RemoveFromJournal([&](const TConnectionRec& rec) { return month.Holds(rec.Date); });
    }
    if (QFileInfo(folder.Path("Data.data")).size() != qint64(Records - 31 * PerDay) * 40)
        state.SkipWithError("wrong deletion");
    folder.Restore();
}
BENCHMARK(BM_RemoveMonth)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
