// The day view at start on a long journal: the real program, started on Qt's offscreen platform in a
// folder of its own, once with an empty journal and once with 4,000,000 records (160 MB) ending today.
// The extra CPU time (user and system, from the kernel's accounting of the ended process) that the long
// journal costs is set against the extra CPU time a plain reader takes for the same file: a process that
// reads it once in 1 MiB blocks, against the same process reading an empty file. The goal: at most 2x.
//
// Usage: startup_bench [ROUNDS] [SECONDS]; the program and its library are taken from ../bin beside this
// benchmark. Each round starts every variant once; the figures are medians over the rounds.

#include "LongJournal.h"
#include "core/common/DateTime.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace dialmera;

namespace {

constexpr int LongRecords = 4'000'000;

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs child() in a forked process, ends it after `seconds` (or waits for it when 0), and returns the CPU
// time the kernel charged it.
double ChildCpu(const std::function<void()>& child, double seconds) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        child();
        ::_exit(0);
    }
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return CpuSeconds(usage);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A program folder of its own: the program, its library, and a private runtime folder for its lock.
QString MakeProgramFolder(const QString& root, const QString& name, const QString& binFolder) {
    const QString folder = QDir(root).filePath(name);
    QDir().mkpath(folder + QStringLiteral("/run"));
    QFile::setPermissions(folder + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* file : {"dialmera", "librasapi32.so"})
        QFile::copy(QDir(binFolder).filePath(QString::fromLatin1(file)),
                    QDir(folder).filePath(QString::fromLatin1(file)));
    return folder;
}

void StartProgram(const QString& folder) {
    const QByteArray dir = QFile::encodeName(folder);
    const QByteArray run = QFile::encodeName(folder + QStringLiteral("/run"));
    if (::chdir(dir.constData()) != 0)
        ::_exit(1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", run.constData(), 1);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl("./dialmera", "dialmera", static_cast<char*>(nullptr));
    ::_exit(127);
}

void ReadOnce(const QString& path) {
    std::vector<char> buffer(1 << 20);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const double seconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 1.5;
    const QString bin = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin"));
    if (!QFileInfo::exists(QDir(bin).filePath(QStringLiteral("dialmera")))) {
        std::fprintf(stderr, "startup_bench: no program in %s; build it first\n", qPrintable(bin));
        return 1;
    }

    QTemporaryDir root;
    const QString empty = MakeProgramFolder(root.path(), QStringLiteral("empty"), bin);
    const QString full = MakeProgramFolder(root.path(), QStringLiteral("long"), bin);
    // 274 connections a day, the last day being today: the day table and the month totals both have work.
    const QDate today = QDate::currentDate();
    const TDateTime lastDay = EncodeDate(today.year(), today.month(), today.day());
    const TDateTime firstDay = lastDay - (LongRecords - 1) / bench::PerDay;
    {
        QFile journal(QDir(full).filePath(QStringLiteral("Data.data")));
        journal.open(QIODevice::WriteOnly | QIODevice::Truncate);
        journal.write(bench::LongJournal(LongRecords, firstDay));
    }
    QFile(QDir(empty).filePath(QStringLiteral("Data.data"))).open(QIODevice::WriteOnly);
    const QString journalPath = QDir(full).filePath(QStringLiteral("Data.data"));
    const QString emptyPath = QDir(empty).filePath(QStringLiteral("Data.data"));

    // A first start of each writes its settings and scheme, and brings the file into the page cache.
    ChildCpu([&] { StartProgram(empty); }, seconds);
    ChildCpu([&] { StartProgram(full); }, seconds);

    std::vector<double> startEmpty, startLong, readEmpty, readLong;
    for (int i = 0; i < rounds; ++i) {
        startEmpty.push_back(ChildCpu([&] { StartProgram(empty); }, seconds));
        startLong.push_back(ChildCpu([&] { StartProgram(full); }, seconds));
        readEmpty.push_back(ChildCpu([&] { ReadOnce(emptyPath); }, 0));
        readLong.push_back(ChildCpu([&] { ReadOnce(journalPath); }, 0));
    }
    const double startExtra = Median(startLong) - Median(startEmpty);
    const double readExtra = Median(readLong) - Median(readEmpty);
    std::printf("Start-up with a journal of %d records (%.0f MB), %d rounds, medians of CPU time:\n", LongRecords,
                LongRecords * 40 / 1e6, rounds);
    std::printf("  program, empty journal   %8.1f ms\n", Median(startEmpty) * 1e3);
    std::printf("  program, long journal    %8.1f ms   extra %.1f ms\n", Median(startLong) * 1e3, startExtra * 1e3);
    std::printf("  plain read, empty file   %8.1f ms\n", Median(readEmpty) * 1e3);
    std::printf("  plain read, long journal %8.1f ms   extra %.1f ms\n", Median(readLong) * 1e3, readExtra * 1e3);
    std::printf("  the day view's rebuild at start costs %.2f times a plain read (goal: at most 2)\n",
                readExtra > 0 ? startExtra / readExtra : 0.0);
    return 0;
}
