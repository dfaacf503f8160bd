// Cost of one monitor tick: the common tick that only counts and shows, and the tick that checkpoints.

#include "core/Limits/Limits.h"
#include "core/ReadOption/Option.h"
#include "core/common/Paths.h"
#include "gui/Interfase/Form2.h"
#include "platform/fake/FakeServices.h"
#include "platform/linux/NetlinkLinkCounters.h"
#include "platform/linux/SystemClock.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>

using namespace dialmera;

namespace {

struct Program : FakeServices {
    QTemporaryDir Dir;
    std::unique_ptr<TForm2> Form;

    explicit Program(int saveInterval, const QByteArray& limits = {}, int hour = 12) {
        SetExeFolder(Dir.path());
        if (!limits.isEmpty()) {
            QFile file(DataFile(LimitsFileName));
            if (file.open(QIODevice::WriteOnly))
                file.write(limits);
        }
        Clock.Set(2026, 12, 15, hour, 0, 0);
        Form = std::make_unique<TForm2>(Svc);
        Form->FillDayView();
        Form->MainTimer->stop();
        Settings->SaveInterval = static_cast<std::uint8_t>(saveInterval);
        Probe.Connections = 1;
        Tick(); // timing starts
    }
    void Tick() {
        Clock.AdvanceMsecs(500);
        Form->MainTimerTimer();
    }
};

// Interval 60: 119 of every 120 ticks write nothing.
void BM_TickWithoutCheckpoint(benchmark::State& state) {
    Program p(60);
    for (auto _ : state) {
        if (p.Form->SecondsSinceCheckpoint >= 60 - 2)
            p.Form->SecondsSinceCheckpoint = 0; // keep clear of the checkpoint
        p.Tick();
    }
}
BENCHMARK(BM_TickWithoutCheckpoint);

// The same with both limits set, never reached: what the limits add to a tick while a connection runs (a
// look at the file once a minute included).
void BM_TickWithoutCheckpointWithLimits(benchmark::State& state) {
    Program p(60, "month = 999999999\nconnection = 99999:00:00\n");
    for (auto _ : state) {
        if (p.Form->SecondsSinceCheckpoint >= 60 - 2)
            p.Form->SecondsSinceCheckpoint = 0;
        p.Tick();
    }
}
BENCHMARK(BM_TickWithoutCheckpointWithLimits);

// Ticks of a link that moves 1400 bytes each way a tick (a steady 5.6 KB/s), at noon or at 3 in the night,
// without a plan and with one: a quota long passed (so that every tick's bytes are priced), free hours,
// a price per megabyte rounded to a unit. What a plan adds to a tick: the hour looked up in the free
// windows, the period's traffic (its journal read once a record), the volume's money and the quota's notice.
void MovingTraffic(benchmark::State& state, int hour, const QByteArray& limits) {
    Program p(60, limits, hour);
    TTraffic counters{0, 0};
    p.Counters.Links[p.Probe.Link] = counters;
    p.Tick(); // the link's counters known from here on
    for (auto _ : state) {
        if (p.Form->SecondsSinceCheckpoint >= 60 - 2)
            p.Form->SecondsSinceCheckpoint = 0;
        counters.Received += 1400;
        counters.Sent += 1400;
        p.Counters.Links[p.Probe.Link] = counters;
        p.Tick();
    }
}
const QByteArray Plan = "traffic = 1 KB\nfree_traffic = 01:00-07:00\nmb_price = 0,5\ntraffic_unit = 100 KB\n";

void BM_TickMovingTraffic(benchmark::State& state) {
    MovingTraffic(state, 12, {});
}
BENCHMARK(BM_TickMovingTraffic);

void BM_TickMovingTrafficWithPlan(benchmark::State& state) {
    MovingTraffic(state, 12, Plan);
}
BENCHMARK(BM_TickMovingTrafficWithPlan);

void BM_TickMovingTrafficWithPlanInFreeHours(benchmark::State& state) {
    MovingTraffic(state, 3, Plan);
}
BENCHMARK(BM_TickMovingTrafficWithPlanInFreeHours);

// Ticks of a main window on services of its own (a real clock, real counters) beside the fakes, timing
// from its first tick; `advance` moves a fake clock on before each.
void TickWith(benchmark::State& state, Services live, const std::function<void()>& advance) {
    TForm2 form(live);
    form.FillDayView();
    form.MainTimer->stop();
    Settings->SaveInterval = 60;
    form.MainTimerTimer(); // timing starts
    for (auto _ : state) {
        if (form.SecondsSinceCheckpoint >= 60 - 2)
            form.SecondsSinceCheckpoint = 0;
        advance();
        form.MainTimerTimer();
    }
}

// The same with the machine's own clock, as the program reads it (the fake clock costs nothing to read): the
// local time and the steady clocks at every tick.
void BM_TickWithoutCheckpointSystemClock(benchmark::State& state) {
    Program p(60);
    SystemClock clock;
    TickWith(state,
             Services{clock, p.Probe, p.Dialogs, p.Desktop, p.Tray, p.Autostart, p.Notifications, p.Windowing, p.Guard,
                      p.Counters},
             [] {});
}
BENCHMARK(BM_TickWithoutCheckpointSystemClock);

// The same with the link's counters read from the kernel at every tick, as the program reads them: the
// loopback (index 1) stands for the link, so that the read is a real one on any machine.
void BM_TickWithoutCheckpointRealCounters(benchmark::State& state) {
    Program p(60);
    NetlinkLinkCounters counters;
    p.Probe.Link = 1;
    TickWith(state,
             Services{p.Clock, p.Probe, p.Dialogs, p.Desktop, p.Tray, p.Autostart, p.Notifications, p.Windowing,
                      p.Guard, counters},
             [&p] { p.Clock.AdvanceMsecs(500); });
}
BENCHMARK(BM_TickWithoutCheckpointRealCounters);

// Every measured tick writes the checkpoint (and every other one counts a second).
void BM_TickWithCheckpoint(benchmark::State& state) {
    Program p(1);
    for (auto _ : state) {
        p.Form->SecondsSinceCheckpoint = 1;
        p.Tick();
    }
}
BENCHMARK(BM_TickWithCheckpoint);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
