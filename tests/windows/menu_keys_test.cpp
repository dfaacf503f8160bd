// The main window's panel menus by keyboard: F10 and Alt alone, the arrows, Enter and Esc, through real
// key events, with the bevels and the open panels after each key; and the commands the keys run, once for
// one press, through the real modal windows and message boxes they open.

#include "BoxAnswerer.h"
#include "GuiFixture.h"
#include "core/Interfase/Journal.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TSpinEdit.h"
#include "gui/controls/TStringGrid.h"
#include "platform/linux/QtDialogs.h"

#include <QDateEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <sstream>

using namespace dialmera;

namespace {

struct KeyStep {
    const char* keys; // key names, blank-separated: F10 Alt Right Left Up Down Return Esc AltLeft
    const char* expect;
};

struct KeySequence {
    const char* name;
    std::vector<KeyStep> steps;
};

class MenuKeysTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        CreateWindows();
        Show();
    }

    void Show() {
        Settings->ShowWindowAtStart = 1;
        Form2->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2.get()));
        Form2->Table->setFocus();
    }

    // Keys go where the focus is, as the keyboard sends them: the table has it.
    static QWidget* Target(QWidget* window) {
        QWidget* f = window->focusWidget();
        return f ? f : window;
    }

    void Press(const std::string& key) {
        QWidget* to = Target(Form2.get());
        if (key == "Alt") {
            QTest::keyPress(to, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(to, Qt::Key_Alt);
        } else if (key == "AltLeft") { // Alt held while another key is pressed: no menu
            QTest::keyPress(to, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyClick(to, Qt::Key_Left, Qt::AltModifier);
            QTest::keyRelease(to, Qt::Key_Alt);
        } else {
            static const std::map<std::string, Qt::Key> keys = {
                {"F10", Qt::Key_F10},   {"Right", Qt::Key_Right},   {"Left", Qt::Key_Left}, {"Up", Qt::Key_Up},
                {"Down", Qt::Key_Down}, {"Return", Qt::Key_Return}, {"Esc", Qt::Key_Escape}};
            ASSERT_TRUE(keys.count(key)) << key;
            QTest::keyClick(to, keys.at(key));
        }
    }

    static char BevelLetter(TBevel b) { return b == TBevel::None ? 'N' : b == TBevel::Raised ? 'R' : 'L'; }

    // "Name=N|R|L" for bevels, "N1=1|0" and "N4=1|0" for the open panels, "Shown=1|0" for the window.
    void Check(const std::string& expect) {
        std::istringstream in(expect);
        std::string item;
        while (in >> item) {
            const std::size_t eq = item.find('=');
            const std::string name = item.substr(0, eq);
            const char want = item[eq + 1];
            SCOPED_TRACE(item);
            if (name == "Shown") {
                EXPECT_EQ(Form2->isVisible(), want == '1');
                continue;
            }
            auto* w = Form2->findChild<QWidget*>(QString::fromStdString(name));
            ASSERT_TRUE(w);
            if (name == "N1" || name == "N4") {
                EXPECT_EQ(!w->isHidden(), want == '1');
                continue;
            }
            auto* panel = qobject_cast<TPanel*>(w);
            ASSERT_TRUE(panel);
            EXPECT_EQ(BevelLetter(panel->Bevel()), want);
        }
    }

    void Run(const std::vector<KeyStep>& steps) {
        for (const KeyStep& s : steps) {
            SCOPED_TRACE(s.keys);
            std::istringstream in(s.keys);
            for (std::string key; in >> key;)
                ASSERT_NO_FATAL_FAILURE(Press(key));
            Check(s.expect);
        }
    }
};

class MenuKeySequenceTest : public MenuKeysTest, public ::testing::WithParamInterface<KeySequence> {};

TEST_P(MenuKeySequenceTest, BevelsAndOpenPanelsFollowEveryKey) {
    Run(GetParam().steps);
}

const KeySequence KeySequences[] = {
    {"F10OpensFileAndClosesItAgain",
     {{"F10", "MFile=L N1=1 N4=0 N2=N N3=N Shown=1"}, {"F10", "MFile=N N1=0 N4=0 Shown=1"}}},
    {"AltAloneOpensFileAndClosesIt", {{"Alt", "MFile=L N1=1 N4=0"}, {"Alt", "MFile=N N1=0"}}},
    {"AltWithAnotherKeyOpensNothing", {{"AltLeft", "MFile=N N1=0"}}},
    {"LeftAndRightGoRoundTheTitles",
     {{"F10", "MFile=L"},
      {"Right", "MFile=N MEdit=L N1=1"},
      {"Right", "MEdit=N MInform=L N1=1"},
      {"Right", "MInform=N MFile=L N1=1"},
      {"Left", "MFile=N MInform=L N1=1"}}},
    {"UpAndDownGoRoundTheItemsRaisedAsUnderTheMouse",
     {{"F10 Right", "MEdit=L N2=N N3=N"},
      {"Down", "N2=R N3=N"},
      {"Down", "N2=N N3=R"},
      {"Down", "N2=R N3=N"},
      {"Up", "N2=N N3=R"},
      {"Right", "MEdit=N MInform=L N2=N N3=N"},
      {"Up", "N2=N N3=R"}}},
    {"RightOnDeleteOpensTheSubmenuAndLeftClosesIt",
     {{"F10 Right Down", "N2=R N4=0"},
      {"Right", "N2=L N4=1 N6=R N1=1"},
      {"Down", "N6=N N7=R"},
      {"Down Down", "N5=N N8=R"},
      {"Down", "N8=N N6=R"},
      {"Up", "N6=N N8=R"},
      {"Left", "N4=0 N1=1 N2=R N8=N MEdit=L"},
      {"Return", "N4=1 N2=L N6=R"},
      {"Right", "N4=0 N1=1 MEdit=N MInform=L N6=N N2=N"}}},
    {"EscClosesOneLevelAtATimeThenHidesTheWindow",
     {{"F10 Right Down Right Down", "N4=1 N7=R"},
      {"Esc", "N4=0 N1=1 N2=R N7=N MEdit=L Shown=1"},
      {"Esc", "N1=0 N2=N MEdit=N Shown=1"},
      {"Esc", "Shown=0"}}},
    {"EnterOnATitleWithNoItemPicksTheFirst", {{"F10 Return", "N2=R N3=N N1=1"}}},
};

INSTANTIATE_TEST_SUITE_P(Keys, MenuKeySequenceTest, ::testing::ValuesIn(KeySequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuKeysTest, TheKeyboardGoesOnFromTheItemUnderTheMouse) {
    QTest::mousePress(Form2->MEdit, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseMove(Form2->Label2, QPoint(4, 4));
    Check("N3=R N2=N");
    Press("Up");
    Check("N2=R N3=N");
    Press("Right");
    Check("N4=1 N6=R");
    // And the mouse from where the keyboard left it: moving over another submenu item raises that one.
    QTest::mouseMove(Form2->N5, QPoint(4, 4));
    Check("N6=N N5=R");
    Press("Down");
    Check("N5=N N8=R");
}

TEST_F(MenuKeysTest, TheOpenTitleSetsTheDropDownsTexts) {
    Press("F10");
    EXPECT_EQ(Form2->Label3->text(), QStringLiteral("  Обновление и дополнение  "));
    Press("Right");
    EXPECT_EQ(Form2->Label3->text(), QStringLiteral("  Удалить     >>"));
    EXPECT_EQ(Form2->Label2->text(), QStringLiteral("  Настройка     "));
    Press("Right");
    EXPECT_EQ(Form2->Label3->text(), QStringLiteral("  Помощь [F1]   "));
    EXPECT_EQ(Form2->Label2->text(), QStringLiteral("  О программе  "));
}

TEST_F(MenuKeysTest, EnterRunsTheShellCommandsOfTheItemsOnce) {
    // "Обновление и дополнение" and "Помощь [F1]" hand an address to the desktop, and close the menus.
    Run({{"F10 Down Return", "N1=0 MFile=N"}});
    ASSERT_EQ(Desktop.Opened.size(), 1);
    EXPECT_EQ(Desktop.Opened[0].toString(), QString::fromLatin1(TForm2::UpdatePageAddress));
    Run({{"F10 Left Down Return", "N1=0 MInform=N"}});
    ASSERT_EQ(Desktop.Opened.size(), 2);
    EXPECT_TRUE(Desktop.Opened[1].toLocalFile().endsWith(QStringLiteral("help.chm")));
    // "Закрыть окно [Esc]" hides the window.
    Run({{"F10 Up Return", "N1=0 Shown=0"}});
}

// Counts the showings of a window, and closes each with a real key press and release in it.
class WindowCloser {
public:
    WindowCloser(QWidget* window, Qt::Key key, std::function<void()> first = {})
        : Window(window), Key(key), First(std::move(first)) {
        Poll.setInterval(20);
        QObject::connect(&Poll, &QTimer::timeout, [this] {
            if (!Window->isVisible() || Seen)
                return;
            Seen = true;
            ++Shown;
            Modal = QApplication::activeModalWidget() == Window;
            if (First)
                First();
            QWidget* to = Window->focusWidget() ? Window->focusWidget() : Window;
            QTest::keyPress(to, Key);
            QTest::keyRelease(to, Key);
        });
        QObject::connect(static_cast<TBorderlessWindow*>(window), &TBorderlessWindow::Hidden, [this] { Seen = false; });
        Poll.start();
    }
    int Shown = 0;
    bool Modal = false;

private:
    QWidget* Window;
    Qt::Key Key;
    std::function<void()> First;
    QTimer Poll;
    bool Seen = false;
};

class MenuCommandKeysTest : public MenuKeysTest {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        Form2 = std::make_unique<TForm2>(Real);
        FillAsTheEventLoopWould();
        Form1 = std::make_unique<TForm1>(Windowing);
        Form3 = std::make_unique<TForm3>(Desktop, Windowing);
        Form2->AttachWindows(Form1.get(), Form3.get());
        Show();
    }

    // One Return on the item picked, as the keyboard sends it; whatever it opened has been answered when
    // this returns (inside the key's handler). The 200 ms, in which the event loop runs what was left
    // queued, prove that nothing more comes of the one key.
    void Enter() {
        QTest::keyClick(Target(Form2.get()), Qt::Key_Return);
        QTest::qWait(200);
    }

    QtDialogs RealDialogs;
    Services Real{Clock, Probe, RealDialogs, Desktop, Tray, Autostart, Notifications, Windowing, Guard, Counters};
};

TEST_F(MenuCommandKeysTest, F10RightDownDownReturnOpensTheSettingsWindowOnceModally) {
    // An edit that Esc must not save.
    WindowCloser closer(Form1.get(), Qt::Key_Escape, [this] { Form1->Spin->setValue(33); });
    Run({{"F10 Right Down Down", "MEdit=L N3=R N1=1"}});
    Enter();
    EXPECT_EQ(closer.Shown, 1);
    EXPECT_TRUE(closer.Modal);
    EXPECT_FALSE(Form1->isVisible());
    // Neither the Return that opened it nor the Esc that closed it reached the main window.
    Check("Shown=1 N1=0 MEdit=N N3=N");
    QFile f(DataFile(QStringLiteral("Option.opt")));
    if (f.open(QIODevice::ReadOnly)) {
        EXPECT_NE(TOptionRec::Decode(f.readAll()).SaveInterval, 33) << "Esc saved the settings";
    }
}

TEST_F(MenuCommandKeysTest, TheAboutWindowOpensOnceAndItsClosingReturnRunsNothingMore) {
    WindowCloser closer(Form3.get(), Qt::Key_Return);
    Run({{"F10 Left Up", "MInform=L N3=R"}});
    Enter();
    EXPECT_EQ(closer.Shown, 1);
    EXPECT_TRUE(closer.Modal);
    Check("Shown=1 N1=0 MInform=N");
}

TEST_F(MenuCommandKeysTest, ADeletionByKeysAsksOnceAndTheAnswerRunsNothingMore) {
    const TDateTime today = EncodeDate(2026, 12, 15);
    const auto rec = [](TDateTime date, int hour) {
        return TConnectionRec{date, EncodeTime(hour, 0, 0), EncodeTime(hour, 10, 0), EncodeTime(0, 10, 0), 1};
    };
    const std::vector<TConnectionRec> journal = {rec(today - 1, 9), rec(today, 10), rec(today, 11)};
    WriteJournal(journal);
    Form2->LoadDayView();
    Settings->ConfirmActions = 1;
    BoxAnswerer answerer(Qt::Key_Return);
    // "Правка", "Удалить", "Данные за день".
    Run({{"F10 Right Down Right Down", "N4=1 N7=R"}});
    Enter();
    ASSERT_EQ(answerer.Texts,
              QStringList({QStringLiteral("Вы действительно хотите удалить данные за 15.12.2026 число?")}));
    Check("Shown=1 N1=0 N4=0 MEdit=N");
    QFile f(DataFile(JournalFileName));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto bytes = journal[0].Encode();
    EXPECT_EQ(f.readAll(),
              QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

} // namespace
