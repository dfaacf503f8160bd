// The main window's panel menus, driven by real mouse events on the controls: titles, drop-down items,
// submenu items, the caption strip and the table, with the bevels and the open panels after each step.

#include "GuiFixture.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TStringGrid.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <map>
#include <sstream>

using namespace dialmera;

namespace {

// One step of a menu sequence: "down X" (left button), "rdown X" (right button), "up X", "rup X",
// "move X", or "deactivate"; then what must hold: "Name=N|R|L" for bevels (none, raised, lowered),
// "N1=1|0" and "N4=1|0" for the open panels.
struct Step {
    const char* action;
    // Items are separated by blanks and checked from left to right. A panel that is not named is
    // not checked at that step.
    const char* expect;
};

struct Sequence {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    // Run in order on one window: each step starts from the bevels and open panels that the step
    // before it left.
    std::vector<Step> steps;
};

// Shows the main window and gives the tests a small language for driving it: Run turns an action
// into a mouse event, Check compares the panels with the expected letters, and both find their
// widgets by name through Control.
class MenusTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        CreateWindows();
        Settings->ShowWindowAtStart = 1;
        // With confirmation on, the day deletion in the sequences asks first and gets the fake's
        // answer, so no record has to go for the menus to close.
        Settings->ConfirmActions = 1;
        Form2->show();
        // A fatal failure in SetUp keeps the test body from running, so no events are sent to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2.get()));
    }

    // Finds a widget by its object name, apart from two made-up names for inner widgets: DateText
    // is the line edit inside the date picker, and TableCell is the table's viewport, the child
    // that receives the mouse events of a scroll area. An unknown name records a failure and gives
    // null.
    QWidget* Control(const std::string& name) {
        if (name == "DateText")
            return Form2->DateTime->findChild<QLineEdit*>();
        if (name == "TableCell")
            return Form2->Table->viewport();
        auto* w = Form2->findChild<QWidget*>(QString::fromStdString(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    void Run(const std::string& action) {
        std::istringstream in(action);
        std::string verb, target;
        in >> verb >> target;
        // This verb has no target, so it has to be handled before the lookup by name.
        if (verb == "deactivate") {
            // Emitting the signal by hand reaches the slots connected to it without a real change
            // of focus, which a test could not force on every platform.
            emit qApp->applicationStateChanged(Qt::ApplicationInactive);
            return;
        }
        QWidget* w = Control(target);
        // A fatal assertion leaves only this helper; the calling test goes on to its next
        // statement.
        ASSERT_TRUE(w);
        // The point is in the widget's own coordinates: near the top left corner for most, further
        // in for the table.
        const QPoint at = target == "TableCell" ? QPoint(30, 40) : QPoint(4, 4);
        if (verb == "down")
            QTest::mousePress(w, Qt::LeftButton, {}, at);
        else if (verb == "rdown")
            QTest::mousePress(w, Qt::RightButton, {}, at);
        else if (verb == "up")
            QTest::mouseRelease(w, Qt::LeftButton, {}, at);
        else if (verb == "rup")
            QTest::mouseRelease(w, Qt::RightButton, {}, at);
        else if (verb == "move")
            QTest::mouseMove(w, at);
        else
            FAIL() << "unknown action " << action;
    }

    static char BevelLetter(TBevel b) { return b == TBevel::None ? 'N' : b == TBevel::Raised ? 'R' : 'L'; }

    // Splits the expectation at blanks and tests each item by itself, so a wrong bevel does not
    // keep the items after it from being checked.
    void Check(const std::string& expect) {
        std::istringstream in(expect);
        std::string item;
        while (in >> item) {
            const std::size_t eq = item.find('=');
            const std::string name = item.substr(0, eq);
            // Only the one character after the sign counts. "MEdit=L" has the sign at index 5,
            // which gives the name "MEdit" and the wanted letter L.
            const char want = item[eq + 1];
            SCOPED_TRACE(item);
            // These two are judged by whether they are visible, with 1 for open; the other names
            // are judged by their bevel.
            if (name == "N1" || name == "N4") {
                EXPECT_EQ(Control(name)->isVisible(), want == '1');
                continue;
            }
            auto* panel = qobject_cast<TPanel*>(Control(name));
            ASSERT_TRUE(panel);
            EXPECT_EQ(BevelLetter(panel->Bevel()), want);
        }
    }
};

// WithParamInterface adds the parameter to a fixture that already descends from the googletest
// base class.
class MenuSequenceTest : public MenusTest, public ::testing::WithParamInterface<Sequence> {};

// Every sequence is a test of its own and gets a fresh window from SetUp. The traces put the
// action and the expected item into a failure message, since the line number is the same for all
// sequences.
TEST_P(MenuSequenceTest, BevelsAndOpenPanelsFollowEveryStep) {
    for (const Step& s : GetParam().steps) {
        SCOPED_TRACE(s.action);
        Run(s.action);
        Check(s.expect);
    }
}

// Events go to the labels but the look is read from the panels around them: Label3 sits in N2 and
// Label2 in N3, so "down Label3" is followed by "N2=L". N1 is the drop-down and N4 the submenu,
// which opens when the button is released over Label3, not when it is pressed. Later steps mostly
// name just what should have changed, and repeat a panel where it must have stayed as it was.
const Sequence Sequences[] = {
    {"AnyButtonOpensATitle",
     {{"rdown MEdit", "MEdit=L N1=1 N4=0"},
      {"rup MEdit", "MEdit=L N1=1"},
      {"rdown MInform", "MEdit=N MInform=L N1=1"},
      {"down MFile", "MInform=N MFile=L N1=1"}}},
    {"AnotherTitleClosesTheOpenMenuAndItsSubmenuFirst",
     {{"down MEdit", "MEdit=L N1=1"},
      {"down Label3", "N2=L N1=1 N4=0"},
      {"up Label3", "N2=L N1=1 N4=1"},
      {"down MFile", "MEdit=N MFile=L N2=N N1=1 N4=0"}}},
    {"HoverRaisesAndFlattensButNeverTouchesALoweredPanel",
     {{"down MEdit", "MEdit=L"},
      {"move MEdit", "MEdit=L"},
      {"move MFile", "MFile=R MEdit=L"},
      {"move MInform", "MFile=N MInform=R MEdit=L"},
      {"move Label3", "MInform=N N2=R"},
      {"move Label2", "N2=N N3=R"},
      {"move Capt", "N3=N MEdit=L N1=1"},
      {"move MFile", "MFile=R"},
      {"move SisMenu", "MFile=N"},
      {"move MInform", "MInform=R"},
      {"move Panel1", "MInform=N"},
      {"move Label3", "N2=R"},
      {"move TableCell", "N2=N MEdit=L N1=1"}}},
    {"DeleteSubmenuStaysOpenUntilACommandRuns",
     {{"down MEdit", "MEdit=L N1=1 N4=0"},
      {"move Label3", "N2=R"},
      {"down Label3", "N2=L"},
      {"up Label3", "N2=L N1=1 N4=1"},
      {"move N7", "N7=R N2=L"},
      {"move N6", "N7=N N6=R"},
      {"down N7", "N7=L N2=N N1=1 N4=1"},
      {"move N8", "N7=L N8=R"},
      // The day deletion asks (No is the fake's answer) and closes every menu panel.
      {"up N7", "N7=N MEdit=N N1=0 N4=0"}}},
    {"ClickOnTheTableClosesTheMenus",
     {{"down MEdit", "N1=1"}, {"down Label3", ""}, {"up Label3", "N4=1"}, {"down TableCell", "MEdit=N N1=0 N4=0"}}},
    {"ClickOnTheCaptionStripOrMenuBarClosesTheMenus", {{"down MInform", "N1=1"}, {"down SisMenu", "MInform=N N1=0"}}},
    {"ClickOnTheDatePanelClosesTheMenus", {{"down MFile", "N1=1"}, {"down Panel1", "MFile=N N1=0"}}},
    {"ClickOnTheDateTextClosesTheMenus",
     {{"down MEdit", "N1=1"}, {"down Label3", ""}, {"up Label3", "N4=1"}, {"down DateText", "MEdit=N N1=0 N4=0"}}},
    {"ClickOnTheTotalsClosesTheMenus",
     {{"down MEdit", "N1=1"}, {"down Label1", "MEdit=N N1=0"}, {"down MEdit", "N1=1"}, {"down Rashod", "N1=0"}}},
    {"SwitchingToAnotherProgramClosesTheMenus",
     {{"down MEdit", "N1=1"}, {"down Label3", ""}, {"up Label3", "N4=1"}, {"deactivate", "MEdit=N N1=0 N4=0"}}},
    {"OnlyTheLeftButtonPressesTheCaptionButtons",
     {{"down MEdit", "N1=1"},
      {"rdown Zakr", "Zakr=R N1=1"},
      {"rup Zakr", "Zakr=R N1=1"},
      {"rdown Svernut", "Svernut=R N1=1"},
      {"down Svernut", "Svernut=L MEdit=N N1=0"}}},
    {"LowerItemReleasesTheItemAndTheMenu",
     {{"down MFile", "N1=1"}, {"down Label2", "N3=L N2=N"}, {"move Label3", "N3=L N2=R"}}},
};

// Without this function the tests would be numbered; with it a failure names the sequence.
INSTANTIATE_TEST_SUITE_P(Menus, MenuSequenceTest, ::testing::ValuesIn(Sequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenusTest, EachTitleFillsTheDropDownUnderItAndItShowsBothItemsWhole) {
    const struct {
        TPanel* title;
        const char* upper;
        const char* lower;
    } titles[] = {{Form2->MFile, "  Обновление и дополнение  ", "  Закрыть окно [Esc]            "},
                  {Form2->MEdit, "  Удалить     >>", "  Настройка     "},
                  {Form2->MInform, "  Помощь [F1]   ", "  О программе  "}};
    for (const auto& t : titles) {
        SCOPED_TRACE(t.upper);
        // The menu of the previous title is still open here from the second round on, so the same
        // drop-down is refilled and moved.
        QTest::mousePress(t.title, Qt::LeftButton);
        EXPECT_EQ(Form2->Label3->text(), QString::fromUtf8(t.upper));
        EXPECT_EQ(Form2->Label2->text(), QString::fromUtf8(t.lower));
        EXPECT_EQ(Form2->N1->pos(), QPoint(t.title->x(), t.title->y() + 33));
        // Both items are as wide as the wider text, so that each spans the drop-down (its raised look
        // reaches the right edge, and all of it answers the mouse); the drop-down adds its bevel.
        int wider = 0;
        for (TLabel* label : {Form2->Label3, Form2->Label2}) {
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
            EXPECT_EQ(label->parentWidget()->size(), label->size());
            wider = std::max(wider, label->fontMetrics().horizontalAdvance(label->text()));
        }
        EXPECT_EQ(Form2->N2->width(), Form2->N3->width());
        EXPECT_EQ(Form2->N2->width(), wider);
        // One pixel of border on each side: N2 starts at x = 1 and ends one pixel before N1 does.
        EXPECT_EQ(Form2->N1->width(), Form2->N2->width() + 2);
        EXPECT_EQ(Form2->N2->pos(), QPoint(1, 1));
        EXPECT_EQ(Form2->N3->pos(), QPoint(1, 17));
        // N3 starts at y = 17, so the height is 17, plus N3's own height, plus one pixel of border
        // below.
        EXPECT_EQ(Form2->N1->height(), Form2->N3->y() + Form2->N3->height() + 1);
        // Nothing of the window cuts the drop-down.
        EXPECT_TRUE(Form2->rect().contains(Form2->N1->geometry()));
    }
    // The submenu opens beside "Удалить" without covering any of it.
    QTest::mousePress(Form2->MEdit, Qt::LeftButton);
    QTest::mousePress(Form2->Label3, Qt::LeftButton);
    QTest::mouseRelease(Form2->Label3, Qt::LeftButton);
    ASSERT_TRUE(Form2->N4->isVisible());
    EXPECT_EQ(Form2->N4->pos(), QPoint(136, 35));
    // right() is x + width - 1, so N1's last column may coincide with N4's first, at 136. That
    // column is N1's border; the item inside ends one pixel earlier.
    EXPECT_LE(Form2->N1->geometry().right(), Form2->N4->x());
    // Each caption needs its text width and one pixel more to be shown whole.
    for (TPanel* item : {Form2->N6, Form2->N7, Form2->N5, Form2->N8})
        EXPECT_LE(item->fontMetrics().horizontalAdvance(item->Caption()) + 1, item->width());
    EXPECT_TRUE(Form2->rect().contains(Form2->N4->geometry()));
}

TEST_F(MenusTest, CommandsOfTheDropDownsRun) {
    // 1 and 3: the update page and the help file.
    QTest::mousePress(Form2->MFile, Qt::LeftButton);
    QTest::mousePress(Form2->Label3, Qt::LeftButton);
    QTest::mouseRelease(Form2->Label3, Qt::LeftButton);
    // Fatal, because the next line reads the first element and must not do so on an empty list.
    ASSERT_EQ(Desktop.Opened.size(), 1);
    EXPECT_EQ(Desktop.Opened[0], QUrl(QString::fromLatin1(TForm2::UpdatePageAddress)));
    EXPECT_FALSE(Form2->N1->isVisible());
    QTest::mousePress(Form2->MInform, Qt::LeftButton);
    QTest::mousePress(Form2->Label3, Qt::LeftButton);
    QTest::mouseRelease(Form2->Label3, Qt::LeftButton);
    ASSERT_EQ(Desktop.Opened.size(), 2);
    EXPECT_EQ(Desktop.Opened[1], QUrl::fromLocalFile(DataFile(QStringLiteral("help.chm"))));

    // 5 and 6: the settings and the About window, modally; the menu waits until they close.
    for (TBorderlessWindow* w :
         {static_cast<TBorderlessWindow*>(Form1.get()), static_cast<TBorderlessWindow*>(Form3.get())}) {
        // The same lower item, Label2, opens a different window depending on the title pressed
        // before it.
        TPanel* title = w == Form1.get() ? Form2->MEdit : Form2->MInform;
        bool wasModal = false;
        // Set up before the clicks, because the release on Label2 does not return until the modal
        // window closes. The timer fires inside that modal run, notes the state and closes the
        // window; without it the test would hang there. The captured locals are still alive then,
        // as the release is waiting in this same scope.
        QTimer::singleShot(50, w, [&] {
            wasModal = w->isVisible() && QApplication::activeModalWidget() == w;
            w->close();
        });
        QTest::mousePress(title, Qt::LeftButton);
        QTest::mousePress(Form2->Label2, Qt::LeftButton);
        QTest::mouseRelease(Form2->Label2, Qt::LeftButton);
        EXPECT_TRUE(wasModal) << w->objectName().toStdString();
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(Form2->N1->isVisible());
        EXPECT_EQ(title->Bevel(), TBevel::None);
    }

    // 4: the window hides; the program goes on in the tray.
    QTest::mousePress(Form2->MFile, Qt::LeftButton);
    QTest::mousePress(Form2->Label2, Qt::LeftButton);
    QTest::mouseRelease(Form2->Label2, Qt::LeftButton);
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_TRUE(Tray.Added);
}

TEST_F(MenusTest, MovingCaptionRotatesOneCharacterATickAndLagsByOne) {
    // Stopped so that only the direct calls below move the text, whatever time the test takes.
    Form2->Timer1->stop();
    Form2->MovingText = QStringLiteral("abcd");
    // The first call shows the text as it was set, and each later one shows it moved on by one
    // character. After four calls "abcd" has gone all the way round, so the fifth shows it from
    // the start again.
    const char* expected[] = {"   abcd", "   bcda", "   cdab", "   dabc", "   abcd"};
    for (const char* caption : expected) {
        Form2->Timer1Timer();
        EXPECT_EQ(Form2->Capt->text(), QString::fromUtf8(caption));
    }
    // At most twenty characters of a longer text follow the three blanks.
    Form2->MovingText = QStringLiteral("0123456789ABCDEFGHIJKLMN");
    // Of the 24 characters the first twenty, 0 to J, are shown; a tick later the cut begins at 1
    // and ends at K.
    Form2->Timer1Timer();
    EXPECT_EQ(Form2->Capt->text(), QStringLiteral("   0123456789ABCDEFGHIJ"));
    Form2->Timer1Timer();
    EXPECT_EQ(Form2->Capt->text(), QStringLiteral("   123456789ABCDEFGHIJK"));
    // A single character stays as it is.
    Form2->MovingText = QStringLiteral("x");
    // Two ticks, because the first shows the text before any rotation and could not reveal a wrong
    // one.
    Form2->Timer1Timer();
    Form2->Timer1Timer();
    EXPECT_EQ(Form2->Capt->text(), QStringLiteral("   x"));
    EXPECT_EQ(Form2->MovingText, QStringLiteral("x"));
}

} // namespace
