// The connection monitor: twice a second it asks how many dial-up connections are up, times the one
// that is, prices every counted second, and checkpoints the running record every SaveInterval seconds.
//
// The operator bills every second the link is up, so the seconds are those of a clock that never steps
// (the boot-time clock), counted from the tick on which timing started: a tick that comes late, or one
// after the program got no CPU for a while, counts every second that has passed since the last one. Local
// time, which can be set, only prices each second and dates the record; when it is set while a link is
// timed, the record ends there and another one starts, as at midnight.

#include "gui/Interfase/Form2.h"

#include "core/Interfase/Journal.h"
#include "core/Interfase/Tariffs.h"
#include "core/Limits/TrafficPlan.h"
#include "core/ReadOption/Option.h"
#include "core/Report/ReadOnlyFiles.h"
#include "core/common/Errors.h"
#include "core/common/Texts.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TStringGrid.h"

#include <QStringList>
#include <algorithm>
#include <cstdlib>

namespace dialmera {

namespace {
const QString NoConnection = QStringLiteral(" Подключения нет");
const QString Connected = QStringLiteral(" Подключено: ");
const QString Spent = QStringLiteral("    Расход: ");
const QString Moved = QStringLiteral("    Трафик: ");

// The link's k-th second falls half a second before k whole seconds have passed since the tick on which its
// timing started: on the next tick for the first, as ticks come every half second. A tick up to a quarter of
// a second early (a coarse timer) counts it as well, so that the count never hangs on a tick's jitter.
constexpr std::int64_t SecondMs = 1000;
constexpr std::int64_t FirstSecondAtMs = 500;
constexpr std::int64_t EarlyTickMs = 250;

bool SameRecord(const TConnectionRec& a, const TConnectionRec& b) {
    return a.Date == b.Date && a.StartTime == b.StartTime;
}
} // namespace

void TForm2::MainTimerTimer() {
    // A failure that lasts (a checkpoint that cannot be written, a journal that cannot be opened) is
    // reported once and retried silently at every tick; the report never holds the timer up.
    Guarded(
        [this] {
            WriteProblem.clear();
            TakeDataLock();
            const int connections = S.probe.Count();
            WriteUnsavedRecords();
            if (connections == 1)
                TimeTheLink();
            else
                // With two or more connections up the rebuild keeps the checkpoint back, yet the next record's
                // first checkpoint would replace it: it goes into the journal now.
                EndTiming(connections > 1);
            PreviousConnections = connections;
            // What could not be written is reported once the rest of the tick is done: the counting goes on.
            if (!WriteProblem.isEmpty())
                throw EInOutError(WriteProblem + WaitingText());
        },
        &TickFailure);
}

void TForm2::TimeTheLink() {
    const TSteadyTime steady = S.clock.Steady();
    if (!SameLinkAfterSleep(steady)) {
        // Another link after a sleep: the old one's record ends with its last tick before the sleep.
        EndTiming(true);
        return;
    }
    const LocalMoment local = S.clock.Now();
    if (ClockStepped(local, steady) && ConnectionActive) {
        CloseRecord();
        return;
    }
    if (!ConnectionActive)
        StartTiming(local, steady);
    CountDueSeconds(local, steady);
    CountTraffic(local);
    PriceVolume();
    ShowRunningConnection();
    CheckpointWhenDue();
    ConnectionActive = true;
    WatchLimits();
    // Past midnight the old day's record is closed with every second counted, and committed. Both dates are
    // whole days: they differ exactly when their short-date texts do.
    if (CurrentConnection.Date != local.Date)
        CloseRecord();
}

void TForm2::TakeDataLock() {
    // A start that found the data folder read-only went without its lock; now that a tick may write there,
    // the lock is taken first, and while another instance holds it this one writes nothing.
    switch (S.instanceGuard.BeforeDataWrite()) {
    case InstanceGuard::TResult::Acquired:
        break;
    case InstanceGuard::TResult::HeldByOther:
        throw EInOutError(InstanceGuard::DataFolderTakenText() +
                          QStringLiteral(" Этот экземпляр больше не учитывает подключения, чтобы ни одно "
                                         "не попало в журнал дважды; закройте его (пункт «Выход»)."));
    case InstanceGuard::TResult::Unavailable:
        throw EInOutError(S.instanceGuard.Problem() + QStringLiteral(" До тех пор подключения не учитываются."));
    }
}

bool TForm2::SameLinkAfterSleep(const TSteadyTime& steady) const {
    // A sleep counts only for the link that is still the one that was up before it: same interface, never
    // down (a link made again after the wake-up has another one).
    if (!Link.Up || steady.SleptMs() - Link.SleptMs <= SleepMs)
        return true;
    const std::uint32_t now = S.probe.LastLink();
    return now != 0 && now == Link.Link;
}

bool TForm2::ClockStepped(const LocalMoment& local, const TSteadyTime& steady) {
    const std::int64_t offset = MomentMs(local) - steady.BootMs;
    const bool stepped = Link.Up && std::llabs(offset - Link.LocalOffsetMs) > ClockStepMs;
    // Followed at every tick, so that the slow correction of a clock never adds up to a step.
    Link.LocalOffsetMs = offset;
    Link.SleptMs = steady.SleptMs();
    return stepped;
}

void TForm2::EndTiming(bool commitNow) {
    const bool timed = ConnectionActive;
    if (timed || Link.Up)
        LimitWatch.ConnectionEnded();
    Link.Up = false;
    if (timed) {
        StatusBar->SetCaption(NoConnection);
        ConnectionActive = false;
        KeepUnsaved();
        if (commitNow)
            CommitPendingCheckpoint();
        LoadDayView();
    }
    SecondsSinceCheckpoint = 0;
    // A failed commit (a full disk, a journal that cannot be written) is not left for the next start: it is
    // tried again at every tick.
    RetryCommit();
}

void TForm2::StartTiming(const LocalMoment& local, const TSteadyTime& steady) {
    // A link that comes up starts its count; one that goes on into a new record keeps it.
    if (!Link.Up) {
        Link.Up = true;
        Link.StartMs = steady.BootMs;
        Link.Counted = 0;
        Link.Link = S.probe.LastLink();
        // A link seen coming up since the last tick has moved only its own bytes so far: all of them count.
        // The same interface back (its carrier lost a moment) keeps its counters: the last record counted
        // them up to its last reading, from which this one goes on.
        if (TrafficMeter.LastLink() != std::optional(Link.Link))
            TrafficMeter.Reset();
        TrafficFromNow = PreviousConnections != 0;
    }
    ConnectionTime = 0;
    ConnectionCost = 0;
    ConnectionTimeCost = 0;
    ConnectionVolumeCost = 0;
    ConnectionTraffic = {};
    ConnectionFree = {};
    FreeWatched = false;
    TrafficKnown = false;
    SecondsSinceCheckpoint = 0;
    CheckpointOwed = false;
    CurrentConnection.Date = local.Date;
    CurrentConnection.StartTime = local.Time;
    CurrentConnection.EndTime = local.Time;
    CurrentConnection.Duration = ConnectionTime;
    CurrentConnection.Cost = ConnectionCost;
    NewRecord = true;
    // Before the start has filled the view, the fill adds the running row itself.
    if (PickedIsToday() && DayViewReady)
        AddRunningRow();
}

void TForm2::CountDueSeconds(const LocalMoment& local, const TSteadyTime& steady) {
    const std::int64_t due = (steady.BootMs - Link.StartMs + FirstSecondAtMs + EarlyTickMs) / SecondMs;
    if (due <= Link.Counted)
        return;
    // The old day's record takes the seconds up to the first one of the new day (its end can read 0:00:00);
    // a late tick leaves the later ones to the new day's record.
    const std::int64_t dayEndsMs = (static_cast<std::int64_t>(CurrentConnection.Date) + 1) * 86400000 + SecondMs;
    const std::int64_t localMs = MomentMs(local);
    while (Link.Counted < due) {
        // Each second priced at the local time it fell on (now, for one counted a little early).
        const std::int64_t late =
            std::max<std::int64_t>(0, steady.BootMs - (Link.StartMs + (Link.Counted + 1) * SecondMs - FirstSecondAtMs));
        const LocalMoment at = late == 0 ? local : MomentOfMs(localMs - late);
        if (late != 0 && localMs - late >= dayEndsMs)
            break;
        ++Link.Counted;
        ++SecondsSinceCheckpoint;
        ConnectionTime = ConnectionTime + EncodeTime(0, 0, 1);
        ConnectionTimeCost = ConnectionTimeCost + PricePerSecond(*Settings, at);
        CurrentConnection.EndTime = at.Time;
    }
    ConnectionCost = ConnectionTimeCost + ConnectionVolumeCost;
    CurrentConnection.Duration = ConnectionTime;
    CurrentConnection.Cost = RoundMoney(ConnectionCost);
}

void TForm2::CountTraffic(const LocalMoment& local) {
    // Once a tick, with the link the probe has just found: a link made again under the same name is told
    // apart by its interface index.
    const std::uint32_t link = S.probe.LastLink();
    const std::optional<TTraffic> counters = S.counters.Read(link);
    TrafficKnown = TrafficKnown || counters.has_value();
    // The free share is kept from the first tick on which free hours are set, that of a link's first reading
    // included: a record that ends there has its share (of nothing) beside its traffic.
    const std::vector<TFreeWindow>& free = LimitWatch.Limits().FreeTraffic;
    FreeWatched = FreeWatched || !free.empty();
    if (TrafficFromNow) {
        if (counters)
            TrafficMeter.Resume(link, *counters);
        TrafficFromNow = !counters;
        return;
    }
    const TTraffic moved = TrafficMeter.Advance(link, counters);
    ConnectionTraffic += moved;
    // What moved since the last tick belongs to the hour of this one: half a second at most on the wrong side
    // of a window's edge.
    if (!free.empty() && IsFreeTime(free, local.Time))
        ConnectionFree += moved;
}

std::optional<TTraffic> TForm2::RunningTraffic() const {
    return TrafficKnown ? std::optional(ConnectionTraffic) : std::nullopt;
}

std::optional<TTraffic> TForm2::RunningFree() const {
    return TrafficKnown && FreeWatched ? std::optional(ConnectionFree) : std::nullopt;
}

std::uint64_t TForm2::CountedBefore() {
    const TLimitWatch::TPeriodSoFar& period = LimitWatch.PeriodBefore(CurrentConnection);
    std::uint64_t counted = period.Counted;
    // Records that a full disk holds in memory are in no file yet, and count as well.
    for (std::size_t i = 0; i < UnsavedRecords.size(); ++i)
        if (UnsavedTraffic[i] && period.Period.Holds(UnsavedRecords[i].Date))
            counted = SaturatedSum(counted, CountedOf(UnsavedTraffic[i]->Total(), UnsavedFree[i].value_or(TTraffic{})));
    return counted;
}

void TForm2::PriceVolume() {
    const TLimits& limits = LimitWatch.Limits();
    if (!TrafficKnown || (!limits.MbPrice && !limits.TrafficBytes))
        return;
    // Apart from the monitor's own failures: a period that cannot be read leaves the money as it stands,
    // and the next tick reads it again.
    Guarded(
        [&] {
            const std::uint64_t counted = CountedOf(ConnectionTraffic.Total(), ConnectionFree);
            const std::uint64_t before = limits.TrafficBytes ? CountedBefore() : 0;
            if (limits.MbPrice) {
                const double volume = VolumeCost(limits, counted, before);
                if (volume != ConnectionVolumeCost) {
                    ConnectionVolumeCost = volume;
                    ConnectionCost = ConnectionTimeCost + ConnectionVolumeCost;
                    CurrentConnection.Cost = RoundMoney(ConnectionCost);
                }
            }
            if (limits.TrafficBytes) {
                LimitWatch.TrafficTick(CurrentConnection.Date, SaturatedSum(before, counted),
                                       [this](const TLimitNotice& n) { ShowLimitNotice(n); });
            }
        },
        &PlanFailure);
}

void TForm2::ShowRunningConnection() {
    QString text = Connected + LongTimeText(ConnectionTime) + Spent + RoundedMoneyText(ConnectionCost);
    if (Traffic) {
        const std::optional<TTraffic> moved = RunningTraffic();
        text += Moved + TrafficText(moved ? std::optional(moved->Total()) : std::nullopt);
    }
    StatusBar->SetCaption(text);
}

void TForm2::CheckpointWhenDue() {
    // An interval of 0 cannot come from the settings window; it counts as one second.
    const int interval = std::max<int>(1, Settings->SaveInterval);
    if (SecondsSinceCheckpoint < interval || !TryCheckpoint())
        return;
    // Totals before the journal's have been read would be wrong figures: the fill shows them.
    if (DayViewReady)
        ShowRunningTotals();
    SecondsSinceCheckpoint = 0;
}

void TForm2::ShowRunningTotals() {
    const TDateTime picked = PickedDate();
    const auto withRunning = [this](TTrafficSum sum) {
        sum.Add(RunningTraffic());
        return TrafficText(sum.Shown());
    };
    if (DayOf(picked).Holds(CurrentConnection.Date)) {
        THoursCounter hours = DayHours;
        const TDateTime time = AddDuration(hours, DayTime, ConnectionTime);
        Label1->SetText(DayTotalText(hours, time));
        Label5->SetText(DayCostText(RoundedMoneyText(DayCost + ConnectionCost)));
        if (Traffic)
            Label7->SetText(DayTrafficText(withRunning(DayTraffic)));
    }
    if (MonthOf(picked).Holds(CurrentConnection.Date)) {
        THoursCounter hours = MonthHours;
        const TDateTime time = AddDuration(hours, MonthTime, ConnectionTime);
        Label4->SetText(MonthTotalText(hours, time));
        Label6->SetText(MonthCostText(RoundedMoneyText(MonthCost + ConnectionCost)));
        if (Traffic)
            Label8->SetText(MonthTrafficText(withRunning(MonthTraffic)));
    }
}

void TForm2::WatchLimits() {
    // Apart from the monitor's own failures: a limit that cannot be checked never stops the timing.
    Guarded(
        [this] {
            LimitWatch.Tick(CurrentConnection, ConnectionCost, Settings->SaveInterval,
                            [this](const TLimitNotice& n) { ShowLimitNotice(n); });
        },
        &LimitFailure);
}

void TForm2::ShowLimitNotice(const TLimitNotice& notice) {
    S.notifications.Show(notice.Title, notice.Text, notice.Reached ? NoticeUrgency::Critical : NoticeUrgency::Normal);
}

void TForm2::CloseRecord() {
    ConnectionActive = false;
    if (!TryCheckpoint())
        KeepUnsaved();
    SecondsSinceCheckpoint = 0;
    // A clock set within the day leaves the rebuild nothing to commit by itself.
    CommitPendingCheckpoint();
    LoadDayView();
}

bool TForm2::TryCheckpoint() {
    try {
        SaveCheckpoint();
        CheckpointOwed = false;
        return true;
    } catch (const EInOutError& e) {
        CheckpointOwed = true;
        NoteWriteProblem(e.Message());
        return false;
    }
}

void TForm2::KeepUnsaved() {
    if (!CheckpointOwed)
        return;
    // Its earlier checkpoint, if any, stays in "Process" uncommitted: this record replaces it there.
    UnsavedRecords.push_back(CurrentConnection);
    UnsavedTraffic.push_back(RunningTraffic());
    UnsavedFree.push_back(RunningFree());
    CheckpointOwed = false;
    NewRecord = false;
}

void TForm2::WriteUnsavedRecords() {
    if (UnsavedRecords.empty())
        return;
    try {
        while (!UnsavedRecords.empty()) {
            const TConnectionRec rec = UnsavedRecords.front();
            const std::optional<TTraffic> traffic = UnsavedTraffic.front();
            const std::optional<TTraffic> free = UnsavedFree.front();
            // "Process" holds an earlier checkpoint of this record, which this one replaces, or another
            // record's, which goes into the journal first.
            if (const auto held = ReadCheckpoint(); held && !SameRecord(TConnectionRec::Decode(held->data()), rec)) {
                TJournal journal = OpenJournal();
                if (const QString problem = CommitCheckpoint(journal); !problem.isEmpty())
                    throw EInOutError(problem);
            }
            WriteCheckpoint(rec, traffic, free);
            UnsavedRecords.pop_front();
            UnsavedTraffic.pop_front();
            UnsavedFree.pop_front();
            LimitWatch.JournalGrew();
            // On disk now; a commit that fails leaves it in "Process", where the usual retry takes it.
            CommitWaiting = true;
            TJournal journal = OpenJournal();
            const QString problem = CommitCheckpoint(journal);
            CommitWaiting = !problem.isEmpty();
            if (!problem.isEmpty())
                throw EInOutError(problem);
        }
        RebuildView();
    } catch (const EInOutError& e) {
        NoteWriteProblem(e.Message());
    }
}

void TForm2::NoteWriteProblem(const QString& text) {
    if (WriteProblem.isEmpty())
        WriteProblem = text;
}

QString TForm2::WaitingText() const {
    QStringList waiting;
    for (const TConnectionRec& rec : UnsavedRecords)
        waiting << QStringLiteral("подключение %1 с %2, %3")
                       .arg(ShortDateText(rec.Date), LongTimeText(rec.StartTime), LongTimeText(rec.Duration));
    if (ConnectionActive && CheckpointOwed)
        waiting << QStringLiteral("идущее подключение с %1 (оно учитывается дальше)")
                       .arg(LongTimeText(CurrentConnection.StartTime));
    if (waiting.isEmpty())
        return {};
    return QStringLiteral(" Ждут записи в памяти программы: %1. Всё будет записано, как только это удастся; если "
                          "закрыть программу раньше, это время пропадёт.")
        .arg(waiting.join(QStringLiteral("; ")));
}

void TForm2::SaveCheckpoint() {
    const int r = Table->RowCount() - 2;
    // Records that wait in memory go first, in their order.
    if (!UnsavedRecords.empty())
        throw EInOutError(QStringLiteral("Записи прошлых подключений ещё не записаны."));
    // A checkpoint left by an earlier record whose commit failed must not be replaced: until it is in
    // the journal the new record writes none, and every later tick tries the commit again.
    if (NewRecord) {
        CommitPendingCheckpoint();
        if (CheckpointPending())
            throw EInOutError(QStringLiteral("Не удалось перенести запись прошлого подключения из «%1» в журнал "
                                             "«%2». Новое подключение не будет записано, пока это не удастся.")
                                  .arg(CheckpointFileName, JournalFileName));
    }
    WriteCheckpoint(CurrentConnection, RunningTraffic(), RunningFree());
    NewRecord = false;
    if (!PickedIsToday() || !DayViewReady)
        return;
    FillRow(r, CurrentConnection, RunningTraffic());
}

} // namespace dialmera
