// The main window and the kinds of tray: the menu exported for hosts that draw it, a single click (or a
// StatusNotifierItem host's activation), a notification area that is missing or comes up late.

#include "Dialmera/Program.h"
#include "GuiFixture.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TStringGrid.h"

#include <QApplication>
#include <QDateEdit>
#include <QMenu>
#include <QTest>

using namespace dialmera;

namespace {

class TrayTest : public GuiFixture {
protected:
    void ShowAndSettle(QWidget* w) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        RunQueued();
    }

    // The program started with this setting on a desktop with or without a notification area, past its
    // first paint.
    void Start(bool trayThere, bool showAtStart) {
        TOption saved;
        saved.ShowWindowAtStart = showAtStart ? 1 : 0;
        saved.Save();
        Tray.HasArea = trayThere;
        CreateWindows();
        ShowAndSettle(Form2.get());
        RunQueued();
    }

    // A notification area comes up: what the real one signals after it has looked.
    void TrayComesUp() {
        Tray.HasArea = true;
        emit Tray.Appeared();
        RunQueued();
    }
};

TEST_F(TrayTest, TheTrayMenuIsTheIconsMenu) {
    CreateWindows();
    EXPECT_EQ(Tray.Menu, Form2->PopupMenu1);
}

TEST_F(TrayTest, ASingleClickOrAHostsActivationDoesWhatTheDoubleClickDoes) {
    for (const int message : {TrayIcon::Activate, TrayIcon::DoubleClick}) {
        SCOPED_TRACE(message);
        CreateWindows();
        Form2->hide();
        Form1->show();
        Form3->show();
        emit Tray.MouseMessage(message);
        EXPECT_TRUE(Form2->isVisible());
        EXPECT_FALSE(Form1->isVisible());
        EXPECT_FALSE(Form3->isVisible());
    }
}

// A host that draws the menu itself asks for it first (aboutToShow): what comes before the XEmbed
// menu happens then.
TEST_F(TrayTest, AskingForTheMenuClosesOnlyTheSettingsWindow) {
    CreateWindows();
    Settings->ShowWindowAtStart = 1;
    ShowAndSettle(Form2.get());
    Form1->show();
    Form3->show();
    emit Form2->PopupMenu1->aboutToShow();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_EQ(Tray.PoppedMenu, nullptr);
}

// An XEmbed tray pops the icon's menu up itself on the right button, then reports the click: the menu
// is not popped up a second time, and nothing runs twice.
TEST_F(TrayTest, ARightClickWhileTheTrayHasPoppedTheMenuUpPopsNothingMore) {
    CreateWindows();
    Form2->PopupMenu1->popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2->PopupMenu1));
    emit Tray.MouseMessage(TrayIcon::RightButtonUp);
    EXPECT_EQ(Tray.PoppedMenu, nullptr);
    Form2->PopupMenu1->hide();
}

struct HideCase {
    const char* name;
    void (*hide)(TForm2& form);
};

class HideCommandTest : public TrayTest, public ::testing::WithParamInterface<HideCase> {};

// Without a notification area nothing could bring a hidden window back: the hide commands minimise it,
// and it stays in the window list. With one, they hide it to the tray.
TEST_P(HideCommandTest, HidesToTheTrayOrWithoutOneMinimises) {
    for (const bool trayThere : {false, true}) {
        SCOPED_TRACE(trayThere ? "tray" : "no tray");
        Start(trayThere, true);
        ASSERT_TRUE(Form2->isVisible());
        GetParam().hide(*Form2);
        RunQueued();
        EXPECT_EQ(Form2->isVisible(), !trayThere);
        EXPECT_EQ(Form2->isMinimized(), !trayThere);
        Form3.reset();
        Form1.reset();
        Form2.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, HideCommandTest,
                         ::testing::Values(HideCase{"Esc", [](TForm2& f) { QTest::keyClick(f.Table, Qt::Key_Escape); }},
                                           HideCase{"CloseButton",
                                                    [](TForm2& f) {
                                                        QTest::mousePress(f.Zakr, Qt::LeftButton);
                                                        QTest::mouseRelease(f.Zakr, Qt::LeftButton);
                                                    }},
                                           HideCase{"FileMenuCloseWindow",
                                                    [](TForm2& f) {
                                                        QTest::mousePress(f.MFile, Qt::LeftButton);
                                                        QTest::mouseRelease(f.MFile, Qt::LeftButton);
                                                        QTest::mousePress(f.Label2, Qt::LeftButton);
                                                        QTest::mouseRelease(f.Label2, Qt::LeftButton);
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LateTrayCase {
    const char* name;
    bool showAtStart;
    bool used; // the user pressed a key in the window before the tray came
    bool visibleAfter;
};

class LateTrayTest : public TrayTest, public ::testing::WithParamInterface<LateTrayCase> {};

// The panel comes up after the program (a slow login): the program goes on as if it had started with a
// tray, unless the user asked to see the window at start or has already used it.
TEST_P(LateTrayTest, ATrayThatComesUpLateTakesTheWindowUnlessItIsWanted) {
    const LateTrayCase c = GetParam();
    Start(false, c.showAtStart);
    ASSERT_TRUE(Form2->isVisible());
    if (c.used)
        QTest::keyClick(Form2->DateTime, Qt::Key_Up);
    TrayComesUp();
    EXPECT_EQ(Form2->isVisible(), c.visibleAfter);
    EXPECT_TRUE(Tray.Added);
    // From then on the hide commands hide it to the tray.
    Form2->show();
    QTest::keyClick(Form2->Table, Qt::Key_Escape);
    EXPECT_FALSE(Form2->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Starts, LateTrayTest,
                         ::testing::Values(LateTrayCase{"Untouched", false, false, false},
                                           LateTrayCase{"ShowAtStart", true, false, true},
                                           LateTrayCase{"Used", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A mouse press counts as use as much as a key, in any of the program's windows.
TEST_F(TrayTest, APressInTheWindowCountsAsUse) {
    Start(false, false);
    EXPECT_FALSE(Form2->WindowUsed);
    QTest::mouseMove(Form2->Table, QPoint(20, 20));
    QTest::mousePress(Form2->Table->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(Form2->Table->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(Form2->WindowUsed);
    TrayComesUp();
    EXPECT_TRUE(Form2->isVisible());
}

// The tray that held the icon goes (a panel's crash or restart) and comes back.
class TrayRestartTest : public TrayTest {
protected:
    void TrayGoes() {
        Tray.HasArea = false;
        emit Tray.Disappeared();
    }
};

// Hidden in a tray that is no more, the window comes back to the screen, as it was (not minimised), once the
// grace is over; a tray that returns takes it back, since nobody touched it meanwhile.
TEST_F(TrayRestartTest, AWindowHiddenInATrayThatGoesComesBackAndGoesToTheTrayThatReturns) {
    Start(true, false);
    ASSERT_FALSE(Form2->isVisible());
    TrayGoes();
    // The grace runs; until it is over the window stays hidden.
    ASSERT_TRUE(Form2->TrayGrace->isActive());
    EXPECT_EQ(Form2->TrayGrace->interval(), TForm2::TrayGoneGrace);
    EXPECT_TRUE(Form2->TrayGrace->isSingleShot());
    QTest::qWait(20);
    EXPECT_FALSE(Form2->isVisible());
    Form2->TrayGraceTimer();
    QTest::qWait(20);
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_FALSE(Form2->isMinimized());
    // Meanwhile the hide commands minimise it.
    QTest::keyClick(Form2->Table, Qt::Key_Escape);
    RunQueued();
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_TRUE(Form2->isMinimized());
    Form2->showNormal();
    Form2->WindowUsed = false; // the key above counts as use; the next case is the untouched window
    TrayComesUp();
    EXPECT_FALSE(Form2->isVisible());
}

// A restart quicker than the grace leaves the hidden window where it is: at the grace's end a tray holds the
// icon again.
TEST_F(TrayRestartTest, ATrayThatReturnsWithinTheGraceLeavesTheWindowHidden) {
    Start(true, false);
    TrayGoes();
    ASSERT_TRUE(Form2->TrayGrace->isActive());
    TrayComesUp();
    Form2->TrayGraceTimer();
    QTest::qWait(20);
    EXPECT_FALSE(Form2->isVisible());
}

// What the user opened from the tray, or used after the tray went, stays on the screen when a tray returns.
TEST_F(TrayRestartTest, AWindowTheUserOpenedOrUsedStaysWhenTheTrayReturns) {
    for (const bool openedFromTray : {true, false}) {
        SCOPED_TRACE(openedFromTray ? "opened from the tray" : "used after the tray went");
        Start(true, false);
        if (openedFromTray) {
            emit Tray.MouseMessage(TrayIcon::Activate);
            TrayGoes();
            Form2->TrayGone();
        } else {
            TrayGoes();
            Form2->TrayGone();
            ASSERT_TRUE(Form2->isVisible());
            QTest::keyClick(Form2->DateTime, Qt::Key_Up);
        }
        TrayComesUp();
        EXPECT_TRUE(Form2->isVisible());
        Form3.reset();
        Form1.reset();
        Form2.reset();
    }
}

// What the desktop matches the windows with: the class (the application's name, which the menu entry
// gives as StartupWMClass) and the app id (the entry's file name). A tray program must not end when its
// last window closes or hides.
TEST(Application, TakesTheNamesTheMenuEntryGivesAndLivesOnWithoutWindows) {
    const QString name = QCoreApplication::applicationName(), id = QGuiApplication::desktopFileName();
    const bool quits = QGuiApplication::quitOnLastWindowClosed();
    SetUpApplication();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Dialmera"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.dialmera.Dialmera"));
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(id);
    QGuiApplication::setQuitOnLastWindowClosed(quits);
    QApplication::setWindowIcon(QIcon());
}

} // namespace
