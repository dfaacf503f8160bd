// Deleting a row, a day, a month or a year from the main window: the questions, what leaves the
// journal and what stays, the running connection's row, and failures that must leave the journal whole.

#include "GuiFixture.h"
#include "core/Interfase/Journal.h"
#include "core/common/Texts.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TStringGrid.h"

#include <QDateEdit>
#include <QDir>
#include <QTest>

using namespace dialmera;

namespace {

// Runs deletions through the main window on a journal file that each test writes itself, then
// checks the file, the questions asked and the rows shown. A test writes the journal, creates the
// windows, picks a row or a date, puts its answers in Dialogs.Answers, and starts the deletion by
// a method, the menu or a key. The result is read back from disk, so a window that only looks
// right does not pass. Clock and Probe stand for time and connections, and ticks are direct calls
// of the timer's handler. Two parameterised classes run one body each over the periods and over
// the failures.
class DeletionsTest : public GuiFixture {
protected:
    // The step hook is set through a free function and not held by the fixture, so a test that
    // ended before its own reset would hand it on to the next one.
    void TearDown() override {
        SetJournalStepHook(nullptr);
        GuiFixture::TearDown();
    }

    // The end is worked out from the start and the length: Rec(Today, 1, 10) starts at 1:00:00,
    // ends at 1:10:00 and lasts 0:10:00. The same arguments give an equal record again, so the
    // expected lists are built by calling it anew.
    static TConnectionRec Rec(TDateTime date, int startHour, int minutes, double cost = 1) {
        const TDateTime start = EncodeTime(startHour, 0, 0);
        const TDateTime duration = EncodeTime(0, minutes, 0);
        return {date, start, start + duration, duration, cost};
    }

    // Opens the journal afresh on each call, so a test sees what the file holds now.
    std::vector<TConnectionRec> Journal() {
        TJournal j = OpenJournal();
        return ReadAllRecords(j);
    }

    // A journal that cannot be opened reads as no bytes, so a comparison with an earlier,
    // non-empty copy also fails when the file has gone missing. Whole bytes are stricter than
    // records: they show a rewrite that changed anything at all.
    QByteArray JournalBytes() const {
        QFile f(DataFile(JournalFileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A failed ASSERT leaves only this function, not the test that called it; callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE to stop there too.
    void ShowWindow() {
        Settings->ShowWindowAtStart = 1;
        Form2->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2.get()));
    }

    // Row 0 holds the headings, so the day's records count from 1 and Select(3) takes the third of
    // them.
    void Select(int row) { Form2->Table->setCurrentCell(row, 0); }

    // The whole menu road to a submenu item: title, "Удалить", the item.
    void FromMenu(TPanel* item) {
        // The events go straight to the widgets, with no check on the way that a submenu has
        // opened. A broken road shows in the caller, which expects exactly one question.
        QTest::mousePress(Form2->MEdit, Qt::LeftButton);
        QTest::mousePress(Form2->Label3, Qt::LeftButton);
        QTest::mouseRelease(Form2->Label3, Qt::LeftButton);
        QTest::mousePress(item, Qt::LeftButton);
        QTest::mouseRelease(item, Qt::LeftButton);
    }

    // One tick with a connection reported is enough to start the timing. The clock is moved by
    // hand, so half a second passes for the program without the test waiting for it.
    void StartTiming() {
        Probe.Connections = 1;
        Clock.AdvanceMsecs(500);
        Form2->MainTimerTimer();
        ASSERT_TRUE(Form2->ConnectionActive);
    }

    // A fixed day keeps dates and texts the same on every run. A record timed during a test is
    // expected to bear this date too, so it must agree with the day of the test clock. Today - 1
    // is the day before.
    const TDateTime Today = EncodeDate(2026, 12, 15);
};

} // namespace

TEST_F(DeletionsTest, RowThreeOfFiveIsAskedForByItsNumberAndTheRestKeepTheirOrder) {
    // Yesterday's record stands third in the file, so row 3 of the table is the fourth record, the
    // one of 4:00. Deleting by the row's number as a place in the file would take yesterday's
    // instead.
    WriteJournal({Rec(Today, 1, 10), Rec(Today, 2, 20), Rec(Today - 1, 3, 30), Rec(Today, 4, 40), Rec(Today, 5, 50),
                  Rec(Today, 6, 5)});
    CreateWindows();
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    // The headings, the day's five records and the empty last row.
    ASSERT_EQ(Form2->Table->RowCount(), 7);
    Select(3);
    Dialogs.Answers = {true};
    FromMenu(Form2->N6);
    ASSERT_EQ(Dialogs.Confirmations.size(), 1);
    EXPECT_EQ(Dialogs.Confirmations[0], QStringLiteral("Вы действительно хотите удалить строку с номером 3?"));
    const std::vector<TConnectionRec> expected = {Rec(Today, 1, 10), Rec(Today, 2, 20), Rec(Today - 1, 3, 30),
                                                  Rec(Today, 5, 50), Rec(Today, 6, 5)};
    EXPECT_EQ(Journal(), expected);
    ASSERT_EQ(Form2->Table->RowCount(), 6);
    const QStringList starts = {"1:00:00", "2:00:00", "5:00:00", "6:00:00"};
    // The rows are numbered afresh: the record of 5:00 was row 4 and is now row 3.
    for (int row = 1; row <= 4; ++row) {
        EXPECT_EQ(Form2->Table->Cell(0, row), QString::number(row));
        EXPECT_EQ(Form2->Table->Cell(1, row), starts[row - 1]);
    }
    EXPECT_FALSE(Form2->N1->isVisible());
    EXPECT_FALSE(Form2->N4->isVisible());
}

TEST_F(DeletionsTest, EveryRecordOfTheDayThatAgreesToTheSecondGoesWhateverItsCost) {
    // Row 2 is the record that cost 2. The first record has the same date, start and length and
    // goes with it, though its cost is 1. The third differs by its date and the fourth by one
    // minute of length, so both stay.
    WriteJournal({Rec(Today, 1, 10, 1), Rec(Today, 1, 10, 2), Rec(Today - 7, 1, 10, 3), Rec(Today, 1, 11, 4)});
    CreateWindows();
    Settings->ConfirmActions = 0;
    Select(2);
    Form2->DeleteSelectedRow();
    EXPECT_TRUE(Dialogs.Confirmations.isEmpty());
    EXPECT_EQ(Journal(), std::vector<TConnectionRec>({Rec(Today - 7, 1, 10, 3), Rec(Today, 1, 11, 4)}));
}

TEST_F(DeletionsTest, AnswerNoAndTheEmptyLastRowDeleteNothing) {
    WriteJournal({Rec(Today, 1, 10), Rec(Today, 2, 20)});
    CreateWindows();
    const QByteArray before = JournalBytes();
    Select(1);
    // One answer is laid ready and one question is counted. The call on row 1 uses it up, and the
    // call on the empty row must leave the count at 1.
    Dialogs.Answers = {false};
    Form2->DeleteSelectedRow();
    EXPECT_EQ(Dialogs.Confirmations.size(), 1);
    Select(3); // the empty last row
    Form2->DeleteSelectedRow();
    EXPECT_EQ(Dialogs.Confirmations.size(), 1) << "the empty row asks nothing";
    EXPECT_EQ(JournalBytes(), before);
}

TEST_F(DeletionsTest, TheHeaderRowIsNeverTheSelectedRow) {
    WriteJournal({Rec(Today, 1, 10), Rec(Today, 2, 20)});
    CreateWindows();
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    EXPECT_EQ(Form2->Table->Row(), 1);
    // A click on a heading selects nothing, nor does the up key from the first row.
    Select(2);
    // QTest sends a click to the widget it is given, not to the one under the point. The child
    // that covers the heading is therefore looked up, and the point is turned into that child's
    // own coordinates.
    const QRect heading = Form2->Table->CellRect(1, 0);
    ASSERT_FALSE(heading.isEmpty());
    QWidget* band = Form2->Table->childAt(heading.center());
    ASSERT_TRUE(band);
    QTest::mouseClick(band, Qt::LeftButton, {}, band->mapFrom(Form2->Table, heading.center()));
    EXPECT_EQ(Form2->Table->Row(), 2);
    Select(1);
    QTest::keyClick(Form2->Table, Qt::Key_Up);
    EXPECT_EQ(Form2->Table->Row(), 1);
    // An empty day: the current row is the empty row, and Delete deletes nothing.
    Form2->DateTime->setDate(QDate(2026, 12, 1));
    EXPECT_EQ(Form2->Table->Row(), 1);
    const QByteArray before = JournalBytes();
    // Two answers of yes lie ready, so a question asked by mistake would end in a deletion and
    // show in the bytes as well.
    Dialogs.Answers = {true, true};
    QTest::keyClick(Form2->Table, Qt::Key_Delete);
    EXPECT_TRUE(Dialogs.Confirmations.isEmpty());
    EXPECT_EQ(JournalBytes(), before);
}

TEST_F(DeletionsTest, TheRunningConnectionsRowIsRefusedAndEveryOtherRowGoes) {
    WriteJournal({Rec(Today, 1, 10), Rec(Today, 2, 20)});
    CreateWindows();
    ASSERT_NO_FATAL_FAILURE(StartTiming());
    // The headings, two records, the running connection's row and the empty last row: the running
    // one is row 3.
    ASSERT_EQ(Form2->Table->RowCount(), 5);
    EXPECT_EQ(Form2->Table->Cell(0, 3), QStringLiteral("3"));
    Select(3);
    Form2->DeleteSelectedRow();
    EXPECT_EQ(Dialogs.Messages, QStringList({QStringLiteral("Невозможно удалить данную строку!")}));
    EXPECT_TRUE(Dialogs.Confirmations.isEmpty());
    // The running connection is a row of the table but no record of the journal yet, so the count
    // is that of the two finished ones.
    EXPECT_EQ(Journal().size(), 2u);

    Select(1);
    Dialogs.Answers = {true};
    Form2->DeleteSelectedRow();
    EXPECT_EQ(Journal(), std::vector<TConnectionRec>({Rec(Today, 2, 20)}));
    // The running row is back, numbered after the day's records, and still the second-last.
    ASSERT_EQ(Form2->Table->RowCount(), 4);
    EXPECT_EQ(Form2->Table->Cell(0, 2), QStringLiteral("2"));
    EXPECT_EQ(Form2->Table->Cell(1, 2), LongTimeText(Form2->CurrentConnection.StartTime));
    EXPECT_TRUE(Form2->Table->Cell(0, 3).isEmpty());
}

TEST_F(DeletionsTest, TheRowAskedAboutIsDeletedWhateverATickRebuildsWhileTheQuestionIsOpen) {
    WriteJournal({Rec(Today, 1, 10), Rec(Today, 2, 20), Rec(Today, 3, 30)});
    CreateWindows();
    Settings->SaveInterval = 1;
    ASSERT_NO_FATAL_FAILURE(StartTiming());
    // Four ticks of 500 ms after the one that started the timing make the 2 seconds expected of
    // the record at the end.
    for (int i = 0; i < 4; ++i) {
        Clock.AdvanceMsecs(500);
        Form2->MainTimerTimer();
    }
    // Row 3 is the record of 3:00, and the running connection is row 4. The record to delete must
    // be settled before the question opens, as the table under it changes meanwhile.
    Select(3);
    // The connection ends while the question is open: the tick rebuilds the view and commits it.
    Dialogs.WhileAsking = [&] {
        Probe.Connections = 0;
        Clock.AdvanceMsecs(500);
        Form2->MainTimerTimer();
    };
    Dialogs.Answers = {true};
    Form2->DeleteSelectedRow();
    ASSERT_EQ(Dialogs.Confirmations,
              QStringList({QStringLiteral("Вы действительно хотите удалить строку с номером 3?")}));
    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 3u) << "two of the day's records and the connection just ended";
    // The record just committed stands last, so the first two show that 3:00 was the one removed.
    EXPECT_EQ(journal[0], Rec(Today, 1, 10));
    EXPECT_EQ(journal[1], Rec(Today, 2, 20));
    EXPECT_EQ(LongTimeText(journal[2].Duration), QStringLiteral("0:00:02"));
}

TEST_F(DeletionsTest, WithNoConnectionUpTheSecondLastRowIsAnOrdinaryRow) {
    WriteJournal({Rec(Today, 1, 10), Rec(Today, 2, 20)});
    CreateWindows();
    // With two records row 2 is the second-last, the place where a running connection would stand.
    // The refusal must therefore depend on a connection being up and not on the place alone.
    Select(2);
    Dialogs.Answers = {true};
    Form2->DeleteSelectedRow();
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
    EXPECT_EQ(Journal(), std::vector<TConnectionRec>({Rec(Today, 1, 10)}));
}

// One period to delete. The question is compared as a whole text, and the indexes in kept must be
// in rising order, as the remaining records keep theirs.
struct PeriodCase {
    const char* name;
    QDate picked;
    // An object name, by which the test finds the panel among the window's children.
    const char* item; // N7, N5 or N8
    const char* question;
    std::vector<int> kept; // indexes into the journal below
};

// DeletionsTest is already a fixture, so the parameter comes from the interface class beside it.
class PeriodDeletionTest : public DeletionsTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(PeriodDeletionTest, OnlyThePickedDayMonthOrYearLeavesTheJournal) {
    const PeriodCase c = GetParam();
    // The dates are near misses of 14.12.2004: the same day in 2003 and 2005, another day of the
    // month, the last day of November and the first day of the year. The day takes indexes 0 and
    // 6, the month 0, 2 and 6, and the year all but 1 and 3.
    const std::vector<TConnectionRec> journal = {
        Rec(EncodeDate(2004, 12, 14), 1, 10), Rec(EncodeDate(2003, 12, 14), 2, 10), Rec(EncodeDate(2004, 12, 1), 3, 10),
        Rec(EncodeDate(2005, 12, 14), 4, 10), Rec(EncodeDate(2004, 11, 30), 5, 10), Rec(EncodeDate(2004, 1, 1), 6, 10),
        Rec(EncodeDate(2004, 12, 14), 7, 10),
    };
    WriteJournal(journal);
    CreateWindows();
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    Form2->DateTime->setDate(c.picked);
    Dialogs.Answers = {true};
    FromMenu(Form2->findChild<TPanel*>(QString::fromLatin1(c.item)));
    ASSERT_EQ(Dialogs.Confirmations.size(), 1);
    EXPECT_EQ(Dialogs.Confirmations[0], QString::fromUtf8(c.question));
    std::vector<TConnectionRec> expected;
    for (int i : c.kept)
        expected.push_back(journal[i]);
    EXPECT_EQ(Journal(), expected);
    // The view is rebuilt for the picked date.
    EXPECT_EQ(Form2->Table->RowCount(), 2);
    // Each of the three periods contains the picked day, so no time is left to add up for it.
    EXPECT_EQ(Form2->Label1->text(), QStringLiteral("Общее время за день:     0:00:00"));
}

INSTANTIATE_TEST_SUITE_P(
    Periods, PeriodDeletionTest,
    ::testing::Values(
        PeriodCase{"Day",
                   QDate(2004, 12, 14),
                   "N7",
                   "Вы действительно хотите удалить данные за 14.12.2004 число?",
                   {1, 2, 3, 4, 5}},
        PeriodCase{"MonthOfThePickedYearOnly",
                   QDate(2004, 12, 14),
                   "N5",
                   "Вы действительно хотите удалить данные за 12 месяц?",
                   {1, 3, 4, 5}},
        PeriodCase{"Year", QDate(2004, 12, 14), "N8", "Вы действительно хотите удалить данные за 2004 год?", {1, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeletionsTest, ADayWithNothingToDeleteLeavesTheJournalByteIdentical) {
    WriteJournal({Rec(Today, 1, 10), Rec(Today - 1, 2, 20)});
    CreateWindows();
    // The picked day has no record at all, before or after the second write below.
    Form2->DateTime->setDate(QDate(2026, 11, 2));
    // A record of the picked month that the view has not read yet: the rebuild after the deletion shows it.
    WriteJournal({Rec(Today, 1, 10), Rec(Today - 1, 2, 20), Rec(EncodeDate(2026, 11, 5), 3, 10)});
    const QByteArray before = JournalBytes();
    Settings->ConfirmActions = 0;
    Form2->N7MouseUp();
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
    EXPECT_EQ(JournalBytes(), before);
    // Three records of 40 bytes each.
    EXPECT_EQ(before.size(), 120);
    EXPECT_EQ(Form2->Table->RowCount(), 2);
    // The 10 minutes are those of the record of 5 November, written after the view was first
    // built, so only a fresh reading can show them.
    EXPECT_EQ(Form2->Label4->text(), QStringLiteral("Общее время за месяц:   0:10:00")) << "the view was rebuilt";
}

// One way for the rewrite to fail: a folder in the scratch file's place gives a real error of the
// file system, and otherwise a step is made to fail through the hook. With the folder, failingStep
// is not used.
struct FailureCase {
    const char* name;
    bool scratchIsAFolder;
    TJournalStep failingStep;
    // The file that the error message has to name.
    const char* namedFile;
};

class DeletionFailureTest : public DeletionsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DeletionFailureTest, AFailedRewriteLeavesTheJournalWholeReportsAndDoesNotRebuild) {
    const FailureCase c = GetParam();
    WriteJournal({Rec(Today, 1, 10), Rec(Today, 2, 20), Rec(Today - 1, 3, 30)});
    CreateWindows();
    const QByteArray before = JournalBytes();
    if (c.scratchIsAFolder) {
        ASSERT_TRUE(QDir(Dir.path()).mkdir(ScratchFileName));
    }
    // A static can be used in the lambda below without being captured. It is assigned in a
    // statement of its own because an initialiser would run once only and keep the first case's
    // step for the others.
    static TJournalStep failing;
    failing = c.failingStep;
    if (!c.scratchIsAFolder)
        SetJournalStepHook([](TJournalStep step) { return step != failing; });
    Settings->ConfirmActions = 0;
    // If the rewrite went through, the day's two records would leave the file and the table would
    // fall from 4 rows to 2.
    Form2->N7MouseUp();
    SetJournalStepHook(nullptr);
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors[0].contains(QString::fromUtf8(c.namedFile))) << Dialogs.Errors[0].toStdString();
    EXPECT_EQ(JournalBytes(), before);
    // The view still shows the records: it was not rebuilt.
    EXPECT_EQ(Form2->Table->RowCount(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DeletionFailureTest,
    ::testing::Values(FailureCase{"ScratchFileIsAFolder", true, {}, "DataCopy.data"},
                      FailureCase{"ScratchCannotBeWritten", false, TJournalStep::RemoveWriteScratch, "DataCopy.data"},
                      FailureCase{"JournalCannotBeReplaced", false, TJournalStep::RemoveRename, "Data.data"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeletionsTest, DeletingTheRunningConnectionsDayKeepsItsRowAndItsRecordReachesTheJournal) {
    WriteJournal({Rec(Today, 1, 10), Rec(Today - 1, 2, 20)});
    CreateWindows();
    Settings->SaveInterval = 1;
    ASSERT_NO_FATAL_FAILURE(StartTiming());
    // The four half seconds are the 2 seconds that the connection's record must show once it has
    // ended.
    for (int i = 0; i < 4; ++i) {
        Clock.AdvanceMsecs(500);
        Form2->MainTimerTimer();
    }
    Dialogs.Answers = {true};
    Form2->N7MouseUp();
    EXPECT_EQ(Journal(), std::vector<TConnectionRec>({Rec(Today - 1, 2, 20)}));
    // The headings, the running connection and the empty last row. With the day's record gone the
    // running one is numbered 1.
    ASSERT_EQ(Form2->Table->RowCount(), 3);
    EXPECT_EQ(Form2->Table->Cell(0, 1), QStringLiteral("1"));
    EXPECT_EQ(Form2->Table->Cell(1, 1), LongTimeText(Form2->CurrentConnection.StartTime));
    // The connection ends: its last checkpoint goes into the journal after the kept record.
    Probe.Connections = 0;
    Clock.AdvanceMsecs(500);
    Form2->MainTimerTimer();
    const std::vector<TConnectionRec> after = Journal();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].Date, Today);
    EXPECT_EQ(LongTimeText(after[1].Duration), QStringLiteral("0:00:02"));
}

TEST_F(DeletionsTest, DeleteKeyReachesTheWindowFromTheTableAndFromTheDatePicker) {
    WriteJournal({Rec(Today, 1, 10), Rec(Today, 2, 20), Rec(Today, 3, 30)});
    CreateWindows();
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    Settings->ConfirmActions = 0;
    Select(1);
    Form2->Table->setFocus();
    // Each key press must take one record: 3 become 2 here, and 2 become 1 from the date picker. A
    // date field would by itself take Delete as an edit of its text, hence the check of its date
    // at the end.
    QTest::keyClick(Form2->Table, Qt::Key_Delete);
    EXPECT_EQ(Journal().size(), 2u);
    Form2->DateTime->setFocus();
    QTest::keyClick(Form2->DateTime, Qt::Key_Delete);
    EXPECT_EQ(Journal().size(), 1u);
    EXPECT_EQ(Form2->DateTime->date(), QDate(2026, 12, 15)) << "the picker keeps its date";
}
