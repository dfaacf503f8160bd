// The command-line export and month report over a long journal, against a plain read of the same file.
// Journal: 1,000,000 records (40 MB), 274 connections a day from 1 January 2000, as journal_bench has it.
// Each benchmark reports the peak memory of the process while it ran (peak_MiB), the high-water mark being
// reset before it starts: an export must stream, not grow with the journal.

#include "LongJournal.h"
#include "core/Report/Export.h"
#include "core/Report/MonthReport.h"
#include "core/Report/ReadOnlyFiles.h"
#include "core/Report/TextOutput.h"
#include "core/common/Paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace dialmera;

namespace {

using bench::Records;
const TDateTime ReportToday = EncodeDate(2004, 12, 14);

class TBenchFolder {
public:
    TBenchFolder() {
        SetExeFolder(Dir.path());
        QFile f(Path("Data.data"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bench::LongJournal());
    }
    QString Path(const QString& name) const { return QDir(Dir.path()).filePath(name); }

    QTemporaryDir Dir;
};

TBenchFolder& Folder() {
    static TBenchFolder folder;
    return folder;
}

// Peak resident memory since the last reset, from /proc.
double PeakMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Counts what an export writes and drops it: the formatting, not a terminal or a disk, is measured.
class TCountingOutput : public TTextOutput {
public:
    std::size_t Bytes = 0;

protected:
    void Deliver(const char*, std::size_t size) override { Bytes += size; }
};

void Start(benchmark::State&) {
    Folder();
    ResetPeak();
}

void Finish(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * qint64(Records) * 40);
    state.counters["peak_MiB"] = PeakMiB();
}

void BM_PlainRead(benchmark::State& state) {
    Start(state);
    const QString path = Folder().Path("Data.data");
    for (auto _ : state)
        bench::PlainRead(path, state);
    Finish(state);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state) {
    Start(state);
    const auto format = static_cast<TExportFormat>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        TCountingOutput out;
        TJournalReader journal;
        const TExportResult result = ExportJournal(journal, format, ExportableDates, out);
        out.Flush();
        if (result.Written != Records)
            state.SkipWithError("wrong record count");
        bytes = out.Bytes;
    }
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
    // What the two formats are compared by: the text each writes in a second.
    state.counters["output_per_s"] =
        benchmark::Counter(static_cast<double>(bytes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
    state.SetLabel(format == TExportFormat::Csv ? "csv" : "json");
    Finish(state);
}
BENCHMARK(BM_Export)
    ->Arg(static_cast<int>(TExportFormat::Csv))
    ->Arg(static_cast<int>(TExportFormat::Json))
    ->Unit(benchmark::kMillisecond);

// The same CSV written to /dev/null through write(2), as a shell redirection would take it.
void BM_ExportCsvToDevNull(benchmark::State& state) {
    Start(state);
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        TFdOutput out(fd, QStringLiteral("/dev/null"));
        TJournalReader journal;
        ExportJournal(journal, TExportFormat::Csv, ExportableDates, out);
        out.Flush();
    }
    ::close(fd);
    Finish(state);
}
BENCHMARK(BM_ExportCsvToDevNull)->Unit(benchmark::kMillisecond);

void BM_Report(benchmark::State& state) {
    Start(state);
    int year, month, day;
    DecodeDate(ReportToday, year, month, day);
    for (auto _ : state) {
        TJournalReader journal;
        const TMonthReport report = BuildMonthReport(journal, std::nullopt, year, month, ReportToday);
        if (report.Days.size() != 31 || !report.Estimate)
            state.SkipWithError("wrong month");
        benchmark::DoNotOptimize(report.Text());
    }
    Finish(state);
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond);

// What the export avoids: the whole journal as one QJsonArray, serialised by one QJsonDocument.
void BM_JsonWholeDocument(benchmark::State& state) {
    Start(state);
    std::size_t bytes = 0;
    for (auto _ : state) {
        QJsonArray array;
        TJournalReader journal;
        journal.ForEach([&](const TConnectionRec& rec) {
            QJsonObject object;
            object.insert(QStringLiteral("date"), IsoDateText(rec.Date));
            object.insert(QStringLiteral("start"), ClockText(rec.StartTime));
            object.insert(QStringLiteral("end"), ClockText(rec.EndTime));
            object.insert(QStringLiteral("duration"), QJsonValue(static_cast<qint64>(WholeSeconds(rec.Duration))));
            object.insert(QStringLiteral("cost"), rec.Cost);
            array.append(object);
        });
        bytes = static_cast<std::size_t>(QJsonDocument(array).toJson(QJsonDocument::Compact).size());
    }
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
    Finish(state);
}
BENCHMARK(BM_JsonWholeDocument)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
