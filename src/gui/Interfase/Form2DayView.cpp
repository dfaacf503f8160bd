// The day view: the picked date's connections in the table, and the day's and the month's totals of
// time and money under it (and of traffic, while it is shown), rebuilt from the journal.

#include "gui/Interfase/Form2.h"

#include "core/Interfase/Journal.h"
#include "core/Interfase/TrafficFiles.h"
#include "core/common/Errors.h"
#include "core/common/Texts.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TStringGrid.h"

#include <QDateEdit>

namespace dialmera {

namespace {
const QStringList Headers = {QStringLiteral("№"),        QStringLiteral("Начало"),  QStringLiteral("Конец"),
                             QStringLiteral("Длительн"), QStringLiteral("Расходы"), QStringLiteral("Трафик")};
// The traffic's column: the last.
constexpr int TrafficColumn = 5;
// The traffic panel's height, by which the window grows with it.
constexpr int TrafficPanelHeight = 33;

QString ReceivedAndSent(const std::optional<TTraffic>& traffic) {
    return TrafficText(traffic ? std::optional(traffic->Total()) : std::nullopt);
}
} // namespace

void TForm2::ShowTraffic(bool on) {
    if (on == Traffic)
        return;
    Traffic = on;
    const int wider = on ? TrafficColumnWidth + 1 : -(TrafficColumnWidth + 1);
    SetClientSize(ClientArea()->size() + QSize(wider, on ? TrafficPanelHeight : -TrafficPanelHeight));
    // What the layout puts at the right edge stays there.
    for (QWidget* right :
         {static_cast<QWidget*>(Svernut), static_cast<QWidget*>(Zakr), static_cast<QWidget*>(DateTime)})
        right->move(right->x() + wider, right->y());
    Table->setColumnCount(on ? TrafficColumn + 1 : TrafficColumn);
    if (on) {
        Table->setColumnWidth(TrafficColumn, TrafficColumnWidth + 1);
        // The selected row is selected across the new column too.
        if (Table->currentRow() >= 0)
            Table->selectRow(Table->currentRow());
    }
    TrafficPanel->setVisible(on);
    Docks()->activate();
    // Before its first paint the window opens at the centre of the screen, as the layout's window does; later
    // it grows from where it stands, and one grown at the screen's edge comes back onto the screen.
    const QRect screen = ScreenArea(this);
    move(FirstPaintDone ? CentredOn(QRect(pos(), size()), size(), screen) : CentredOn(screen, size(), screen));

    if (!DayViewReady) {
        ShowViewNotReady();
        return;
    }
    Guarded([this] {
        RebuildView();
        if (ConnectionActive) {
            ShowRunningConnection();
            ShowRunningTotals();
        }
    });
}

TDateTime TForm2::PickedDate() const {
    const QDate d = DateTime->date();
    return EncodeDate(d.year(), d.month(), d.day());
}

bool TForm2::PickedIsToday() const {
    return ShortDateText(PickedDate()) == ShortDateText(S.clock.Today());
}

void TForm2::FillRow(int row, const TConnectionRec& rec, const std::optional<TTraffic>& traffic) {
    Table->SetCell(0, row, QString::number(row));
    Table->SetCell(1, row, LongTimeText(rec.StartTime));
    Table->SetCell(2, row, LongTimeText(rec.EndTime));
    Table->SetCell(3, row, LongTimeText(rec.Duration));
    Table->SetCell(4, row, MoneyText(rec.Cost));
    if (Traffic)
        Table->SetCell(TrafficColumn, row, ReceivedAndSent(traffic));
}

void TForm2::EmptyRow(int row) {
    for (int c = 0; c < Table->ColCount(); ++c)
        Table->SetCell(c, row, {});
}

void TForm2::AddRunningRow() {
    const int r = Table->RowCount();
    Table->SetRowCount(r + 1);
    EmptyRow(r);
    FillRow(r - 1, CurrentConnection, RunningTraffic());
}

QString TForm2::CommitPendingCheckpoint() {
    // While records wait in memory, "Process" may hold an earlier checkpoint of one of them, which only that
    // record may replace: they are written, in order, before anything is committed again.
    if (!UnsavedRecords.empty() || !CheckpointPending())
        return {};
    CommitWaiting = true; // until it is known to have gone through
    TJournal journal = OpenJournal();
    const QString problem = CommitCheckpoint(journal);
    CommitWaiting = !problem.isEmpty();
    return problem;
}

void TForm2::RetryCommit() {
    // Only after a failure: an idle tick stays free of file operations.
    if (!CommitWaiting || !UnsavedRecords.empty())
        return;
    if (!CheckpointPending()) {
        CommitWaiting = false;
        return;
    }
    const QString problem = CommitPendingCheckpoint();
    if (!problem.isEmpty())
        throw EInOutError(problem + QStringLiteral(" Запись подключения ждёт в файле «%1» и будет перенесена в "
                                                   "журнал, как только это удастся.")
                                        .arg(CheckpointFileName));
    if (!CheckpointPending())
        RebuildView();
}

bool TForm2::CommitConditionHolds() const {
    // While records wait in memory they go first (WriteUnsavedRecords).
    return UnsavedRecords.empty() &&
           (S.probe.Count() == 0 || ShortDateText(CurrentConnection.Date) != ShortDateText(S.clock.Today()));
}

void TForm2::CommitAtStart() {
    const bool commit = CommitConditionHolds();
    CommitWaiting = CommitWaiting || commit;
    TJournal journal = OpenJournal();
    if (commit)
        CommitWaiting = !CommitCheckpoint(journal).isEmpty();
}

void TForm2::ShowViewNotReady() {
    Table->SetRowCount(2);
    for (int c = 0; c < Table->ColCount(); ++c)
        Table->SetCell(c, 0, Headers[c]);
    EmptyRow(1);
    for (TLabel* label : {Label1, Label4, Label5, Label6, Label7, Label8})
        label->SetText({});
}

void TForm2::FillDayView() {
    if (!DayViewReady)
        Guarded([this] { RebuildView(); }, &StartFailure);
}

void TForm2::LoadDayView() {
    DayHours = MonthHours = 0;
    DayTime = MonthTime = 0;
    DayCost = MonthCost = 0;
    DayTraffic = MonthTraffic = {};
    int n = 1;

    Table->SetRowCount(2);
    for (int c = 0; c < Table->ColCount(); ++c)
        Table->SetCell(c, 0, Headers[c]);
    EmptyRow(1);

    // The checkpoint stays in "Process" only while a connection of today is being timed.
    const bool commit = CommitConditionHolds();
    // A journal that cannot be opened keeps the record waiting as well.
    CommitWaiting = CommitWaiting || commit;
    TJournal journal = OpenJournal();
    if (commit)
        CommitWaiting = !CommitCheckpoint(journal).isEmpty();

    const TDateTime picked = PickedDate();
    const TDatePeriod day = DayOf(picked);
    const TDatePeriod month = MonthOf(picked);
    // The traffic file is read only while the traffic is shown.
    std::optional<TTrafficLookup> traffic;
    if (Traffic)
        traffic.emplace();
    // Only the month's records are read where the index matches; otherwise the whole journal, once.
    journal.ForEachInPeriod(month, [&](std::int64_t number, const TConnectionRec& rec) {
        const std::optional<TTraffic> moved = traffic ? traffic->Of(number, rec) : std::nullopt;
        // A record of values no sound program writes is listed, and left out of the sums as the report does.
        const bool counts = CountsInTotals(rec);
        if (counts) {
            MonthTime = AddDuration(MonthHours, MonthTime, rec.Duration);
            MonthCost += rec.Cost;
            MonthTraffic.Add(moved);
        }
        if (!day.Holds(rec.Date))
            return;
        Table->SetRowCount(n + 2);
        FillRow(n, rec, moved);
        ++n;
        EmptyRow(n);
        if (counts) {
            DayTime = AddDuration(DayHours, DayTime, rec.Duration);
            DayCost += rec.Cost;
            DayTraffic.Add(moved);
        }
    });

    Label1->SetText(DayTotalText(DayHours, DayTime));
    Label4->SetText(MonthTotalText(MonthHours, MonthTime));
    Label5->SetText(DayCostText(MoneyText(DayCost)));
    Label6->SetText(MonthCostText(MoneyText(MonthCost)));
    Label7->SetText(Traffic ? DayTrafficText(TrafficText(DayTraffic.Shown())) : QString());
    Label8->SetText(Traffic ? MonthTrafficText(TrafficText(MonthTraffic.Shown())) : QString());
    DayViewReady = true;

    // Something else than a file in the checkpoint's place was passed by: the view is whole, and the
    // user is told.
    if (const QString problem = CheckpointProblem(); !problem.isEmpty())
        throw EInOutError(problem);
}

void TForm2::RebuildView() {
    LoadDayView();
    // Until the monitor has started timing the connection there is no record to show for it.
    const bool oneConnection = S.probe.Count() == 1;
    if (oneConnection && ConnectionActive && PickedIsToday())
        AddRunningRow();
}

void TForm2::DateTimeChange() {
    Guarded([this] { RebuildView(); });
}

} // namespace dialmera
