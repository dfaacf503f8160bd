// The command line's figures of one month on a short and on a long journal, side by side in one run,
// medians over the rounds (usage: month_bench [ROUNDS=5] [SHORT=250000] [LONG=16000000]; the program and
// its library from ../bin beside this benchmark).
//
// Both journals hold 274 connections a day up to today; the month asked for is the last whole month,
// so that both have the same 31 or so days of records in it. Each journal gets the index the tray program
// leaves beside it (a start of the program on the offscreen platform, ended once "Data.index" is there).
// Each round runs, in turn, `dialmera --report MM.YYYY` and `dialmera --chart MM.YYYY --output FILE`
// in both folders: wall time from the fork to the end, and CPU time (user and system, threads included,
// from the kernel's accounting of the ended process). Goal: the long journal at most 2 times the short
// one, for each command. For comparison, the long journal without its index (read whole) is run too.

#include "BenchProcess.h"

#include "core/Interfase/JournalIndex.h"
#include "core/common/DateTime.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <map>
#include <sys/resource.h>

using namespace dialmera;
using namespace dialmera::bench;

namespace {

constexpr double Goal = 2.0;

struct TRun {
    double Wall = 0;
    double Cpu = 0;
    int Exit = -1;
};

TRun RunOnce(const QString& folder, const std::vector<std::string>& argv) {
    TRun run;
    const double start = NowSeconds();
    const pid_t pid = Spawn(folder, argv, QStringLiteral("offscreen"));
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.Wall = NowSeconds() - start;
    run.Cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The index the tray program leaves beside the journal: it is started, and ended once the index is there.
bool LeaveIndex(const QString& folder) {
    const QString index = QDir(folder).filePath(JournalIndexFileName);
    const pid_t pid = Spawn(folder, {"./dialmera"}, QStringLiteral("offscreen"));
    for (int i = 0; i < 12000 && !QFileInfo::exists(index); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Stop(pid);
    return QFileInfo::exists(index);
}

struct TVariant {
    std::string Name;
    QString Folder;
    std::vector<std::string> Argv;
    bool WithoutIndex = false;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int shortRecords = argc > 2 ? std::max(1, std::atoi(argv[2])) : 250'000;
    const int longRecords = argc > 3 ? std::max(1, std::atoi(argv[3])) : 16'000'000;
    const QString bin = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin"));
    if (!QFileInfo::exists(QDir(bin).filePath(QStringLiteral("dialmera")))) {
        std::fprintf(stderr, "month_bench: no program in %s; build it first\n", qPrintable(bin));
        return 1;
    }

    QTemporaryDir root;
    const QString shortFolder = MakeProgramFolder(root.path(), QStringLiteral("short"), bin);
    const QString longFolder = MakeProgramFolder(root.path(), QStringLiteral("long"), bin);
    const QDate today = QDate::currentDate();
    const TDateTime lastDay = EncodeDate(today.year(), today.month(), today.day());
    WriteLongJournal(QDir(shortFolder).filePath(QStringLiteral("Data.data")), shortRecords, lastDay);
    WriteLongJournal(QDir(longFolder).filePath(QStringLiteral("Data.data")), longRecords, lastDay);
    for (const QString& f : {shortFolder, longFolder})
        if (!LeaveIndex(f)) {
            std::fprintf(stderr, "month_bench: the program left no index in %s\n", qPrintable(f));
            return 1;
        }
    const QString index = QDir(longFolder).filePath(JournalIndexFileName);
    const QString away = index + QStringLiteral(".away");

    const std::string month = today.addMonths(-1).toString(QStringLiteral("MM.yyyy")).toStdString();
    std::printf("One month's figures from the command line, %d rounds; month %s; journals of %d and %d records "
                "(%.0f and %.0f MB), 274 a day up to today\n",
                rounds, month.c_str(), shortRecords, longRecords, shortRecords * 40 / 1e6, longRecords * 40 / 1e6);
    std::printf("load average at start: %s\n", LoadAverage().c_str());

    const std::vector<std::string> report{"./dialmera", "--report", month};
    const std::vector<std::string> chart{"./dialmera", "--chart", month, "--output", "chart.png"};
    const std::vector<TVariant> variants{
        {"--report, short journal", shortFolder, report},
        {"--report, long journal", longFolder, report},
        {"--report, long journal, no index", longFolder, report, true},
        {"--chart, short journal", shortFolder, chart},
        {"--chart, long journal", longFolder, chart},
        {"--chart, long journal, no index", longFolder, chart, true},
    };
    std::map<std::string, std::vector<double>> wall, cpu;
    // Round -1 warms the page cache and is not counted.
    for (int round = -1; round < rounds; ++round) {
        for (std::size_t k = 0; k < variants.size(); ++k) {
            const TVariant& v = variants[(k + static_cast<std::size_t>(std::max(round, 0))) % variants.size()];
            if (v.WithoutIndex)
                QFile::rename(index, away);
            const TRun run = RunOnce(v.Folder, v.Argv);
            if (v.WithoutIndex)
                QFile::rename(away, index);
            if (run.Exit != 0) {
                std::fprintf(stderr, "month_bench: %s ended with %d\n", v.Name.c_str(), run.Exit);
                return 1;
            }
            if (round >= 0) {
                wall[v.Name].push_back(run.Wall);
                cpu[v.Name].push_back(run.Cpu);
            }
        }
    }

    std::printf("\nMedians of %d (wall time from the fork to the end; CPU time, user and system):\n", rounds);
    for (const TVariant& v : variants) {
        std::printf("  %-36s wall %7.1f ms   CPU %7.1f ms   (wall of the rounds:", v.Name.c_str(),
                    Median(wall[v.Name]) * 1e3, Median(cpu[v.Name]) * 1e3);
        for (double t : wall[v.Name])
            std::printf(" %.1f", t * 1e3);
        std::printf(")\n");
    }
    for (const char* command : {"--report", "--chart"}) {
        const std::string s = std::string(command) + ", short journal";
        const std::string l = std::string(command) + ", long journal";
        const double ratio = Median(wall[l]) / Median(wall[s]);
        std::printf("  %s: long / short journal %.2fx wall, %.2fx CPU (goal at most %.1fx): %s\n", command, ratio,
                    Median(cpu[l]) / Median(cpu[s]), Goal, ratio <= Goal ? "met" : "NOT met");
    }
    std::printf("load average at end: %s\n", LoadAverage().c_str());
    return 0;
}
