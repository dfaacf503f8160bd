// The settings window by keyboard: Ctrl+Tab, Ctrl+PageDown, Ctrl+Shift+Tab and Ctrl+PageUp turn the pages
// from whichever control has the focus, Tab goes round every control of the page shown and the three
// buttons, and Space on a focused button is a click on it.

#include "GuiFixture.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TSpinEdit.h"
#include "gui/controls/TStringGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace dialmera;

namespace {

// Sends key and mouse events to the shown settings window and checks which page is open, which
// control has the focus and what the settings file holds. SetUp shows Form1 and waits until it is
// active, because the tests send keys to the application's focus widget, which exists only in an
// active window. Control turns a layout name into a widget and Focused turns the focus back into
// such a name, so the case tables can be written as plain strings. The parameterised suites derive
// from this fixture, and each case starts with newly created windows.
class SettingsKeysTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        CreateWindows();
        Form1->show();
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1.get()));
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1.get()));
    }

    // The tab bar is reached through the page control, under the name the case tables use. An
    // unknown name records a failure and gives null; SpaceTest stops on that at its ASSERT after
    // the cast.
    QWidget* Control(const std::string& name) {
        if (name == "TabBar")
            return Form1->PageControl1->tabBar();
        auto* w = Form1->findChild<QWidget*>(QString::fromStdString(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // The control that has the focus, by its layout name (the spin's number field is the spin).
    std::string Focused() const {
        // This is the window's own record of its focus child, which it keeps even while another
        // window is active, unlike QApplication::focusWidget().
        QWidget* f = Form1->focusWidget();
        if (!f)
            return "none";
        if (f == Form1->PageControl1->tabBar())
            return "TabBar";
        // A widget is not its own ancestor. When the spin or the grid itself has the focus, these
        // two tests fail and the object name at the end gives the same "Spin" or "Table".
        if (Form1->Spin->isAncestorOf(f))
            return "Spin";
        if (Form1->Table->isAncestorOf(f)) // a cell's editor
            return "Table";
        return f->objectName().toStdString();
    }
    // Gives an empty array when the file cannot be opened, so a comparison of two readings works
    // whether or not the file exists.
    QByteArray Saved() const {
        QFile f(DataFile(QStringLiteral("Option.opt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Both the page and the focus are moved away from their starting state before closing, so the test
// can tell that the page is kept while the focus goes back to the tabs.
TEST_F(SettingsKeysTest, EachOpeningBeginsAtThePageTabsOfThePageLeftOpen) {
    EXPECT_EQ(Focused(), "TabBar");
    Form1->PageControl1->setCurrentIndex(2);
    Form1->Panel6->setFocus();
    Form1->close();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1.get()));
    EXPECT_EQ(Focused(), "TabBar");
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 2);
}

// A page turn from a control inside a page puts the focus on the new page's first control: the
// grid on page 0, ComboBox1 on page 1, Spin on page 2. From the tab bar or a button, which stay in
// view on each page, the focus stays put.
struct PageCase {
    const char* name;
    int fromPage;
    const char* focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int toPage;
    const char* focusAfter;
};

class PageKeysTest : public SettingsKeysTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageKeysTest, CtrlTabAndCtrlPageKeysTurnThePagesFromAnyControl) {
    const PageCase c = GetParam();
    // The page is turned before the focus is set, because a control on a hidden page cannot take
    // the keys.
    Form1->PageControl1->setCurrentIndex(c.fromPage);
    QWidget* from = Control(c.focus);
    from->setFocus();
    ASSERT_EQ(Focused(), c.focus);
    // Page Up and Page Down also step a spin and move a combo box's selection. Both values are
    // noted here to show afterwards that the key did not get through to the control as well.
    const int spin = Form1->Spin->value();
    const int scheme = Form1->ComboBox1->currentIndex();
    // Sent to whatever holds the focus, not to the named control, so that the spin's inner field
    // receives the key as it does from a keyboard.
    QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
    EXPECT_EQ(Form1->PageControl1->currentIndex(), c.toPage);
    EXPECT_EQ(Focused(), c.focusAfter);
    // The key went no further than the page turn.
    EXPECT_EQ(Form1->Spin->value(), spin);
    EXPECT_EQ(Form1->ComboBox1->currentIndex(), scheme);
    EXPECT_TRUE(Form1->isVisible());
}

// Qt reports Shift+Tab as Key_Backtab with the Shift modifier still set, hence that pair in the
// backward case. With three pages, forward from 2 wraps to 0 and back from 0 wraps to 2.
INSTANTIATE_TEST_SUITE_P(
    Keys, PageKeysTest,
    ::testing::Values(
        PageCase{"CtrlTabFromTheGrid", 0, "Table", Qt::Key_Tab, Qt::ControlModifier, 1, "ComboBox1"},
        PageCase{"CtrlPageDownFromAButton", 0, "Panel2", Qt::Key_PageDown, Qt::ControlModifier, 1, "Panel2"},
        PageCase{"CtrlTabWrapsFromTheLastPage", 2, "TabBar", Qt::Key_Tab, Qt::ControlModifier, 0, "TabBar"},
        PageCase{"CtrlShiftTabWrapsBack", 0, "CheckBox6", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2,
                 "Spin"},
        PageCase{"CtrlPageUpFromTheSpin", 2, "Spin", Qt::Key_PageUp, Qt::ControlModifier, 1, "ComboBox1"},
        PageCase{"CtrlPageUpFromTheSchemeList", 1, "ComboBox1", Qt::Key_PageUp, Qt::ControlModifier, 0, "Table"},
        PageCase{"CtrlPageDownFromACheckBox", 1, "CheckBox2", Qt::Key_PageDown, Qt::ControlModifier, 2, "Spin"}),
    [](const auto& info) { return std::string(info.param.name); });

// The order must start and end with "TabBar", where the walk begins and stops, and must not name
// one control twice in a row, because the walk merges repeats.
struct TabOrderCase {
    const char* name;
    int page;
    std::vector<std::string> order; // from the page tabs round to them again
};

class TabOrderTest : public SettingsKeysTest, public ::testing::WithParamInterface<TabOrderCase> {};

TEST_P(TabOrderTest, TabGoesRoundThePageShownAndTheButtonsAndShiftTabBack) {
    const TabOrderCase c = GetParam();
    Form1->PageControl1->setCurrentIndex(c.page);
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        // Both directions start from the tabs, so the backward walk must give the same list
        // reversed.
        Control("TabBar")->setFocus();
        // The size test lets the walk leave the starting "TabBar"; after that, reaching it again
        // ends the loop. The limit of 60 presses turns a walk that gets stuck into a failed
        // comparison instead of an endless loop.
        std::vector<std::string> seen = {Focused()};
        // The grid takes Tab from cell to cell before it lets it go: each control is counted once.
        for (int i = 0; i < 60 && (seen.size() == 1 || seen.back() != "TabBar"); ++i) {
            QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            // Several Tabs inside the grid all read "Table" and add one entry, so seen becomes
            // TabBar, Table, CheckBox6 and so on.
            if (Focused() != seen.back())
                seen.push_back(Focused());
        }
        std::vector<std::string> expected = c.order;
        if (!forward)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(Form1->PageControl1->currentIndex(), c.page) << "Tab turned the page";
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, TabOrderTest,
                         ::testing::Values(TabOrderCase{"Tariffs",
                                                        0,
                                                        {"TabBar", "Table", "CheckBox6", "CheckBox9", "Panel2",
                                                         "Panel5", "Panel6", "TabBar"}},
                                           TabOrderCase{"Interface",
                                                        1,
                                                        {"TabBar", "ComboBox1", "CheckBox7", "CheckBox8", "CheckBox1",
                                                         "CheckBox2", "CheckBox10", "Panel2", "Panel5", "Panel6",
                                                         "TabBar"}},
                                           TabOrderCase{"Program",
                                                        2,
                                                        {"TabBar", "Spin", "Panel8", "Panel7", "CheckBox3", "CheckBox4",
                                                         "CheckBox5", "Panel2", "Panel5", "Panel6", "TabBar"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsKeysTest, TheTariffGridLetsTabGoAtItsLastCellAndShiftTabAtItsFirst) {
    Form1->Table->setFocus();
    // The row comes first here: row 5, column 2 is Sunday's price, the last cell. Row 1, column 1
    // further down is the first one that can be edited, since row 0 and column 0 hold titles.
    Form1->Table->setCurrentCell(5, 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (Focused() == "Table") // an editor that opened on the cell closes first
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(Focused(), "CheckBox6");
    Form1->Table->setFocus();
    Form1->Table->setCurrentCell(1, 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    if (Focused() == "Table")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), "TabBar");
}

// Saving and closing are independent: OK does both, Cancel only closes, Apply only saves. The two
// rate buttons do neither and just put 1 or 60 into the spin.
struct SpaceCase {
    const char* name;
    const char* button;
    bool saves;
    bool closes;
    int spinAfter; // the spin was set to 7 before
};

class SpaceTest : public SettingsKeysTest, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(SpaceTest, SpaceOnAFocusedButtonPressesAndReleasesIt) {
    const SpaceCase c = GetParam();
    Form1->PageControl1->setCurrentIndex(2);
    // 7 differs from the 1 and 60 that the rate buttons set, so a changed spin can be told from an
    // untouched one.
    Form1->Spin->setValue(7);
    const QByteArray before = Saved();
    auto* button = qobject_cast<TPanel*>(Control(c.button));
    ASSERT_TRUE(button);
    button->setFocus();
    ASSERT_EQ(Focused(), c.button) << "Tab cannot reach it";
    // The press only lowers the button and the action waits for the release, so the state is
    // checked between the two.
    QTest::keyPress(button, Qt::Key_Space);
    EXPECT_EQ(button->Bevel(), TBevel::Lowered);
    EXPECT_TRUE(Form1->isVisible()) << "the press ran it";
    // A held key repeats its press: nothing more happens.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    // The last constructor argument marks the event as an auto-repeat. It must not run the action
    // or raise the button early.
    QApplication::sendEvent(button, &repeat);
    QTest::keyRelease(button, Qt::Key_Space);
    EXPECT_EQ(button->Bevel(), TBevel::Raised);
    EXPECT_EQ(Form1->isVisible(), !c.closes);
    EXPECT_EQ(Form1->Spin->value(), c.spinAfter);
    if (c.saves)
        EXPECT_EQ(TOptionRec::Decode(Saved()).SaveInterval, 7);
    else
        EXPECT_EQ(Saved(), before);
}

INSTANTIATE_TEST_SUITE_P(Keys, SpaceTest,
                         ::testing::Values(SpaceCase{"Ok", "Panel2", true, true, 7},
                                           SpaceCase{"Cancel", "Panel5", false, true, 7},
                                           SpaceCase{"Apply", "Panel6", true, false, 7},
                                           SpaceCase{"PerSecond", "Panel8", false, false, 1},
                                           SpaceCase{"PerMinute", "Panel7", false, false, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each key is sent while the button with the opposite meaning has the focus: Enter on Cancel, Esc
// on OK. If the focused button handled the key, the file would show the wrong outcome.
TEST_F(SettingsKeysTest, EnterIsOkAndEscIsCancelWhicheverButtonHasTheFocus) {
    Form1->PageControl1->setCurrentIndex(2);
    Form1->Spin->setValue(9);
    Form1->Panel5->setFocus(); // "Отмена"
    QTest::keyPress(Form1->Panel5, Qt::Key_Return);
    QTest::keyRelease(Form1->Panel5, Qt::Key_Return);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(TOptionRec::Decode(Saved()).SaveInterval, 9);

    // Enter has closed the window, so it is shown again for the second half. The 11 typed next
    // must not replace the saved 9.
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1.get()));
    const QByteArray before = Saved();
    Form1->Spin->setValue(11);
    Form1->Panel2->setFocus(); // "ОК"
    QTest::keyPress(Form1->Panel2, Qt::Key_Escape);
    QTest::keyRelease(Form1->Panel2, Qt::Key_Escape);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(Saved(), before);
}

} // namespace

namespace {
TEST_F(SettingsKeysTest, AButtonWithTheFocusShowsItAndAClickLeavesTheFocusWhereItWas) {
    // Taken before the focus moves, so that the focus is the one thing that differs between the
    // two pictures.
    const QImage unfocused = Form1->Panel2->grab().toImage();
    Form1->Panel2->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(Form1->Panel2->hasFocus());
    EXPECT_NE(Form1->Panel2->grab().toImage(), unfocused) << "no frame shows the focus";
    // A number typed into the spin stays as typed when a button is clicked.
    Form1->PageControl1->setCurrentIndex(2);
    Form1->Spin->setFocus();
    QTest::mouseClick(Form1->Panel8, Qt::LeftButton);
    // The focus may sit on the spin or on its inner field; either way the click on Panel8 has not
    // taken it.
    EXPECT_TRUE(Form1->Spin->isAncestorOf(Form1->focusWidget()) || Form1->focusWidget() == Form1->Spin);
}
} // namespace
