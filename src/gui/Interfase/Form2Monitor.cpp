// The connection monitor: twice a second it asks how many dial-up connections are up, times the one
// that is, prices every counted second, and checkpoints the running record every SaveInterval seconds.

#include "Interfase/Form2.h"

#include "Interfase/Journal.h"
#include "Interfase/Tariffs.h"
#include "ReadOption/Option.h"
#include "common/Errors.h"
#include "common/Texts.h"
#include "controls/TLabel.h"
#include "controls/TPanel.h"
#include "controls/TStringGrid.h"
#include "platform/InstanceGuard.h"

#include <algorithm>

namespace dialmera {

namespace {
const QString NoConnection = QStringLiteral(" Подключения нет");
const QString Connected = QStringLiteral(" Подключено: ");
const QString Spent = QStringLiteral("    Расход: ");
} // namespace

void TForm2::MainTimerTimer() {
    // A failure that lasts (a checkpoint that cannot be written, a journal that cannot be opened) is
    // reported once and retried silently at every tick; the report never holds the timer up.
    Guarded(
        [this] {
            // A start that found the data folder read-only went without its lock; now that a tick may write
            // there, the lock is taken first, and while another instance holds it this one writes nothing.
            switch (InstanceGuard::BeforeDataWrite()) {
            case InstanceGuard::TResult::Acquired:
                break;
            case InstanceGuard::TResult::HeldByOther:
                throw EInOutError(InstanceGuard::DataFolderTakenText() +
                                  QStringLiteral(" Этот экземпляр больше не учитывает подключения, чтобы ни одно "
                                                 "не попало в журнал дважды; закройте его (пункт «Выход»)."));
            case InstanceGuard::TResult::Unavailable:
                throw EInOutError(InstanceGuard::DataLockProblem() +
                                  QStringLiteral(" До тех пор подключения не учитываются."));
            }
            const int connections = S.probe.Count();
            if (connections != 1) {
                if (ConnectionActive) {
                    TimerTicks = 0;
                    StatusBar->SetCaption(NoConnection);
                    ConnectionActive = false;
                    LimitWatch.ConnectionEnded();
                    // With two or more connections up the rebuild keeps the checkpoint back, yet the next
                    // record's first checkpoint would replace it: it goes into the journal now.
                    if (connections > 1)
                        CommitPendingCheckpoint();
                    LoadDayView();
                }
                // A failed commit (a full disk, a journal that cannot be written) is not left for the next
                // start: it is tried again at every tick.
                RetryCommit();
                return;
            }

            if (!ConnectionActive) {
                ConnectionTime = 0;
                ConnectionCost = 0;
                const LocalMoment start = S.clock.Now();
                CurrentConnection.Date = start.Date;
                CurrentConnection.StartTime = start.Time;
                CurrentConnection.EndTime = S.clock.Now().Time;
                CurrentConnection.Duration = ConnectionTime;
                CurrentConnection.Cost = ConnectionCost;
                NewRecord = true;
                if (PickedIsToday())
                    AddRunningRow();
            }

            ++TimerTicks;
            if (TimerTicks % 2 == 0) {
                ConnectionTime = ConnectionTime + EncodeTime(0, 0, 1);
                CurrentConnection.Duration = ConnectionTime;
                CurrentConnection.EndTime = S.clock.Now().Time;
                ConnectionCost = ConnectionCost + PricePerSecond(*Settings, S.clock.Now());
                CurrentConnection.Cost = RoundMoney(ConnectionCost);
            }

            StatusBar->SetCaption(Connected + LongTimeText(ConnectionTime) + Spent + RoundedMoneyText(ConnectionCost));

            // An interval of 0 cannot come from the settings window; it counts as one second.
            const int interval = std::max<int>(1, Settings->SaveInterval);
            if (TimerTicks >= 2 * interval) {
                SaveCheckpoint();
                const TDateTime picked = PickedDate();
                if (DayOf(picked).Holds(CurrentConnection.Date)) {
                    THoursCounter hours = DayHours;
                    const TDateTime time = AddDuration(hours, DayTime, ConnectionTime);
                    Label1->SetText(DayTotalText(hours, time));
                    Label5->SetText(DayCostText(RoundedMoneyText(DayCost + ConnectionCost)));
                }
                if (MonthOf(picked).Holds(CurrentConnection.Date)) {
                    THoursCounter hours = MonthHours;
                    const TDateTime time = AddDuration(hours, MonthTime, ConnectionTime);
                    Label4->SetText(MonthTotalText(hours, time));
                    Label6->SetText(MonthCostText(RoundedMoneyText(MonthCost + ConnectionCost)));
                }
                TimerTicks = 0;
            }

            ConnectionActive = true;

            // Apart from the monitor's own failures: a limit that cannot be checked never stops the timing.
            Guarded(
                [this] {
                    LimitWatch.Tick(
                        CurrentConnection, ConnectionCost, Settings->SaveInterval, [this](const TLimitNotice& n) {
                            S.notifications.Show(n.Title, n.Text,
                                                 n.Reached ? NoticeUrgency::Critical : NoticeUrgency::Normal);
                        });
                },
                &LimitFailure);

            // Past midnight the old day's record is closed with every second counted, and committed.
            if (ShortDateText(CurrentConnection.Date) != ShortDateText(S.clock.Today())) {
                TimerTicks = 0;
                ConnectionActive = false;
                SaveCheckpoint();
                LoadDayView();
            }
        },
        &TickFailure);
}

void TForm2::SaveCheckpoint() {
    const int r = Table->RowCount() - 2;
    // A checkpoint left by an earlier record whose commit failed must not be replaced: until it is in
    // the journal the new record writes none, and every later tick tries the commit again.
    if (NewRecord) {
        CommitPendingCheckpoint();
        if (CheckpointPending())
            throw EInOutError(QStringLiteral("Не удалось перенести запись прошлого подключения из «%1» в журнал "
                                             "«%2». Новое подключение не будет записано, пока это не удастся.")
                                  .arg(CheckpointFileName, JournalFileName));
    }
    WriteCheckpoint(CurrentConnection);
    NewRecord = false;
    if (!PickedIsToday())
        return;
    FillRow(r, CurrentConnection);
}

} // namespace dialmera
