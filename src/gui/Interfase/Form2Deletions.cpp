// Deleting journal data from the main window: one row, a day, a month, a year. Every deletion rewrites
// the journal atomically and then rebuilds the view as a change of the picked date does.

#include "gui/Interfase/Form2.h"

#include "core/Interfase/Journal.h"
#include "core/ReadOption/Option.h"
#include "core/common/Errors.h"
#include "core/common/Texts.h"
#include "gui/controls/TStringGrid.h"

namespace dialmera {

namespace {
const QString CannotDeleteRow = QStringLiteral("Невозможно удалить данную строку!");

// A start that went without the data lock takes it before its first write, or deletes nothing.
void TakeDataLockBeforeDeleting(InstanceGuard& guard) {
    if (const QString refusal = guard.RefuseDataWrite(QStringLiteral("Ничего не удалено.")); !refusal.isEmpty())
        throw EInOutError(refusal);
}
const QString AskPrefix = QStringLiteral("Вы действительно хотите удалить ");
} // namespace

void TForm2::CloseDeletionMenus() {
    ReleaseItem(CurrentSubItem);
    ReleaseItem(CurrentMenu);
}

bool TForm2::ConfirmDeletion(const QString& question) {
    return !TOptionRec::On(Settings->ConfirmActions) || S.dialogs.Confirm(this, AskPrefix + question);
}

void TForm2::DeleteSelectedRow() {
    CloseDeletionMenus();
    Guarded([this] {
        // The empty last row, and no row at all, hold nothing to delete.
        const int row = Table->Row();
        if (row < 1 || Table->Cell(0, row).isEmpty())
            return;
        if (S.probe.Count() == 1 && PickedIsToday() && row == Table->RowCount() - 2) {
            S.dialogs.Message(this, CannotDeleteRow);
            return;
        }
        // The row is read as the question names it: a tick may rebuild the view while the question is open,
        // and whatever row is selected then is not the one the user agreed to delete.
        const TDatePeriod day = DayOf(PickedDate());
        const QString start = LongTimeText(StrToTime(Table->Cell(1, row)));
        const QString end = LongTimeText(StrToTime(Table->Cell(2, row)));
        const QString duration = LongTimeText(StrToTime(Table->Cell(3, row)));
        if (!ConfirmDeletion(QStringLiteral("строку с номером %1?").arg(row)))
            return;
        TakeDataLockBeforeDeleting(S.instanceGuard);
        // Every record of the day that agrees to the second goes; the cost is not compared.
        RemoveFromJournal([&](const TConnectionRec& rec) {
            return day.Holds(rec.Date) && LongTimeText(rec.StartTime) == start && LongTimeText(rec.EndTime) == end &&
                   LongTimeText(rec.Duration) == duration;
        });
        RebuildView();
    });
}

void TForm2::DeletePeriod(TDatePeriod (*periodOf)(TDateTime), int shownFrom, int shownLength, const QString& suffix) {
    CloseDeletionMenus();
    Guarded([&] {
        const TDateTime picked = PickedDate();
        if (!ConfirmDeletion(QStringLiteral("данные за ") + ShortDateText(picked).mid(shownFrom, shownLength) + suffix))
            return;
        const TDatePeriod period = periodOf(picked);
        TakeDataLockBeforeDeleting(S.instanceGuard);
        RemoveFromJournal([&](const TConnectionRec& rec) { return period.Holds(rec.Date); });
        RebuildView();
    });
}

void TForm2::N6MouseUp() {
    DeleteSelectedRow();
}

// The question names the whole date, the month alone, or the year; the month deleted is that of the
// picked year only.
void TForm2::N7MouseUp() {
    DeletePeriod(DayOf, 0, 10, QStringLiteral(" число?"));
}
void TForm2::N5MouseUp() {
    DeletePeriod(MonthOf, 3, 2, QStringLiteral(" месяц?"));
}
void TForm2::N8MouseUp() {
    DeletePeriod(YearOf, 6, 4, QStringLiteral(" год?"));
}

} // namespace dialmera
