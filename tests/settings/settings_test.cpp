// The settings window: saving with its checks, the buttons, keys and hints, and what Apply does to the
// three windows.

#include "GuiFixture.h"
#include "core/Interfase/Tariffs.h"
#include "core/common/Texts.h"
#include "gui/controls/Colors.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TSpinEdit.h"
#include "gui/controls/TStringGrid.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCharFormat>
#include <QTimer>

using namespace dialmera;

namespace {

// Drives the settings window by its controls and checks the results in three places: the bytes of
// "Option.opt", the running Settings and the controls of the three windows. Showing a window reads
// the file and applies it, so a test usually saves a TOption first and then calls Open;
// "Применить" and "ОК" check the entries, write the file and apply it again. The fixture's
// Dialogs, Clock, Probe, Counters and Autostart let a test set or read what would otherwise reach
// the user or the system. SetUp creates the windows without showing them, so that a test can
// prepare files beforehand.
class SettingsTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        CreateWindows();
    }

    void Open() {
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1.get()));
    }

    // An unreadable or absent file gives an empty array. Tests compare whole readings to prove
    // that nothing at all was written.
    QByteArray FileBytes() const {
        QFile f(DataFile(QStringLiteral("Option.opt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Decodes the file itself instead of asking Settings, so that what was written and what the
    // program is using can be checked apart.
    TOptionRec OnDisk() const { return TOptionRec::Decode(FileBytes()); }

    // The panels act on the release, so both halves of the click are needed.
    void Click(TPanel* panel) {
        QTest::mousePress(panel, Qt::LeftButton);
        QTest::mouseRelease(panel, Qt::LeftButton);
    }
    // Column first, then row, the reverse of QTableWidget's setCurrentCell(row, column) used
    // elsewhere in these tests. The text goes straight into the cell without the filter on typed
    // characters, so even "old" can be stored.
    void Cell(int col, int row, const QString& text) { Form1->Table->SetCell(col, row, text); }
    // Typed as a user types: the first key opens the cell's editor, the others go where the focus is.
    static void Type(const QString& text) {
        // The character travels as the event's text, with no key code of its own. The focus widget
        // is looked up for each event because the first key opens an editor, which then takes the
        // focus and must receive the rest.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(QApplication::focusWidget(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(QApplication::focusWidget(), &release);
        }
    }
    QString Cell(int col, int row) const { return Form1->Table->Cell(col, row); }
    // A scheme file beside the program, and the settings file choosing it (with the main window shown
    // at start).
    void UseScheme(const QString& name, const TColorSchemeRec& colors) {
        // Truncation matters when one test writes the same scheme name several times with other
        // colours.
        QFile f(DataFile(name + QStringLiteral(".color")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(colors.Encode());
        // Closed before the settings are saved, so that the colours are completely on disk by the
        // time a window reads the scheme. A failed ASSERT leaves only this helper, so a caller
        // that must stop on it wraps the call in ASSERT_NO_FATAL_FAILURE.
        f.close();
        TOption saved;
        ASSERT_TRUE(saved.SetCurrentScheme(name));
        saved.ShowWindowAtStart = 1;
        saved.Save();
    }
};

} // namespace

TEST_F(SettingsTest, ApplyFillsTheWindowFromTheSavedSettings) {
    // Only the fields under test are set; the other expected values, such as 8:00:00 and Sunday's
    // 16, are TOption's defaults.
    TOption saved;
    saved.DayPrice = 16.5;
    saved.SaturdayOn = 0;
    saved.ShowWindowAtStart = 1;
    saved.SaveInterval = 0; // only a hand-made file holds it
    saved.Save();
    Open();
    // Column 0 holds the row titles and row 0 the column titles, so the cells a user can change
    // start at column 1, row 1.
    const QStringList column0 = {"Название тарифа", "Дневной", "Вечерний", "Ночной", "Суббота", "Воскресенье"};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(Cell(0, row), column0[row]);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("Начало (ч:м:с)"));
    EXPECT_EQ(Cell(2, 0), QStringLiteral("Тариф"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("8:00:00"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("16,5"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("20:00:00"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("0:00:00"));
    EXPECT_EQ(Cell(2, 5), QStringLiteral("16"));
    // SaturdayOn was saved as 0 and SundayOn left at its default, so the two switches must differ
    // both in state and in caption.
    EXPECT_FALSE(Form1->CheckBox6->isChecked());
    EXPECT_EQ(Form1->CheckBox6->text(), QStringLiteral("Отключено"));
    EXPECT_TRUE(Form1->CheckBox9->isChecked());
    EXPECT_EQ(Form1->CheckBox9->text(), QStringLiteral("Включено"));
    EXPECT_TRUE(Form1->CheckBox5->isChecked());
    EXPECT_TRUE(Form1->CheckBox3->isChecked());
    // The stored 0 lies below the spin's lowest value and is shown as 1.
    EXPECT_EQ(Form1->Spin->value(), 1);
    // The default scheme was just written: it is listed, and selected from the next showing on.
    EXPECT_EQ(Form1->ComboBox1->count(), 1);
    EXPECT_EQ(Form1->ComboBox1->currentIndex(), -1);
    Form1->close();
    Open();
    EXPECT_EQ(Form1->ComboBox1->currentText(), QStringLiteral("Кирпич"));
}

// The grid is filled again from what was saved: the price 10,456 is rounded to cents and comes
// back as 10,46, and the time 8:0 comes back as 8:00:00. A price of exactly 0 is accepted, unlike
// the 0,001 in the refusal cases.
TEST_F(SettingsTest, ApplyShowsPricesAndTimesAsSavedAndReadBack) {
    Open();
    Cell(2, 1, QStringLiteral("10,456"));
    Cell(1, 1, QStringLiteral("8:0"));
    Cell(2, 3, QStringLiteral("0"));
    Click(Form1->Panel6);
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
    EXPECT_EQ(OnDisk().DayPrice, 10.46);
    EXPECT_EQ(OnDisk().NightPrice, 0);
    EXPECT_EQ(Cell(2, 1), QStringLiteral("10,46"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("8:00:00"));
    // The running settings must hold the rounded value too, not the one typed.
    EXPECT_EQ(Settings->DayPrice, 10.46);
    EXPECT_TRUE(Form1->isVisible()) << "\"Применить\" leaves the window open";
}

// Column and row are in the order of Cell. The message is compared in full, so a case also fixes
// its exact wording.
struct RefusalCase {
    const char* name;
    int col, row;
    const char* text;
    const char* message;
};

class RefusalTest : public SettingsTest, public ::testing::WithParamInterface<RefusalCase> {};

// Settings is what the running connection is priced from, so a refused form must leave it whole.
// The test puts a valid new price before the bad entry; if values were stored as they were read,
// the 99 would already be in Settings when the refusal came.
TEST_P(RefusalTest, ARefusedEntryWritesNothingAndNeverReachesTheRunningConnection) {
    const RefusalCase c = GetParam();
    Settings->SaveInterval = 1;
    Open();
    const QByteArray before = FileBytes();
    // A connection is being timed while the user edits.
    Probe.Connections = 1;
    Form2->MainTimerTimer();
    // The clock is not moved between this reading and the later one, so a different price per
    // second could only come from changed settings.
    const double pricePerSecond = PricePerSecond(*Settings, Clock.Now());
    Cell(2, 1, QStringLiteral("99")); // read before the refused cell
    Cell(c.col, c.row, QString::fromUtf8(c.text));
    Click(Form1->Panel6);
    // An ASSERT, because the next line reads the first message and needs it to be there.
    ASSERT_EQ(Dialogs.Messages.size(), 1);
    EXPECT_EQ(Dialogs.Messages[0], QString::fromUtf8(c.message));
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(PricePerSecond(*Settings, Clock.Now()), pricePerSecond);
    EXPECT_EQ(Settings->DayPrice, 20);
    // "Применить" leaves the text for correction.
    EXPECT_EQ(Cell(c.col, c.row), QString::fromUtf8(c.text));
    // "ОК" shows the message again and closes; the file keeps its bytes.
    Click(Form1->Panel2);
    // The bad text is still in its cell, so "ОК" is refused for the same reason. It closes the
    // window all the same, unlike a failed write, which keeps it open.
    EXPECT_EQ(Dialogs.Messages.size(), 2);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(FileBytes(), before);
}

// The general refusal text. The night tariff's message starts with this same sentence and goes on
// to name the permitted limits.
const char* const Short = "Данные на вкладке \"Тарифы\" введены не корректно!";

// 12:00:00 is a valid time but lies outside the night's range, which runs from the evening's
// 20:00:00 over midnight to the day's 8:00:00; the default 0:00:00 falls inside it. 25:00 fails
// earlier, as no time at all. 0,001 is more than nothing yet less than a cent, so it is refused
// instead of being saved as 0.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(RefusalCase{"PriceBelowACent", 2, 2, "0,001", Short}, RefusalCase{"EmptyPrice", 2, 5, "", Short},
                      RefusalCase{"BadTime", 1, 2, "25:00", Short},
                      RefusalCase{"NightInsideTheDay", 1, 3, "12:00:00",
                                  "Данные на вкладке \"Тарифы\" введены не корректно! Начало ночного тарифа должно "
                                  "находиться между началами вечернего и дневного тарифов, т.е. между 20:00:00 и "
                                  "8:00:00 соответственно."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, TheSpinIsStoredWithinItsBounds) {
    // The bounds are 1 and 60: 0 is raised to 1, 75 is lowered to 60, 30 is kept, and an empty
    // field counts as 1.
    const struct {
        const char* typed;
        int stored;
    } cases[] = {{"0", 1}, {"75", 60}, {"30", 30}, {"", 1}};
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Form1->Spin->setFocus();
        Form1->Spin->selectAll();
        // The field is emptied explicitly because the last case types nothing and would otherwise
        // leave the previous number in place.
        QTest::keyClick(Form1->Spin, Qt::Key_Backspace);
        QTest::keyClicks(Form1->Spin, QString::fromLatin1(c.typed));
        // The field shows the number exactly as typed, even outside the bounds; the limit is
        // applied when the settings are saved.
        EXPECT_EQ(Form1->Spin->text(), QString::fromLatin1(c.typed));
        Click(Form1->Panel6);
        EXPECT_EQ(OnDisk().SaveInterval, c.stored);
    }
}

TEST_F(SettingsTest, TheRatePanelsOnlySetTheSpin) {
    Open();
    const QByteArray before = FileBytes();
    QTest::mousePress(Form1->Panel8, Qt::LeftButton);
    EXPECT_EQ(Form1->Panel8->Bevel(), TBevel::Lowered);
    // The release counts wherever the pointer is by then.
    QTest::mouseRelease(Form1->Panel8, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_EQ(Form1->Panel8->Bevel(), TBevel::Raised);
    // Panel8 stands for saving each second and Panel7 for each minute, given in seconds: 1 and 60.
    EXPECT_EQ(Form1->Spin->value(), 1);
    Click(Form1->Panel7);
    EXPECT_EQ(Form1->Spin->value(), 60);
    QTest::mousePress(Form1->Panel8, Qt::RightButton);
    QTest::mouseRelease(Form1->Panel8, Qt::RightButton);
    EXPECT_EQ(Form1->Spin->value(), 60) << "only the left button";
    // The panels change the spin alone; the file waits for "Применить" or "ОК".
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(SettingsTest, CancelAndTheCloseButtonWriteNothingAndReopeningShowsTheSavedSettings) {
    // Both ways out are put through the same steps: edit, close, compare the file, open again.
    for (TPanel* closer : {Form1->Panel5, Form1->Zakr}) {
        Open();
        const QByteArray before = FileBytes();
        // One grid cell and one check box are changed, so that both kinds of control are seen to
        // go back to the saved state on reopening.
        Cell(2, 1, QStringLiteral("55"));
        Form1->CheckBox3->setChecked(false);
        Click(closer);
        EXPECT_FALSE(Form1->isVisible());
        EXPECT_EQ(FileBytes(), before);
        Open();
        EXPECT_EQ(Cell(2, 1), QStringLiteral("20"));
        EXPECT_TRUE(Form1->CheckBox3->isChecked());
        // Hidden again so that Open in the next round is a real showing, which is what fills the
        // window from the file.
        Form1->close();
    }
}

// Most boxes are switched off and one is set on, so that a value written to the wrong field is
// likely to show up. The record is then read field by field from the disk.
TEST_F(SettingsTest, OkSavesEveryOptionAndCloses) {
    Open();
    Form1->CheckBox1->setChecked(false);
    Form1->CheckBox2->setChecked(false);
    Form1->CheckBox3->setChecked(false);
    Form1->CheckBox4->setChecked(false);
    Form1->CheckBox5->setChecked(true);
    Form1->CheckBox7->setChecked(false);
    Form1->CheckBox8->setChecked(false);
    // Clicked twice, Saturday ends switched on as it began; Sunday below is clicked once and ends
    // off. The clicks also check that each caption follows its box.
    QTest::mouseClick(Form1->CheckBox6, Qt::LeftButton);
    EXPECT_EQ(Form1->CheckBox6->text(), QStringLiteral("Отключено"));
    QTest::mouseClick(Form1->CheckBox6, Qt::LeftButton);
    EXPECT_EQ(Form1->CheckBox6->text(), QStringLiteral("Включено"));
    QTest::mouseClick(Form1->CheckBox9, Qt::LeftButton);
    EXPECT_EQ(Form1->CheckBox9->text(), QStringLiteral("Отключено"));
    Click(Form1->Panel2);
    EXPECT_FALSE(Form1->isVisible());
    const TOptionRec r = OnDisk();
    // The settings file has a fixed size of 112 bytes, whatever the options are.
    EXPECT_EQ(FileBytes().size(), 112);
    EXPECT_EQ(r.ShowStatusBar, 0);
    EXPECT_EQ(r.MovingCaption, 0);
    EXPECT_EQ(r.ConfirmActions, 0);
    EXPECT_EQ(r.StartWithWindows, 0);
    EXPECT_EQ(r.ShowWindowAtStart, 1);
    EXPECT_EQ(r.ShowCostPanel, 0);
    EXPECT_EQ(r.ShowTimePanel, 0);
    EXPECT_EQ(r.SaturdayOn, 1);
    EXPECT_EQ(r.SundayOn, 0);
    EXPECT_FALSE(Autostart.On);
    // Form2 has not been shown in this test, so isVisible() would be false in any case.
    // isVisibleTo asks whether the bar would appear if its window did.
    EXPECT_FALSE(Form2->StatusBar->isVisibleTo(Form2.get()));
}

// "Показывать трафик" as a user switches it, with the page's tab, the box and the buttons: the main window
// follows as soon as the settings are accepted, and the settings file changes in the option's bit alone.
TEST_F(SettingsTest, TheTrafficBoxTakesEffectWhenAcceptedAndChangesOnlyItsBitOfTheFile) {
    // A connection timed meanwhile, its link having moved 5 MiB.
    Form2->MainTimerTimer();
    // The link appears only after a first tick has seen no connection, so the next tick takes it
    // as a new connection.
    Probe.Connections = 1;
    Probe.Link = 2;
    // 5u << 20 is 5 * 1,048,576 = 5,242,880 bytes, which the main window later shows as "5,0 МБ".
    Counters.Links[2] = {5u << 20, 0};
    Clock.AdvanceMsecs(500);
    Form2->MainTimerTimer();
    ASSERT_TRUE(Form2->ConnectionActive);
    // Kept as the base for the later comparisons. Neither the clock nor the timer is advanced
    // after this, so the caption may differ only by the added traffic text.
    const QString withoutTraffic = Form2->StatusBar->Caption();
    ASSERT_FALSE(withoutTraffic.contains(QStringLiteral("Трафик")));

    // Saved before, with its scheme beside it, as every later start finds them.
    UseScheme(QStringLiteral("Кирпич"), DesignColors);
    Open();
    // Read after Open, once the showing has applied the settings, so that later differences come
    // from the buttons alone.
    const QByteArray before = FileBytes();
    ASSERT_EQ(before.size(), 112);
    EXPECT_FALSE(Form1->CheckBox10->isChecked()) << "off by default";
    QTabBar* tabs = Form1->PageControl1->tabBar();
    // A real click on the second tab, because the box can be clicked only while its page is shown.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(Form1->PageControl1->currentIndex(), 1);
    ASSERT_TRUE(Form1->CheckBox10->isVisible());
    QTest::mouseMove(Form1->CheckBox10);
    EXPECT_EQ(Form1->Label1->text(), TForm1::TrafficHint);
    QTest::mouseClick(Form1->CheckBox10, Qt::LeftButton);
    ASSERT_TRUE(Form1->CheckBox10->isChecked());
    // Checking the box changes only the settings window; the main window follows the accepted
    // settings.
    EXPECT_FALSE(Form2->TrafficShown()) << "nothing changes before the settings are accepted";

    // "Применить": on at once, without a restart.
    Click(Form1->Panel6);
    // The expected file is the old one with byte 29 set to 1. Comparing all 112 bytes shows that
    // the save left the others alone.
    QByteArray on = before;
    on[29] = 1;
    EXPECT_EQ(FileBytes(), on);
    EXPECT_TRUE(Form2->TrafficShown());
    // With traffic shown the client area grows from 267x307 to 343x340, 76 wider and 33 higher,
    // and the table gains a sixth column. Switching it off must bring back the old size and five
    // columns.
    EXPECT_EQ(Form2->ClientArea()->size(), QSize(343, 340));
    EXPECT_EQ(Form2->Table->ColCount(), 6);
    EXPECT_EQ(Form2->StatusBar->Caption(), withoutTraffic + QStringLiteral("    Трафик: 5,0 МБ"));
    // The day and the month both show the same 5 MiB because this connection is the only traffic
    // counted so far.
    EXPECT_EQ(Form2->Label7->text(), QStringLiteral("Трафик за день:    5,0 МБ"));
    EXPECT_EQ(Form2->Label8->text(), QStringLiteral("Трафик за месяц:   5,0 МБ"));

    // Unchecked and "Отмена": nothing is written, nothing changes.
    QTest::mouseClick(Form1->CheckBox10, Qt::LeftButton);
    // The box was just unchecked, but Cancel must leave both the file and the main window with
    // traffic on.
    Click(Form1->Panel5);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(FileBytes(), on);
    EXPECT_TRUE(Form2->TrafficShown());

    // Opened again, the box shows what is saved; unchecked and "ОК": the file is again the one before, byte
    // for byte, and the main window as it was.
    Open();
    EXPECT_TRUE(Form1->CheckBox10->isChecked());
    QTest::mouseClick(Form1->CheckBox10, Qt::LeftButton);
    Click(Form1->Panel2);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(FileBytes(), before);
    EXPECT_FALSE(Form2->TrafficShown());
    EXPECT_EQ(Form2->ClientArea()->size(), QSize(267, 307));
    EXPECT_EQ(Form2->Table->ColCount(), 5);
    EXPECT_EQ(Form2->StatusBar->Caption(), withoutTraffic);
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
}

TEST_F(SettingsTest, AWriteThatFailsIsReportedLeavesTheSettingsAndKeepsTheWindowOpen) {
    Open();
    // Something that is not a file takes the settings file's place.
    ASSERT_TRUE(QFile::remove(DataFile(QStringLiteral("Option.opt"))));
    // A directory of that name exists but cannot be opened for writing as a file, so the save
    // fails whatever rights the user running the test has.
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Option.opt")));
    Cell(2, 1, QStringLiteral("55"));
    Click(Form1->Panel2);
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors[0].contains(QStringLiteral("Option.opt")));
    EXPECT_TRUE(Dialogs.Errors[0].contains(QStringLiteral("Настройки не изменены")));
    // The typed 55 has not reached the running settings: they change only once the file has been
    // written. The window stays open with the entries still in it.
    EXPECT_EQ(Settings->DayPrice, 20);
    EXPECT_TRUE(Form1->isVisible());
}

TEST_F(SettingsTest, EnterSavesAndClosesAndEscClosesOnReleaseWhateverHasTheFocus) {
    Open();
    Form1->Table->setFocus();
    // Row 1, column 2: the day tariff's price, the same cell that Cell(2, 1) names.
    Form1->Table->setCurrentCell(1, 2);
    // The full stop becomes a comma on typing, so the cell holds "12,5", which is saved as 12.5.
    Type(QStringLiteral("12.5"));
    // The cell's editor is still open at this point, so the save has to take in its unfinished
    // text for 12.5 to reach the file.
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(Form1->isVisible()) << "not on the press";
    // The focus widget is asked for again because the press may have closed the editor that
    // received it.
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(OnDisk().DayPrice, 12.5);

    Open();
    Cell(2, 1, QStringLiteral("77"));
    // Falls back to the window itself when no control has the focus. The same widget is kept for
    // the press and the release.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : Form1.get();
    QTest::keyPress(focus, Qt::Key_Escape);
    EXPECT_TRUE(Form1->isVisible());
    QTest::keyRelease(focus, Qt::Key_Escape);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(OnDisk().DayPrice, 12.5);
}

TEST_F(SettingsTest, TheTariffGridTakesDigitsCommasAndColonsOnlyAndAFullStopBecomesAComma) {
    Open();
    Form1->Table->setFocus();
    Form1->Table->setCurrentCell(1, 2);
    // Letter, minus and Cyrillic character are dropped and the full stop is turned into a comma:
    // "1.5a-Ж2:" becomes "1,52:". The filter looks at single characters only; whether the result
    // is a valid price is decided on saving.
    Type(QStringLiteral("1.5a-Ж2:"));
    // Moves the text from the open editor into the cell, which is what Cell reads.
    Form1->Table->CommitEdit();
    EXPECT_EQ(Cell(2, 1), QStringLiteral("1,52:"));
}

TEST_F(SettingsTest, HintsFollowTheMouse) {
    Open();
    // Each row pairs a control with the hint expected over it. The children that really receive
    // the mouse are listed as well, such as the viewports of the grid and its header and the
    // spin's line edit, because a hint tied to the outer widget alone would miss them.
    const struct {
        QWidget* control;
        const QString* hint; // nullptr: emptied
    } cases[] = {
        {Form1->Table->viewport(), &TForm1::TableHint},
        {Form1->Table->horizontalHeader()->viewport(), &TForm1::TableHint}, // its fixed row
        {Form1->PageControl1, nullptr},
        {Form1->PageControl1->tabBar(), nullptr},
        {Form1->Spin->findChild<QLineEdit*>(), &TForm1::IntervalHint},
        {Form1->GroupBox1, &TForm1::SchemeHint},
        {Form1->Label2, &TForm1::SchemeHint},
        {Form1->CheckBox7, &TForm1::PanelsHint},
        {Form1->CheckBox8, &TForm1::PanelsHint},
        {Form1->CheckBox1, &TForm1::PanelsHint},
        {Form1->GroupBox3, nullptr},
        {Form1->CheckBox2, &TForm1::MovingCaptionHint},
        {Form1->CheckBox3, &TForm1::ConfirmHint},
        {Form1->CheckBox4, &TForm1::AutostartHint},
        {Form1->CheckBox5, &TForm1::ShowAtStartHint},
        {Form1->GroupBox2, nullptr},
        {Form1->GroupBox4, &TForm1::IntervalHint},
        {Form1->Label3, &TForm1::IntervalHint},
        {Form1->Spin, &TForm1::IntervalHint},
        {Form1->Panel7, &TForm1::PerMinuteHint},
        {Form1->Panel8, &TForm1::PerSecondHint},
        {Form1->Panel2, &TForm1::OkHint},
        {Form1->Panel5, &TForm1::CancelHint},
        {Form1->Panel6, &TForm1::ApplyHint},
        {Form1->Panel3, nullptr},
        {Form1->Panel1, nullptr},
        {Form1.get(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        // A marker text that no hint uses. It lets the test tell a hint that was emptied from one
        // that was left alone.
        Form1->Label1->SetText(QStringLiteral("before"));
        // The event is built by hand and sent straight to the control, so the result depends
        // neither on where the pointer really is nor on the control's page being shown.
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), c.control->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(c.control, &move);
        EXPECT_EQ(Form1->Label1->text(), c.hint ? *c.hint : QString());
    }
    // The scheme list and the weekday switches leave the hint as it is.
    for (QWidget* w : {static_cast<QWidget*>(Form1->ComboBox1), static_cast<QWidget*>(Form1->CheckBox6)}) {
        // Here the marker has to survive the move, the opposite of the nullptr rows above, which
        // expect an empty hint.
        Form1->Label1->SetText(QStringLiteral("before"));
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        EXPECT_EQ(Form1->Label1->text(), QStringLiteral("before"));
    }
    // Two hints end with a blank, one holds quotes.
    EXPECT_TRUE(TForm1::TableHint.endsWith(QLatin1Char(' ')));
    EXPECT_TRUE(TForm1::PerMinuteHint.endsWith(QLatin1Char(' ')));
    EXPECT_TRUE(TForm1::MovingCaptionHint.contains(QStringLiteral("\"тормоз\"")));
    // The two blanks before "при" belong to the text and must not be tidied to one.
    EXPECT_TRUE(TForm1::ShowAtStartHint.contains(QStringLiteral("System Tray  при")));
}

TEST_F(SettingsTest, TheGridShowsEveryCellWithoutScrollBarsAndTheSwitchesLieOnTheirCells) {
    Open();
    EXPECT_FALSE(Form1->Table->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(Form1->Table->verticalScrollBar()->isVisible());
    // The area inside the grid's frame. A cell reaching beyond it would be partly covered or would
    // need scrolling.
    const QRect inside = Form1->Table->contentsRect();
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRect cell = Form1->Table->CellRect(col, row);
            // One pixel of the column's width goes to the grid line, so the cell itself is one
            // narrower than the column.
            EXPECT_EQ(cell.size(), QSize(Form1->Table->columnWidth(col) - 1, 15)) << row << "," << col;
            EXPECT_TRUE(inside.contains(cell)) << row << "," << col;
        }
    // Rows 4 and 5 are Saturday and Sunday. Their start column holds a switch in place of a time.
    for (auto [box, row] : {std::pair{Form1->CheckBox6, 4}, std::pair{Form1->CheckBox9, 5}}) {
        // The cell without the grid line after it.
        QRect cell = Form1->Table->visualRect(Form1->Table->model()->index(row, 1));
        // visualRect answers in the viewport's coordinates while the boxes' geometry is compared
        // in those of GroupBox7, so the corner has to be carried over before the two can be equal.
        cell.moveTopLeft(Form1->Table->viewport()->mapTo(Form1->GroupBox7, cell.topLeft()));
        EXPECT_EQ(box->geometry(), cell) << row;
        EXPECT_TRUE(box->isVisible());
    }
}

TEST_F(SettingsTest, ThePageLastShownIsShownAgain) {
    Open();
    Form1->PageControl1->setCurrentIndex(2);
    Form1->close();
    Open();
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 2);
}

// ---- Apply

TEST_F(SettingsTest, ASchemesFiveColoursReachEveryControlOfTheTable) {
    // Five values that differ in each byte, so that neither a mix-up of two colours nor swapped
    // red and blue can pass unnoticed.
    const TColorSchemeRec scheme{0x00102030, 0x00405060, 0x00708090, 0x00A0B0C0, 0x00D0E0F0};
    {
        // The block closes the file, and so writes it out, before the settings naming it are saved
        // and applied.
        QFile f(DataFile(QStringLiteral("Пять.color")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(scheme.Encode());
    }
    TOption saved;
    ASSERT_TRUE(saved.SetCurrentScheme(QStringLiteral("Пять")));
    saved.Save();
    // Only the main window is shown, yet the table below also expects the colours in Form1 and
    // Form3: one showing applies the scheme to all three windows.
    Form2->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2.get()));
    // The scheme has no separate colour for ordinary text. CaptionColor is the background of the
    // captions and also the text colour of the windows, grids and title buttons.
    const QColor captionText = TColor(scheme.CaptionTextColor), caption = TColor(scheme.CaptionColor),
                 window = TColor(scheme.WindowColor), panel = TColor(scheme.PanelColor),
                 button = TColor(scheme.ButtonColor);
    // Each reader asks for the palette role that carries the colour in question: Window for plain
    // backgrounds, WindowText for labels, Base for fields that take input.
    const auto background = [](QWidget* w) { return w->palette().color(QPalette::Window); };
    const auto text = [](QWidget* w) { return w->palette().color(QPalette::WindowText); };
    const auto base = [](QWidget* w) { return w->palette().color(QPalette::Base); };
    // The actual colours are read while this table is being built, so the table has to come after
    // the showing that applies the scheme.
    const struct {
        const char* what;
        QColor actual;
        QColor expected;
    } checks[] = {
        {"Form1 colour", background(Form1.get()), window},
        {"Form1 text", text(Form1.get()), caption},
        {"Form1 Capt text", text(Form1->Capt), captionText},
        {"Form1 Capt colour", background(Form1->Capt), caption},
        {"Form1 Zakr colour", Form1->Zakr->Color(), button},
        {"Form1 Zakr text", text(Form1->Zakr), caption},
        {"Form1 Panel4", Form1->Panel4->Color(), panel},
        {"Form1 Spin", base(Form1->Spin), button},
        {"Form1 ComboBox1", base(Form1->ComboBox1), panel},
        {"Form1 grid fixed cells", Form1->Table->FixedColor(), button},
        {"Form1 grid text", Form1->Table->palette().color(QPalette::Text), caption},
        {"Form1 button panel", Form1->Panel2->Color(), window},
        {"Form2 Rashod", Form2->Rashod->Color(), panel},
        {"Form2 colour", background(Form2.get()), window},
        {"Form2 text", text(Form2.get()), caption},
        {"Form2 Capt colour", background(Form2->Capt), caption},
        {"Form2 Capt text", text(Form2->Capt), captionText},
        {"Form2 Panel1", Form2->Panel1->Color(), panel},
        {"Form2 Result", Form2->Result->Color(), panel},
        {"Form2 TrafficPanel", Form2->TrafficPanel->Color(), panel},
        {"Form2 Zakr text", text(Form2->Zakr), caption},
        {"Form2 Zakr colour", Form2->Zakr->Color(), button},
        {"Form2 Svernut text", text(Form2->Svernut), caption},
        {"Form2 Svernut colour", Form2->Svernut->Color(), button},
        {"Form2 DateTime", base(Form2->DateTime), button},
        {"Form2 StatusBar text", text(Form2->StatusBar), caption},
        {"Form2 grid fixed cells", Form2->Table->FixedColor(), button},
        {"Form2 grid cells", base(Form2->Table), window},
        {"Form2 grid text", Form2->Table->palette().color(QPalette::Text), caption},
        {"Form2 menu bar", Form2->SisMenu->Color(), window},
        {"Form3 colour", background(Form3.get()), window},
        {"Form3 text", text(Form3.get()), caption},
        {"Form3 Capt colour", background(Form3->Capt), caption},
        {"Form3 Capt text", text(Form3->Capt), captionText},
        {"Form3 Zakr text", text(Form3->Zakr), caption},
        {"Form3 Zakr colour", Form3->Zakr->Color(), button},
    };
    for (const auto& c : checks)
        EXPECT_EQ(c.actual, c.expected) << c.what;
    // A default scheme written now would copy the colours in use.
    EXPECT_EQ(Form1->AppliedColors, scheme);
}

TEST_F(SettingsTest, SystemColoursComeFromTheDesktopsPalette) {
    const QPalette desktop = QGuiApplication::palette();
    // A value with the top bit set is not a colour but the index of a system colour in its low
    // part: 0x80000005 is index 5 and takes the palette's Base. Values without that bit are plain
    // colours with blue in the highest of the three bytes, so 0x00FF0000 is pure blue.
    EXPECT_EQ(SchemeColor(0x80000005), desktop.color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(SchemeColor(0x80000008), desktop.color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(SchemeColor(0x8000000F), desktop.color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(SchemeColor(0x8000000D), desktop.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(SchemeColor(0x80000018), desktop.color(QPalette::Active, QPalette::ToolTipBase));
    EXPECT_EQ(SchemeColor(0x800000FF), QColor(Qt::black)) << "an index the system does not know";
    EXPECT_EQ(SchemeColor(0x00FF0000), QColor(0, 0, 255)) << "$00BBGGRR";
}

// The tops are measured in the main window's client area. With any choice of panels, the table's
// height and the heights of the visible panels must add up to the 242 pixels below y = 65.
struct PanelsCase {
    const char* name;
    bool cost, time, status;
    int tableHeight;
    int rashodTop, resultTop, statusTop; // -1: hidden
};

class PanelsTest : public SettingsTest, public ::testing::WithParamInterface<PanelsCase> {};

// The panels must stack in the fixed order Rashod, Result, StatusBar from top to bottom, whichever
// of them were hidden before. Starting once with all hidden and once with all visible covers
// panels that have to appear and panels that have to go.
TEST_P(PanelsTest, BottomPanelsStackFromTheBottomEdgeAndTheTableTakesTheRest) {
    const PanelsCase c = GetParam();
    // From every other state to this one: the order is restored whatever came before.
    for (const bool from : {false, true}) {
        for (TPanel* p : {Form2->Rashod, Form2->Result, Form2->StatusBar})
            p->setVisible(from);
        TOption saved;
        saved.ShowCostPanel = c.cost;
        saved.ShowTimePanel = c.time;
        saved.ShowStatusBar = c.status;
        saved.ShowWindowAtStart = 1;
        saved.Save();
        // Hidden first so that show() is a real showing, which reads the file just saved. Without
        // it an already visible window would keep its old panels.
        Form2->hide();
        Form2->show();
        EXPECT_EQ(Form2->ClientArea()->size(), QSize(267, 307));
        EXPECT_EQ(Form2->Table->geometry(), QRect(0, 65, 267, c.tableHeight));
        const struct {
            TPanel* panel;
            int top;
        } panels[] = {{Form2->Rashod, c.rashodTop}, {Form2->Result, c.resultTop}, {Form2->StatusBar, c.statusTop}};
        for (const auto& p : panels) {
            EXPECT_EQ(p.panel->isVisibleTo(Form2.get()), p.top >= 0) << p.panel->objectName().toStdString();
            // A hidden panel keeps some position, but nothing depends on it, so only visible ones
            // are checked.
            if (p.top >= 0) {
                EXPECT_EQ(p.panel->y(), p.top) << p.panel->objectName().toStdString();
            }
        }
    }
}

// Rashod and Result are 33 high and the status bar 17. With all three, the table ends at 65 + 159
// = 224, Result starts at 257, the bar at 290, and 290 + 17 = 307 is the bottom edge. Without the
// time panel the table gets 242 - 33 - 17 = 192 and Rashod starts at 257.
INSTANTIATE_TEST_SUITE_P(Panels, PanelsTest,
                         ::testing::Values(PanelsCase{"All", true, true, true, 159, 224, 257, 290},
                                           PanelsCase{"NoStatusBar", true, true, false, 176, 241, 274, -1},
                                           PanelsCase{"OnlyStatusBar", false, false, true, 225, -1, -1, 290},
                                           PanelsCase{"NoTimePanel", true, false, true, 192, 257, -1, 290},
                                           PanelsCase{"None", false, false, false, 242, -1, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, MovingCaptionSwitchedOffStandsStillAndSwitchedOnStartsAgain) {
    Form2->show();
    EXPECT_TRUE(Form2->Timer1->isActive());
    EXPECT_EQ(Form2->MovingText, QStringLiteral(" Dialmera    "));
    // The timer's handler is called directly, so the test does not wait for real time. The caption
    // is three fixed blanks followed by MovingText: the first tick shows the text as it stands,
    // and the second shows it turned by one character, its leading blank now at the end.
    Form2->Timer1Timer();
    Form2->Timer1Timer();
    EXPECT_EQ(Form2->Capt->text(), QStringLiteral("   Dialmera     "));

    Open();
    Form1->CheckBox2->setChecked(false);
    Click(Form1->Panel6);
    EXPECT_FALSE(Form2->Timer1->isActive());
    // Switched off, the caption is the three blanks and the bare name, with nothing left of the
    // turned text.
    EXPECT_EQ(Form2->Capt->text(), QStringLiteral("   Dialmera"));

    Form1->CheckBox2->setChecked(true);
    Click(Form1->Panel6);
    EXPECT_TRUE(Form2->Timer1->isActive());
    // Switching the movement on starts from the unturned text again, not from where it stopped, so
    // the next two ticks repeat the first ones.
    EXPECT_EQ(Form2->MovingText, QStringLiteral(" Dialmera    "));
    Form2->Timer1Timer();
    EXPECT_EQ(Form2->Capt->text(), QStringLiteral("    Dialmera    "));
    Form2->Timer1Timer();
    EXPECT_EQ(Form2->Capt->text(), QStringLiteral("   Dialmera     "));
}

// Each apply brings the autostart entry in line with the setting. The three calls come from the
// main window's showing, the settings window's showing and the click on "Применить".
TEST_F(SettingsTest, StartAtLoginFollowsTheSettingAtEveryApply) {
    Form2->show();
    EXPECT_EQ(Autostart.Calls, 1);
    EXPECT_TRUE(Autostart.On);
    // The entry must name the program that is running, which in a test is the test's own
    // executable.
    EXPECT_EQ(Autostart.Executable, QCoreApplication::applicationFilePath());
    Open();
    Form1->CheckBox4->setChecked(false);
    Click(Form1->Panel6);
    EXPECT_FALSE(Autostart.On);
    EXPECT_EQ(Autostart.Calls, 3) << "the settings window's show and the save apply too";
}

// Fixes the order of the steps in an apply: the file is read first, the autostart entry is written
// next, and the windows change last. A failure in the middle step therefore leaves the new price
// in Settings but the old contents in the windows.
TEST_F(SettingsTest, AnEntryThatCannotBeWrittenEndsApplyBeforeAnyWindowChanges) {
    Form2->show();
    // Saved after the main window was shown, so its status bar is still visible and would vanish
    // if the apply went on to the windows.
    TOption saved;
    saved.DayPrice = 42;
    saved.ShowStatusBar = 0;
    saved.Save();
    Autostart.Fail = true;
    // A marker: refilling the grid would replace it with the price 42.
    Form1->Table->SetCell(2, 1, QStringLiteral("old"));
    Form1->show();
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors[0].contains(QStringLiteral("автозапуска")));
    EXPECT_TRUE(Form1->isVisible()) << "the window opens all the same";
    EXPECT_EQ(Cell(2, 1), QStringLiteral("old"));
    EXPECT_TRUE(Form2->StatusBar->isVisibleTo(Form2.get()));
    EXPECT_EQ(Settings->DayPrice, 42) << "the file was read before";
}

TEST_F(SettingsTest, ASchemeThatCannotBeReadLeavesTheColoursAndIsReportedByName) {
    Form2->show();
    ASSERT_TRUE(QFile::remove(DataFile(QStringLiteral("Кирпич.color"))));
    // A directory in place of the scheme file cannot be read. Simply removing the file would not
    // do, because an absent default scheme is written anew, as at the first showing.
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Кирпич.color")));
    const QColor before = Form2->palette().color(QPalette::Window);
    // Hidden and shown again to make the window apply the scheme once more.
    Form2->hide();
    Form2->show();
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors[0].contains(QStringLiteral("Кирпич.color")));
    EXPECT_EQ(Form2->palette().color(QPalette::Window), before);
    EXPECT_EQ(Form1->ComboBox1->count(), 1) << "the list shows what is there";
}

struct UnstorableCase {
    const char* name;
    const char* scheme;
    const char* why; // a part of the explanation
};

class UnstorableSchemeTest : public SettingsTest, public ::testing::WithParamInterface<UnstorableCase> {};

// A name that cannot be stored must not cost the user the other entries. The old name stays in the
// file, the new price is saved, and a message gives the full name and the reason.
TEST_P(UnstorableSchemeTest, ASchemeNameTheSettingsFileCannotHoldIsNeverStoredAndEverythingElseIsSaved) {
    const UnstorableCase c = GetParam();
    const QString name = QString::fromUtf8(c.scheme);
    // Gives the settings file a default scheme name to keep.
    TOption saved;
    saved.Save();
    {
        QFile f(DataFile(name + QStringLiteral(".color")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The colours are good ones, so only the name can be the reason for the refusal.
        f.write(DesignColors.Encode());
    }
    Open();
    // The first 21 bytes hold the scheme's name, a length byte and room for 20 characters. They
    // are compared separately because the price elsewhere in the file does change.
    const QByteArray before = FileBytes();
    // The list shows at most 20 characters of the name.
    const int entry = Form1->ComboBox1->findText(CutSchemeName(name));
    // Looked up under its cut form, because the full name of a long scheme is not in the list. The
    // message further down must nevertheless give the name in full.
    ASSERT_GE(entry, 0);
    Form1->ComboBox1->setCurrentIndex(entry);
    Cell(2, 1, QStringLiteral("55"));
    Click(Form1->Panel6);
    ASSERT_EQ(Dialogs.Messages.size(), 1);
    EXPECT_TRUE(Dialogs.Messages[0].contains(name)) << Dialogs.Messages[0].toStdString();
    EXPECT_TRUE(Dialogs.Messages[0].contains(QString::fromUtf8(c.why))) << Dialogs.Messages[0].toStdString();
    EXPECT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();
    // The settings file keeps the name it held, byte for byte; the price is saved; every later showing
    // still reads the scheme it names.
    EXPECT_EQ(FileBytes().left(21), before.left(21));
    EXPECT_EQ(OnDisk().DayPrice, 55);
    Form1->close();
    // A second showing applies the file afresh. If the refused name had been stored in some
    // damaged form, reading its scheme would now be reported as an error.
    Open();
    EXPECT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Settings->Colors, DesignColors);
}

// The star has no place in the settings file's one-byte Cyrillic code page, though the name is
// short enough. "Морской бриз на закате" can be written in that code page but has 22 characters,
// two too many.
INSTANTIATE_TEST_SUITE_P(Schemes, UnstorableSchemeTest,
                         ::testing::Values(UnstorableCase{"AnotherScript", "Море★", "кириллицы и латиницы"},
                                           UnstorableCase{"LongerThanTwentyCharacters", "Морской бриз на закате",
                                                          "длиннее 20 знаков"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One click has two things to report: the kept scheme cannot be read, and the chosen one was not
// stored. The failure of the first must not swallow the message about the second.
TEST_F(SettingsTest, WhenTheKeptSchemeCannotBeReadTheUserIsStillToldWhyTheChoiceWasNotStored) {
    TOption saved;
    saved.Save();
    const QString name = QStringLiteral("Морской бриз на закате");
    {
        QFile f(DataFile(name + QStringLiteral(".color")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DesignColors.Encode());
    }
    Open();
    // Chosen while everything is still readable, so that Open itself reports nothing and both
    // reports come from the click.
    Form1->ComboBox1->setCurrentIndex(Form1->ComboBox1->findText(CutSchemeName(name)));
    // The scheme the settings file keeps is damaged meanwhile.
    {
        QFile f(DataFile(QStringLiteral("Кирпич.color")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Five bytes are too few for a scheme, which is five colours of four bytes each, 20 in
        // all.
        f.write("short");
    }
    Click(Form1->Panel6);
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors[0].contains(QStringLiteral("Кирпич.color"))) << Dialogs.Errors[0].toStdString();
    ASSERT_EQ(Dialogs.Messages.size(), 1);
    EXPECT_TRUE(Dialogs.Messages[0].contains(name)) << Dialogs.Messages[0].toStdString();
}

// Column before row, in contrast to the grid's own setCurrentCell(row, column), which is why the
// test passes them the other way round.
struct TabCase {
    const char* name;
    int fromCol, fromRow;
    Qt::Key key;
    int toCol, toRow;
};

class TariffTabTest : public SettingsTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TariffTabTest, TabGoesOnToTheNextRowsFirstCellThatTakesInputAndShiftTabBack) {
    const TabCase c = GetParam();
    Open();
    QTableWidget* grid = Form1->Table;
    grid->setFocus();
    grid->setCurrentCell(c.fromRow, c.fromCol);
    // The editor is opened explicitly because Tab has to work from within a cell being edited and
    // must open the next cell's editor in turn.
    grid->edit(grid->currentIndex());
    ASSERT_TRUE(grid->indexWidget(grid->currentIndex())) << "the cell's editor is open";
    QTest::keyClick(QApplication::focusWidget(), c.key);
    EXPECT_EQ(grid->currentRow(), c.toRow);
    EXPECT_EQ(grid->currentColumn(), c.toCol);
    EXPECT_TRUE(grid->indexWidget(grid->currentIndex())) << "the next cell is being edited";
}

// Saturday and Sunday have a switch where the other rows have a start time, so column 1 of rows 4
// and 5 is passed over: Tab from row 3's price lands on row 4's price, and Shift+Tab there goes
// back to row 3's price.
INSTANTIATE_TEST_SUITE_P(Keys, TariffTabTest,
                         ::testing::Values(TabCase{"StartToPrice", 1, 2, Qt::Key_Tab, 2, 2},
                                           TabCase{"PriceToNextRowsStart", 2, 2, Qt::Key_Tab, 1, 3},
                                           TabCase{"PastTheSaturdaySwitch", 2, 3, Qt::Key_Tab, 2, 4},
                                           TabCase{"SaturdayToSundayPrice", 2, 4, Qt::Key_Tab, 2, 5},
                                           TabCase{"StartBackToTheRowAbovesPrice", 1, 2, Qt::Key_Backtab, 2, 1},
                                           TabCase{"SaturdayPriceBackPastTheSwitch", 2, 4, Qt::Key_Backtab, 2, 3},
                                           TabCase{"PriceBackToStart", 2, 1, Qt::Key_Backtab, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
// A scheme whose colours tell apart every text that takes the window's text colour.
const TColorSchemeRec Dark{0x00F0F0F0, 0x0000C0FF, 0x00202020, 0x00303030, 0x00402010};
} // namespace

TEST_F(SettingsTest, TheDatePickerItsCalendarAndTheAboutTitleTakeTheSchemesText) {
    ASSERT_NO_FATAL_FAILURE(UseScheme(QStringLiteral("Ночь"), Dark));
    Form2->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2.get()));
    // CaptionColor again serves as the ordinary text colour. In this scheme it is far from black,
    // so a control that kept a default text colour would be noticed.
    const QColor text = TColor(Dark.CaptionColor), button = TColor(Dark.ButtonColor), window = TColor(Dark.WindowColor);
    EXPECT_EQ(Form2->DateTime->palette().color(QPalette::Text), text);
    EXPECT_EQ(Form2->DateTime->palette().color(QPalette::Base), button);
    // What the picker's field shows is drawn in that colour.
    const QImage field = Form2->DateTime->grab().toImage();
    // Counts pixels of exactly the scheme's text colour. Smoothed edges of the letters do not
    // match, so the test asks only for more than 20. The rightmost 20 columns are left out because
    // the drop-down button lies there and its arrow could be counted as text.
    int inText = 0;
    for (int x = 0; x < field.width() - 20; ++x)
        for (int y = 0; y < field.height(); ++y)
            inText += field.pixelColor(x, y) == text;
    EXPECT_GT(inText, 20) << "the date is not drawn in the scheme's text colour";
    const QCalendarWidget* calendar = Form2->DateTime->calendarWidget();
    EXPECT_EQ(calendar->palette().color(QPalette::Text), text);
    EXPECT_EQ(calendar->palette().color(QPalette::Base), window);
    // Qt gives weekend days a red text format of their own, which the palette does not change, so
    // the format has to be set and checked separately.
    EXPECT_EQ(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), text);
    // This is the object name Qt gives the calendar's title bar. It is not part of Qt's documented
    // interface, so the ASSERT stops the test if the name is not found.
    const QWidget* title = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    ASSERT_TRUE(title);
    // The title bar is asked for its own background role, since it need not be painted with the
    // Window role.
    EXPECT_EQ(title->palette().color(title->backgroundRole()), button);
    EXPECT_EQ(Form3->Label6->palette().color(QPalette::WindowText), text);
}

TEST_F(SettingsTest, TextOnColoursOfTheProgramsOwnChoiceStandsOutByAtLeastFourAndAHalfToOne) {
    // Besides the design and the dark scheme, one scheme is almost all white and one almost all
    // black. Their colours lie so close together that a highlight taken straight from them would
    // be hard to read.
    const TColorSchemeRec schemes[] = {DesignColors,
                                       Dark,
                                       {0x00FFFFFF, 0x00E0E0E0, 0x00FFFFFF, 0x00F0F0F0, 0x00D0D0D0},
                                       {0x00000000, 0x00101010, 0x00000000, 0x00080808, 0x00202020}};
    for (const TColorSchemeRec& scheme : schemes) {
        ASSERT_NO_FATAL_FAILURE(UseScheme(QStringLiteral("Проба"), scheme));
        // Hidden first so that Open is a real showing and applies the scheme just written under
        // the same name.
        Form1->hide();
        Open();
        SCOPED_TRACE(scheme.CaptionColor);
        // The picked day in the calendar, and the chosen entry of the open scheme list.
        for (const QPalette& p : {Form2->DateTime->calendarWidget()->palette(), Form1->ComboBox1->view()->palette()})
            EXPECT_GE(ContrastRatio(p.color(QPalette::Highlight), p.color(QPalette::HighlightedText)), 4.5);
    }
    // The two ends of the scale: black against white is (1 + 0.05) / (0 + 0.05) = 21, and a colour
    // against itself is 1.
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::black, Qt::white), 21);
    EXPECT_DOUBLE_EQ(ContrastRatio(QColor(0x40, 0x80, 0xC0), QColor(0x40, 0x80, 0xC0)), 1);
    // Grey on white: 0x76 stands out by 4.54:1 and stays, 0x77 by 4.48:1 and gives way to black.
    EXPECT_EQ(ReadableOn(Qt::white, QColor(0x76, 0x76, 0x76)), QColor(0x76, 0x76, 0x76));
    EXPECT_EQ(ReadableOn(Qt::white, QColor(0x77, 0x77, 0x77)), QColor(Qt::black));
    // On a dark background the replacement is white, so the choice between black and white depends
    // on the background and not on the refused colour.
    EXPECT_EQ(ReadableOn(QColor(0x10, 0x10, 0x10), QColor(0x30, 0x30, 0x30)), QColor(Qt::white));
}

TEST_F(SettingsTest, TheSchemeLabelLiesOnItsPageWithoutABoxAndTheOpenListIsInTheListsColours) {
    Open();
    // The page with the scheme list has to be the one shown, or its popup could not be opened
    // further down.
    Form1->PageControl1->setCurrentIndex(1);
    const QImage page = Form1->GroupBox1->grab().toImage();
    // The label's own background, right of its text, and the page right of the label.
    const QRect label = Form1->Label2->geometry();
    // Compares a pixel just inside the label's right edge with one just outside it on the same
    // line. A label that painted its own background would show a difference here.
    EXPECT_EQ(page.pixelColor(label.right() - 1, label.top() + 1), page.pixelColor(label.right() + 4, label.top() + 1));
    EXPECT_EQ(page.pixelColor(label.right() - 1, label.top() + 1), Form1->palette().color(QPalette::Window));

    Form1->ComboBox1->showPopup();
    QAbstractItemView* list = Form1->ComboBox1->view();
    ASSERT_TRUE(list->isVisible());
    const QColor panel = TColor(DesignColors.PanelColor);
    EXPECT_EQ(list->palette().color(QPalette::Base), panel);
    EXPECT_EQ(list->palette().color(QPalette::Text), Form1->palette().color(QPalette::WindowText));
    const QImage open = list->viewport()->grab().toImage();
    EXPECT_EQ(open.pixelColor(open.width() - 2, open.height() - 2), panel) << "below the entries";
    // An open popup is a window of its own that takes the mouse and the keys, so it is closed
    // before the test ends.
    Form1->ComboBox1->hidePopup();
}

TEST_F(SettingsTest, AChangeOfTheDesktopsColoursRepaintsTheSchemesSystemColours) {
    // A scheme whose window colour is the desktop's window colour (system colour 5).
    TColorSchemeRec system = DesignColors;
    // Stored as a system colour and not as a fixed one, so its real value depends on the palette
    // at the time of painting.
    system.WindowColor = 0x80000005;
    ASSERT_NO_FATAL_FAILURE(UseScheme(QStringLiteral("Система"), system));
    Form2->show();
    const QPalette light = QApplication::palette();
    EXPECT_EQ(Form2->palette().color(QPalette::Window), light.color(QPalette::Active, QPalette::Base));
    // The desktop switches to dark colours.
    QPalette dark = light;
    dark.setColor(QPalette::Base, QColor(0x20, 0x22, 0x24));
    // Changing the application's palette makes Qt tell the widgets about it, which is how the
    // windows learn of the desktop's new colours.
    QApplication::setPalette(dark);
    // The colours are read now but compared only after the old palette is back. The palette
    // belongs to the whole application and must not carry over into other tests.
    const QColor now = Form2->palette().color(QPalette::Window);
    const QColor form1 = Form1->palette().color(QPalette::Window);
    QApplication::setPalette(light);
    EXPECT_EQ(now, QColor(0x20, 0x22, 0x24));
    EXPECT_EQ(form1, QColor(0x20, 0x22, 0x24));
    // Putting the old palette back is a second change, and the window must follow that one as
    // well.
    EXPECT_EQ(Form2->palette().color(QPalette::Window), light.color(QPalette::Active, QPalette::Base));
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
}
