#pragma once

// What the benchmarks that run the real program share: program folders of their own, child processes
// started and ended by their own ids, an X server that picks its own display (-displayfd) with a standalone
// XEmbed tray, and medians.

#include "LongJournal.h"

#include "core/Interfase/TrafficFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dialmera::bench {

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty())
        return 0;
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

inline double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline std::string LoadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() >= 3 ? (parts[0] + ' ' + parts[1] + ' ' + parts[2]).toStdString() : "?";
}

// A program folder of its own: the program, its library, a private runtime folder for its lock and a home
// with its own XDG folders, so that nothing of the user's is touched.
inline QString MakeProgramFolder(const QString& root, const QString& name, const QString& binFolder) {
    const QString folder = QDir(root).filePath(name);
    for (const char* sub : {"run", "home/config", "home/cache", "home/data"})
        QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(folder + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* file : {"dialmera", "librasapi32.so"})
        QFile::copy(QDir(binFolder).filePath(QString::fromLatin1(file)),
                    QDir(folder).filePath(QString::fromLatin1(file)));
    return folder;
}

// Writes a journal of `records` records, 274 a day, whose last day is `lastDay`.
inline void WriteLongJournal(const QString& path, int records, TDateTime lastDay) {
    QFile journal(path);
    journal.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // In pieces: the 16,000,000-record journal is 640 MB.
    const TDateTime firstDay = lastDay - (records - 1) / PerDay;
    constexpr int Piece = PerDay * 4000;
    for (int done = 0; done < records; done += Piece) {
        const int n = std::min(Piece, records - done);
        journal.write(LongJournal(n, firstDay + done / PerDay));
    }
}

// The traffic of each record of WriteLongJournal's journal, beside it as the program keeps it: a record of
// "Traffic.data" for each journal record, received and sent growing with the record's number.
inline void WriteLongTraffic(const QString& path, int records, TDateTime lastDay) {
    QFile traffic(path);
    traffic.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const TDateTime firstDay = lastDay - (records - 1) / PerDay;
    constexpr int Piece = PerDay * 4000;
    for (int done = 0; done < records; done += Piece) {
        const int n = std::min(Piece, records - done);
        const QByteArray journal = LongJournal(n, firstDay + done / PerDay);
        QByteArray bytes;
        bytes.reserve(qsizetype(n) * TTrafficRec::Size);
        for (int i = 0; i < n; ++i) {
            const auto rec = TConnectionRec::Decode(reinterpret_cast<const std::uint8_t*>(journal.constData()) +
                                                    qsizetype(i) * TConnectionRec::Size);
            const std::uint64_t position = std::uint64_t(done) + std::uint64_t(i);
            const TTrafficRec t{position, rec.Date, rec.StartTime, {position * 1000 + 123456, position * 100 + 4567}};
            const auto b = t.Encode();
            bytes.append(reinterpret_cast<const char*>(b.data()), TTrafficRec::Size);
        }
        traffic.write(bytes);
    }
}

// Starts `argv` in `folder` with the environment of the program's own surroundings there: its runtime
// folder, its home, no session bus. Returns the child's id.
inline pid_t Spawn(const QString& folder, const std::vector<std::string>& argv, const QString& platform,
                   const QString& display = {}, bool quiet = true) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    const QByteArray dir = QFile::encodeName(folder);
    if (::chdir(dir.constData()) != 0)
        ::_exit(126);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", platform.toLocal8Bit().constData(), 1);
    if (!display.isEmpty())
        ::setenv("DISPLAY", display.toLocal8Bit().constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir + "/run").constData(), 1);
    ::setenv("HOME", (dir + "/home").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir + "/home/config").constData(), 1);
    ::setenv("XDG_CACHE_HOME", (dir + "/home/cache").constData(), 1);
    ::setenv("XDG_DATA_HOME", (dir + "/home/data").constData(), 1);
    if (quiet) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

// Ends a child started here, by its id, and reaps it.
inline void Stop(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Waits for a child to end; its exit status, or -1.
inline int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Xvfb on a display it picks itself, with trayer as its XEmbed tray; both ended with the object.
class TXServer {
public:
    TXServer() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        Xvfb = ::fork();
        if (Xvfb == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty())
            return;
        Display = QStringLiteral(":") + QString::fromStdString(number);
        Tray = ::fork();
        if (Tray == 0) {
            ::setenv("DISPLAY", Display.toLocal8Bit().constData(), 1);
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("trayer", "trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                     "24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;
    ~TXServer() {
        Stop(Tray);
        Stop(Xvfb);
    }
    bool Started() const { return !Display.isEmpty() && Tray > 0; }

    QString Display;
    pid_t Xvfb = -1;
    pid_t Tray = -1;
};

} // namespace dialmera::bench
