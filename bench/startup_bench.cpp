// The start of the real program, side by side in one run, medians over the rounds (usage: startup_bench
// [ROUNDS=5] [RECORDS=16000000]; the program and its library from ../bin beside this benchmark, the
// minimal tray program beside it).
//
// 1. From the start to the icon docked in an XEmbed tray: Xvfb on a display it picks itself, trayer as the
//    tray, Qt on xcb, no session bus. The time runs from the fork of the program to the moment the tray
//    reparents one of its windows (a ReparentNotify of a window whose _NET_WM_PID is the program, seen on
//    the root window). Each round starts, in turn, the minimal tray program (bench/idle/minimal_tray.cpp),
//    the program with an empty journal, with RECORDS records and their index, and with RECORDS records
//    and no index (the start reads the journal whole, after the icon, and leaves the index; how long
//    that takes is shown too), and with RECORDS records, their index and their traffic ("Traffic.data"),
//    the traffic shown in the window. Goals: RECORDS at most 1.3 times the empty journal, with or without
//    the traffic; the empty journal at most 1.5 times the minimal program.
// 2. The CPU time of a start on Qt's offscreen platform (user and system, from the kernel's accounting of
//    the ended process, threads included): empty journal against RECORDS records with their index. The
//    long journal should cost next to nothing: the start reads the month's records, not the journal.

#include "BenchProcess.h"

#include "core/Interfase/JournalIndex.h"
#include "core/ReadOption/OptionRec.h"
#include "core/common/DateTime.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <cstring>
#include <map>
#include <sys/resource.h>
#include <xcb/xcb.h>

using namespace dialmera;
using namespace dialmera::bench;

namespace {

constexpr double LongGoal = 1.3;
constexpr double EmptyGoal = 1.5;

// Watches the root window for the tray's reparenting of a program's window.
class TDockWatch {
public:
    explicit TDockWatch(const QString& display) {
        Connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(Connection))
            return;
        Root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(Connection, Root, XCB_CW_EVENT_MASK, &mask);
        PidAtom = Intern("_NET_WM_PID");
        Selection = Intern("_NET_SYSTEM_TRAY_S0");
        xcb_flush(Connection);
    }
    ~TDockWatch() {
        if (Connection)
            xcb_disconnect(Connection);
    }
    bool Ok() const { return Connection && !xcb_connection_has_error(Connection); }

    bool TrayThere() {
        auto* reply =
            xcb_get_selection_owner_reply(Connection, xcb_get_selection_owner(Connection, Selection), nullptr);
        const bool there = reply && reply->owner != XCB_NONE;
        free(reply);
        return there;
    }

    void Drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(Connection))
            free(e);
    }

    // Seconds from `start` to the reparenting of a window of pid, or none within the limit.
    std::optional<double> DockedAfter(pid_t pid, double start, double limit = 20) {
        const int fd = xcb_get_file_descriptor(Connection);
        while (NowSeconds() - start < limit) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(Connection)) {
                const double at = NowSeconds();
                const bool ours = (e->response_type & 0x7f) == XCB_REPARENT_NOTIFY &&
                                  reinterpret_cast<xcb_reparent_notify_event_t*>(e)->parent != Root &&
                                  PidOf(reinterpret_cast<xcb_reparent_notify_event_t*>(e)->window) == pid;
                free(e);
                if (ours)
                    return at - start;
            }
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 50);
        }
        return std::nullopt;
    }

private:
    xcb_atom_t Intern(const char* name) {
        auto* r = xcb_intern_atom_reply(
            Connection, xcb_intern_atom(Connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(r);
        return atom;
    }
    pid_t PidOf(xcb_window_t window) {
        auto* r = xcb_get_property_reply(
            Connection, xcb_get_property(Connection, 0, window, PidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        if (r && xcb_get_property_value_length(r) >= 4)
            pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(r)));
        free(r);
        return pid;
    }

    xcb_connection_t* Connection = nullptr;
    xcb_window_t Root = XCB_NONE;
    xcb_atom_t PidAtom = XCB_ATOM_NONE;
    xcb_atom_t Selection = XCB_ATOM_NONE;
};

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU time of a start on the offscreen platform: the program runs `seconds`, then ends.
double StartCpu(const QString& folder, double seconds) {
    const pid_t pid = Spawn(folder, {"./dialmera"}, QStringLiteral("offscreen"));
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    ::kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return CpuSeconds(usage);
}

struct TVariant {
    const char* Name;
    QString Folder;
    std::vector<std::string> Argv;
    bool DropIndex = false; // the start finds no index and reads the journal whole
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int records = argc > 2 ? std::max(1, std::atoi(argv[2])) : 16'000'000;
    const QString here = QCoreApplication::applicationDirPath();
    const QString bin = QDir(here).filePath(QStringLiteral("../bin"));
    const QString minimal = QDir(here).filePath(QStringLiteral("minimal_tray"));
    for (const QString& f : {QDir(bin).filePath(QStringLiteral("dialmera")), minimal})
        if (!QFileInfo::exists(f)) {
            std::fprintf(stderr, "startup_bench: %s is missing; build dialmera and minimal_tray first\n",
                         qPrintable(f));
            return 1;
        }

    QTemporaryDir root;
    const QString empty = MakeProgramFolder(root.path(), QStringLiteral("empty"), bin);
    const QString full = MakeProgramFolder(root.path(), QStringLiteral("long"), bin);
    const QString bare = MakeProgramFolder(root.path(), QStringLiteral("minimal"), bin);
    const QString counted = MakeProgramFolder(root.path(), QStringLiteral("traffic"), bin);
    QFile::copy(minimal, QDir(bare).filePath(QStringLiteral("minimal_tray")));
    const QDate today = QDate::currentDate();
    WriteLongJournal(QDir(full).filePath(QStringLiteral("Data.data")), records,
                     EncodeDate(today.year(), today.month(), today.day()));
    QFile(QDir(empty).filePath(QStringLiteral("Data.data"))).open(QIODevice::WriteOnly);
    // The same journal with the traffic of every record beside it (a link: the program only reads it here).
    ::link(QFile::encodeName(QDir(full).filePath(QStringLiteral("Data.data"))).constData(),
           QFile::encodeName(QDir(counted).filePath(QStringLiteral("Data.data"))).constData());
    WriteLongTraffic(QDir(counted).filePath(TrafficFileName), records,
                     EncodeDate(today.year(), today.month(), today.day()));
    const QString index = QDir(full).filePath(JournalIndexFileName);

    std::printf("Start-up, %d rounds; journal of %d records (%.0f MB), 274 a day up to today\n", rounds, records,
                records * 40 / 1e6);
    std::printf("load average at start: %s\n", LoadAverage().c_str());

    // ---- 1. To the icon docked
    TXServer x;
    if (!x.Started()) {
        std::fprintf(stderr, "startup_bench: Xvfb or trayer did not start\n");
        return 1;
    }
    TDockWatch watch(x.Display);
    for (int i = 0; i < 100 && !(watch.Ok() && watch.TrayThere()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!watch.Ok() || !watch.TrayThere()) {
        std::fprintf(stderr, "startup_bench: no XEmbed tray on %s\n", qPrintable(x.Display));
        return 1;
    }
    const std::vector<TVariant> variants = {
        {"minimal tray program", bare, {"./minimal_tray"}},
        {"Dialmera, empty journal", empty, {"./dialmera"}},
        {"Dialmera, long journal and its index", full, {"./dialmera"}},
        {"Dialmera, long journal, no index", full, {"./dialmera"}, true},
        {"Dialmera, long journal, index, traffic shown", counted, {"./dialmera"}},
    };
    std::map<std::string, std::vector<double>> docked;
    std::vector<double> indexed; // when the start without an index had read the journal and left it
    // A first start of each writes the settings and scheme, makes the index, brings the files into the
    // page cache; not counted.
    for (int round = -1; round < rounds; ++round) {
        for (std::size_t k = 0; k < variants.size(); ++k) {
            // Each round in another order, so that no variant always follows the same one.
            const TVariant& v = variants[(k + static_cast<std::size_t>(std::max(round, 0))) % variants.size()];
            if (v.DropIndex)
                QFile::remove(index);
            watch.Drain();
            const double start = NowSeconds();
            const pid_t pid = Spawn(v.Folder, v.Argv, QStringLiteral("xcb"), x.Display);
            const std::optional<double> t = watch.DockedAfter(pid, start);
            if (v.DropIndex || round < 0) {
                // The start goes on until the view is filled: for the long journal, the index is there then.
                const QString folderIndex = QDir(v.Folder).filePath(JournalIndexFileName);
                for (int i = 0; i < 2000 && v.Folder != empty && v.Folder != bare && !QFileInfo::exists(folderIndex);
                     ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (v.DropIndex && round >= 0 && QFileInfo::exists(index))
                    indexed.push_back(NowSeconds() - start);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Stop(pid);
            if (round < 0 && v.Folder == counted) {
                // The traffic shown from now on: the start then reads the day's and the month's traffic.
                QFile settings(QDir(counted).filePath(QStringLiteral("Option.opt")));
                if (settings.open(QIODevice::ReadWrite)) {
                    TOptionRec rec = TOptionRec::Decode(settings.readAll());
                    rec.SetShowTraffic(true);
                    settings.seek(0);
                    settings.write(rec.Encode());
                }
            }
            if (!t) {
                std::fprintf(stderr, "startup_bench: %s: the icon never docked\n", v.Name);
                return 1;
            }
            if (round >= 0)
                docked[v.Name].push_back(*t);
        }
        if (round >= 0)
            std::printf("  round %d done (load average %s)\n", round + 1, LoadAverage().c_str());
    }
    std::printf("\nFrom the start to the icon docked in the XEmbed tray (trayer on Xvfb), median of %d:\n", rounds);
    for (const TVariant& v : variants) {
        std::printf("  %-40s %7.1f ms   (rounds:", v.Name, Median(docked[v.Name]) * 1e3);
        for (double t : docked[v.Name])
            std::printf(" %.1f", t * 1e3);
        std::printf(")\n");
    }
    const double tMinimal = Median(docked[variants[0].Name]);
    const double tEmpty = Median(docked[variants[1].Name]);
    const double tLong = Median(docked[variants[2].Name]);
    const double tCold = Median(docked[variants[3].Name]);
    const double tCounted = Median(docked[variants[4].Name]);
    const auto verdict = [](double ratio, double goal) { return ratio <= goal ? "met" : "NOT met"; };
    std::printf("  long journal with its index / empty journal: %.2fx (goal at most %.1fx): %s\n", tLong / tEmpty,
                LongGoal, verdict(tLong / tEmpty, LongGoal));
    std::printf("  long journal without an index / empty journal: %.2fx (goal at most %.1fx): %s\n", tCold / tEmpty,
                LongGoal, verdict(tCold / tEmpty, LongGoal));
    std::printf("  long journal with its index and traffic shown / empty journal: %.2fx (goal at most %.1fx): %s\n",
                tCounted / tEmpty, LongGoal, verdict(tCounted / tEmpty, LongGoal));
    std::printf("  empty journal / minimal tray program: %.2fx (goal at most %.1fx): %s\n", tEmpty / tMinimal,
                EmptyGoal, verdict(tEmpty / tMinimal, EmptyGoal));
    if (!indexed.empty())
        std::printf("  without an index, the journal read whole and the index left %.0f ms after the start (median)\n",
                    Median(indexed) * 1e3);

    // ---- 2. CPU time of a start, offscreen
    std::vector<double> cpuEmpty, cpuLong, cpuCounted;
    for (int round = 0; round < rounds; ++round) {
        cpuEmpty.push_back(StartCpu(empty, 1.5));
        cpuLong.push_back(StartCpu(full, 1.5));
        cpuCounted.push_back(StartCpu(counted, 1.5));
    }
    std::printf("\nCPU time of a start on the offscreen platform (1.5 s each, user and system, threads included), "
                "median of %d:\n",
                rounds);
    std::printf("  empty journal                 %7.1f ms\n", Median(cpuEmpty) * 1e3);
    std::printf("  long journal with its index   %7.1f ms   (%.2fx)\n", Median(cpuLong) * 1e3,
                Median(cpuLong) / Median(cpuEmpty));
    std::printf("  long journal, traffic shown  %7.1f ms   (%.2fx)\n", Median(cpuCounted) * 1e3,
                Median(cpuCounted) / Median(cpuEmpty));
    std::printf("load average at end: %s\n", LoadAverage().c_str());
    return 0;
}
