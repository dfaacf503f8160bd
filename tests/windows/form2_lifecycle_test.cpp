#include "GuiFixture.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TStringGrid.h"
#include "platform/linux/QtDialogs.h"

#include <QAction>
#include <QDateEdit>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

using namespace dialmera;

namespace {

class Form2Test : public GuiFixture {
protected:
    // Waiting for exposure lets the first paint happen, and RunQueued() then carries out what that
    // paint put off. The window may therefore be hidden again when this returns. It returns void
    // because ASSERT_TRUE needs a plain return.
    void ShowAndSettle(QWidget* w) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        RunQueued();
    }
};

// Compared as a whole with the recorded question, so the carriage return between the two sentences
// counts too.
const QString CloseQuestion = QStringLiteral("Если закрыть Dialmera, то он не сможет следить за подключением к "
                                             "интернету.\rВы действительно хотите закрыть Dialmera?");

} // namespace

TEST_F(Form2Test, CreationAddsTheTrayIconAndPicksToday) {
    CreateWindows();
    EXPECT_TRUE(Tray.Added);
    EXPECT_EQ(Tray.Tip, QStringLiteral("Dialmera"));
    // A constant date can match only if the picker takes its day from the fixture's clock and not
    // from the machine's.
    EXPECT_EQ(Form2->DateTime->date(), QDate(2026, 12, 15));
    // The menu state already points at real entries here, before any key or mouse event has
    // arrived.
    EXPECT_EQ(Form2->CurrentMenu, Form2->MFile);
    EXPECT_EQ(Form2->CurrentItem, Form2->N2);
    EXPECT_EQ(Form2->HoverPanel, Form2->MFile);
    EXPECT_EQ(Form2->CurrentSubItem, Form2->N5);
    ASSERT_TRUE(Settings);
    EXPECT_EQ(Settings->SaveInterval, 60);
}

TEST_F(Form2Test, EscHidesTheWindowFromTheWindowAndFromTheTable) {
    CreateWindows();
    // Keeps the first paint from hiding the window, so that a hidden window below is the work of
    // Esc.
    Settings->ShowWindowAtStart = 1;
    for (QWidget* target : {static_cast<QWidget*>(Form2.get()), static_cast<QWidget*>(Form2->Table)}) {
        // The first round ends with the window hidden, so the second has to show it again before
        // the key goes to the table.
        Form2->show();
        ASSERT_TRUE(Form2->isVisible());
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(Form2->isVisible());
    }
}

TEST_F(Form2Test, F1OpensTheHelpFileBesideTheProgramAndNothingElseChanges) {
    CreateWindows();
    Form2->show();
    QTest::keyClick(Form2->Table, Qt::Key_F1);
    // The list is checked with ASSERT because the next line indexes it. It grows with each opened
    // address: F1 gives entry 0, the update item below entry 1.
    ASSERT_EQ(Desktop.Opened.size(), 1);
    EXPECT_EQ(Desktop.Opened[0], QUrl::fromLocalFile(DataFile(QStringLiteral("help.chm"))));
    EXPECT_TRUE(Form2->isVisible());
    Form2->N10->trigger();
    ASSERT_EQ(Desktop.Opened.size(), 2);
    EXPECT_EQ(Desktop.Opened[1], QUrl(QString::fromLatin1(TForm2::UpdatePageAddress)));
}

TEST_F(Form2Test, TrayDoubleClickShowsTheWindowAndClosesTheOtherTwo) {
    CreateWindows();
    Form2->hide();
    Form1->show();
    Form3->show();
    // The signal is emitted by hand in place of a real icon. The effects are checked straight
    // after it, with no events run in between, so the handler must finish its work within the
    // emit.
    emit Tray.MouseMessage(TrayIcon::DoubleClick);
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_FALSE(Form3->isVisible());
}

TEST_F(Form2Test, TrayRightClickClosesOnlyTheSettingsWindowAndPopsTheMenuAtTheCursor) {
    CreateWindows();
    Form1->show();
    Form3->show();
    // Set before the signal, since the menu's position is taken while the click is handled; the
    // same point must come back in PoppedAt.
    Tray.Cursor = QPoint(640, 700);
    emit Tray.MouseMessage(TrayIcon::RightButtonUp);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_EQ(Tray.PoppedMenu, Form2->PopupMenu1);
    EXPECT_EQ(Tray.PoppedAt, QPoint(640, 700));
}

TEST_F(Form2Test, TrayMenuHasItsFourItemsWithTheFirstBoldAndDefault) {
    CreateWindows();
    const QList<QAction*> items = Form2->PopupMenu1->actions();
    ASSERT_EQ(items.size(), 4);
    const QStringList captions = {QStringLiteral("Открыть Dialmera"), QStringLiteral("Обновление и дополнение"),
                                  QStringLiteral("Справка"), QStringLiteral("Выход")};
    const QStringList names = {QStringLiteral("N21"), QStringLiteral("N10"), QStringLiteral("N9"),
                               QStringLiteral("N31")};
    // Captions and names are matched by position, so reordering the menu fails here even if the
    // items themselves stay the same.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i]->text(), captions[i]);
        EXPECT_EQ(items[i]->objectName(), names[i]);
    }
    EXPECT_EQ(Form2->PopupMenu1->defaultAction(), items[0]);
    EXPECT_TRUE(items[0]->font().bold());
    Form2->hide();
    Form1->show();
    // The first item must do what a double click on the tray icon does: show the main window and
    // close the settings window.
    items[0]->trigger();
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_FALSE(Form1->isVisible());
}

// The tray icon tells a real exit from mere hiding: Esc and the close button also make the window
// invisible, but an exit takes the icon away as well.
TEST_F(Form2Test, ExitAsksAndOnlyYesCloses) {
    CreateWindows();
    Settings->ShowWindowAtStart = 1;
    Form2->show();
    // The answer is laid ready before the trigger because the question is asked and answered
    // inside it.
    Dialogs.Answers = {false};
    Form2->N31->trigger();
    ASSERT_EQ(Dialogs.Confirmations.size(), 1);
    EXPECT_EQ(Dialogs.Confirmations[0], CloseQuestion);
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_TRUE(Tray.Added);

    Dialogs.Answers = {true};
    Form2->N31->trigger();
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_FALSE(Tray.Added);
}

TEST_F(Form2Test, ExitWithoutConfirmationClosesAtOnce) {
    CreateWindows();
    Settings->ConfirmActions = 0;
    Form2->show();
    Form2->N31->trigger();
    // An empty list shows that the question was skipped, not that it was asked and answered with
    // yes.
    EXPECT_TRUE(Dialogs.Confirmations.isEmpty());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_FALSE(Tray.Added);
}

// One start of the program. The window stays visible if the settings ask for it or if there is no
// notification area: false and true give hidden, true and true give visible, false and false give
// visible.
struct FirstPaintCase {
    // Becomes the suffix of the test's name, so it must be unique in the list and hold letters,
    // digits or underscores, with no spaces.
    const char* name;
    bool showAtStart;
    bool trayArea;
    bool visibleAfter;
};

class FirstPaintTest : public Form2Test, public ::testing::WithParamInterface<FirstPaintCase> {};

TEST_P(FirstPaintTest, FirstPaintHidesTheWindowUnlessAskedOrUnreachable) {
    const FirstPaintCase c = GetParam();
    // The show handler reads the settings file, which decides.
    TOption saved;
    // Save() takes no path, so the folder has to be known before the file is written.
    SetExeFolder(Dir.path());
    saved.ShowWindowAtStart = c.showAtStart ? 1 : 0;
    saved.Save();
    // Has to be set before the window is first painted, because that is when the choice between
    // hiding and staying is made.
    Tray.HasArea = c.trayArea;
    CreateWindows();
    ShowAndSettle(Form2.get());
    EXPECT_TRUE(Form2->FirstPaintDone);
    EXPECT_EQ(Form2->isVisible(), c.visibleAfter);
    // Without a notification area the window stays visible although the setting is off; this
    // checks that the setting itself is not switched on to get there.
    EXPECT_EQ(TOptionRec::On(Settings->ShowWindowAtStart), c.showAtStart);

    // Later paints change nothing.
    Form2->show();
    // repaint() paints at once and RunQueued() would then carry out a hide asked for by that
    // paint. In the "Defaults" case the first paint has hidden the window, and this second show
    // must last.
    Form2->repaint();
    RunQueued();
    EXPECT_TRUE(Form2->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Starts, FirstPaintTest,
                         ::testing::Values(FirstPaintCase{"Defaults", false, true, false},
                                           FirstPaintCase{"ShowAtStart", true, true, true},
                                           FirstPaintCase{"NoNotificationArea", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Form2Test, UnreadableSettingsFileIsReportedAndTheProgramGoesOn) {
    QFile f(DataFile(QStringLiteral("Option.opt")));
    // Opening for writing and closing at once leaves a file of zero bytes: it exists but holds no
    // settings.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    CreateWindows();
    ShowAndSettle(Form2.get());
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors[0].contains(QStringLiteral("Option.opt")));
    // The size is still 0, so the program has not written defaults over the file it could not
    // read.
    EXPECT_EQ(QFileInfo(DataFile(QStringLiteral("Option.opt"))).size(), 0);
}

TEST_F(Form2Test, CaptionStripDragsTheWindowAndTheRestDoesNot) {
    CreateWindows();
    Settings->ShowWindowAtStart = 1;
    ShowAndSettle(Form2.get());
    Form2->move(100, 100);
    // The position is read back rather than taken as (100, 100), so the checks below measure the
    // shift alone.
    const QPoint start = Form2->pos();

    // A press on the strip, even on its last row of pixels, moves the window with the mouse.
    QTest::mousePress(Form2->Capt, Qt::LeftButton, {}, QPoint(60, 8));
    QTest::mouseMove(Form2->Capt, QPoint(90, 28));
    QTest::mouseRelease(Form2->Capt, Qt::LeftButton, {}, QPoint(90, 28));
    // The pointer went from (60, 8) to (90, 28) on the strip, so the window must have moved by 30
    // and 20.
    EXPECT_EQ(Form2->pos(), start + QPoint(30, 20));

    // Below the strip the window stays put.
    const QPoint moved = Form2->pos();
    QTest::mousePress(Form2->Label1, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(Form2->Label1, QPoint(40, 40));
    QTest::mouseRelease(Form2->Label1, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(Form2->pos(), moved);
}

namespace {
// A window whose moves by the caption strip are counted, as if the window system took them over, with
// the button's state as the window system would tell it.
class CountedMoves : public TBorderlessWindow {
public:
    // The window is 200 by 100 pixels. The tests find its caption strip by the object name "Capt".
    explicit CountedMoves(FakeWindowSystem& system)
        : TBorderlessWindow(system, QStringLiteral("Counted"), {200, 100}, Qt::white) {
        AddCaptionStrip(QStringLiteral("   Counted"));
    }
    // Counts the calls of StartSystemMove(), that is, the moves handed over.
    int Started = 0;
    bool AtPress = false; // as on Wayland

protected:
    // False makes the window follow the mouse itself until the hand-over that a motion asks for;
    // true asks for the hand-over at the press.
    bool MovesAtPress() const override { return AtPress; }
    // Returning true tells the base class that the move was taken over, although nothing moves the
    // window here.
    bool StartSystemMove() override {
        ++Started;
        return true;
    }
};

// The queued hand-over runs with the button down, as the window system reports it between the events.
void HandOver(QWidget* strip, QPoint at) {
    // Sends no release: the drag is still going on when this returns, and the caller has to end
    // it.
    QTest::mousePress(strip, Qt::LeftButton, {}, at);
    QTest::mouseMove(strip, at + QPoint(10, 4));
    QCoreApplication::processEvents();
}
} // namespace

TEST_F(Form2Test, AClickOnTheCaptionStripWithoutMotionStartsNoMove) {
    CountedMoves window(Windowing);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    QWidget* strip = window.findChild<QWidget*>(QStringLiteral("Capt"));
    // A press and its release at once, as a quick click gives them: nothing is handed on to move.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(60, 8));
    EXPECT_EQ(window.Started, 0);
    QTest::mouseMove(strip, QPoint(90, 40));
    EXPECT_EQ(window.pos(), start);
    // A press, a motion with the button held and the events seen, a release: one move.
    HandOver(strip, QPoint(60, 8));
    // A further motion in a drag already handed over must not start a second move, which is why
    // the count is still 1 after the release.
    QTest::mouseMove(strip, QPoint(80, 14));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(80, 14));
    EXPECT_EQ(window.Started, 1);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(60, 8));
    // Running the events would bring out a hand-over left in the queue by the click.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Started, 1);
}

// Where the compositor alone moves windows, the move is handed over at the press: the compositor follows
// the whole motion, the first one included, and ends the move at the release.
TEST_F(Form2Test, WhereOnlyTheCompositorMovesWindowsTheMoveIsHandedOverAtThePress) {
    CountedMoves window(Windowing);
    window.AtPress = true;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.move(100, 100);
    QWidget* strip = window.findChild<QWidget*>(QStringLiteral("Capt"));
    // A quick click, whose release came with the press, hands nothing over.
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(60, 8));
    // The release comes before the events are run, so the hand-over queued by the press finds the
    // button up and is dropped.
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(60, 8));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Started, 0);
    // A press alone, once its events have been seen: before any motion.
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(60, 8));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Started, 1);
    // The window does not follow the pointer itself meanwhile: the compositor does.
    QTest::mouseMove(strip, QPoint(160, 58));
    // From (60, 8) to (160, 58) is a motion of 100 and 50; a window that followed the pointer
    // itself would now be at (200, 150).
    EXPECT_EQ(window.pos(), QPoint(100, 100));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(160, 58));
    // The one move handed over is ended once, at its release; the quick click before it, which
    // handed nothing over, adds nothing to the count.
    EXPECT_EQ(Windowing.Cancelled, 1);
    QTest::mouseMove(strip, QPoint(20, 30));
    EXPECT_EQ(window.pos(), QPoint(100, 100));
    // Below the strip nothing is handed over.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(60, 60));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(window.Started, 1);
}

TEST_F(Form2Test, AReleaseThatCameWithTheFirstMotionHandsNoMoveOver) {
    CountedMoves window(Windowing);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.move(100, 100);
    QWidget* strip = window.findChild<QWidget*>(QStringLiteral("Capt"));
    // The three events came at once: the window has followed the motion itself, and the hand-over that
    // the motion asked for finds the drag over.
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(60, 8));
    QTest::mouseMove(strip, QPoint(75, 20));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(75, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Started, 0);
    // The window followed the pointer from (60, 8) to (75, 20) by itself: 100 + 15 and 100 + 12.
    EXPECT_EQ(window.pos(), QPoint(115, 112));
}

TEST_F(Form2Test, AMoveHandedOverEndsAtTheReleaseWhereverItWent) {
    CountedMoves window(Windowing);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* strip = window.findChild<QWidget*>(QStringLiteral("Capt"));
    // Each case is one way for the end of a drag to become known. They share one window, so each
    // must leave it ready for the next.
    const struct {
        const char* how;
        std::function<void()> release;
    } cases[] = {
        // The release came back to the window: the system took the move up too late to see it.
        {"release to the window", [&] { QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(70, 12)); }},
        // The next motion comes without the button.
        {"motion without the button",
         [&] {
             // Built by hand so that the event itself says no button is held, which is what gives
             // the lost release away.
             QMouseEvent motion(QEvent::MouseMove, QPointF(90, 20), strip->mapToGlobal(QPointF(90, 20)), Qt::NoButton,
                                Qt::NoButton, Qt::NoModifier);
             QCoreApplication::sendEvent(strip, &motion);
         }},
        // The release went to the window system, which tells the button is up.
        {"button seen up",
         [&] {
             Windowing.ButtonDown = false;
             // The count is taken before the wait, because the window notices the button by itself
             // while qWaitFor runs the event loop.
             const int cancelled = Windowing.Cancelled;
             EXPECT_TRUE(QTest::qWaitFor([&] { return Windowing.Cancelled > cancelled; }, 5000)); // its next look
             // Put back so that a case added after this one would again start with the button
             // down.
             Windowing.ButtonDown = true;
         }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        HandOver(strip, QPoint(60, 8));
        // Both counts run on across the cases. In the second round Started is 2 while Cancelled is
        // still 1, and Cancelled reaches 2 once the drag has ended.
        ASSERT_EQ(window.Started, ++round);
        EXPECT_EQ(Windowing.Cancelled, round - 1);
        c.release();
        EXPECT_EQ(Windowing.Cancelled, round);
        // Nothing is left of the drag: a motion without a press moves nothing.
        const QPoint at = window.pos();
        QTest::mouseMove(strip, QPoint(150, 60));
        EXPECT_EQ(window.pos(), at);
    }
}

TEST_F(Form2Test, TheSettingsAndAboutWindowsAreChildrenOfTheMainWindow) {
    CreateWindows();
    Settings->ShowWindowAtStart = 1;
    ShowAndSettle(Form2.get());
    for (TBorderlessWindow* w :
         {static_cast<TBorderlessWindow*>(Form1.get()), static_cast<TBorderlessWindow*>(Form3.get())}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(w->windowType(), Qt::Dialog);
        EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
        QWindow* parent = nullptr;
        bool modal = false;
        // ShowModal() does not return until the window closes, so the check is queued beforehand
        // and runs in its event loop. The parent and the modality are read while the window is
        // open, and close() then lets ShowModal() return.
        QTimer::singleShot(0, w, [&] {
            parent = w->windowHandle()->transientParent();
            modal = QApplication::activeModalWidget() == w;
            w->close();
        });
        w->ShowModal(Form2.get());
        EXPECT_EQ(parent, Form2->windowHandle());
        // Starts as false, so the test also fails if the queued check never ran.
        EXPECT_TRUE(modal);
    }
    // The main window stays an ordinary window.
    EXPECT_EQ(Form2->windowType(), Qt::Window);
    EXPECT_EQ(Form2->windowHandle()->transientParent(), nullptr);
}

TEST_F(Form2Test, APressOnTheCaptionStripLeavesAnOpenDropDownOpen) {
    CreateWindows();
    Settings->ShowWindowAtStart = 1;
    ShowAndSettle(Form2.get());
    // The press alone opens the drop-down; no release is sent.
    QTest::mousePress(Form2->MFile, Qt::LeftButton);
    ASSERT_TRUE(Form2->N1->isVisible());
    QTest::mousePress(Form2->Capt, Qt::LeftButton, {}, QPoint(150, 8));
    QTest::mouseMove(Form2->Capt, QPoint(170, 20));
    QTest::mouseRelease(Form2->Capt, Qt::LeftButton, {}, QPoint(170, 20));
    EXPECT_TRUE(Form2->N1->isVisible());
    // The lowered bevel is the menu button's sign that its drop-down is open, so button and list
    // must still agree after the drag.
    EXPECT_EQ(Form2->MFile->Bevel(), TBevel::Lowered);
}

TEST_F(Form2Test, CloseButtonHidesOnLeftReleaseOnlyAndMinimiseButtonMinimises) {
    CreateWindows();
    Settings->ShowWindowAtStart = 1;
    ShowAndSettle(Form2.get());

    QTest::mousePress(Form2->Zakr, Qt::RightButton);
    QTest::mouseRelease(Form2->Zakr, Qt::RightButton);
    EXPECT_TRUE(Form2->isVisible());

    QTest::mousePress(Form2->Zakr, Qt::LeftButton);
    EXPECT_EQ(Form2->Zakr->Bevel(), TBevel::Lowered);
    QTest::mouseRelease(Form2->Zakr, Qt::LeftButton);
    EXPECT_EQ(Form2->Zakr->Bevel(), TBevel::Raised);
    EXPECT_FALSE(Form2->isVisible());

    // The close button has hidden the window, so it is shown again before the minimise button is
    // tried.
    ShowAndSettle(Form2.get());
    QTest::mouseClick(Form2->Svernut, Qt::LeftButton);
    EXPECT_TRUE(Form2->isMinimized());
}

TEST_F(Form2Test, SettingsAndAboutWindowsCloseByTheirCloseButton) {
    CreateWindows();
    for (TBorderlessWindow* w :
         {static_cast<TBorderlessWindow*>(Form1.get()), static_cast<TBorderlessWindow*>(Form3.get())}) {
        w->show();
        // The loop sees both windows through their base class, so the button is looked up by its
        // object name.
        auto* zakr = w->findChild<TPanel*>(QStringLiteral("Zakr"));
        ASSERT_TRUE(zakr);
        QTest::mouseClick(zakr, Qt::RightButton);
        EXPECT_TRUE(w->isVisible());
        QTest::mouseClick(zakr, Qt::LeftButton);
        EXPECT_FALSE(w->isVisible());
    }
}

TEST_F(Form2Test, EveryShowReadsTheSettingsFileAgain) {
    CreateWindows();
    ShowAndSettle(Form2.get());
    EXPECT_TRUE(TOptionRec::On(Settings->ConfirmActions));
    // Hidden first, so that the next call is a real show and runs the show handler again.
    Form2->hide();
    // A separate object: its values can reach Settings only by way of the file.
    TOption edited;
    edited.ConfirmActions = 0;
    edited.SaveInterval = 7;
    edited.Save();
    ShowAndSettle(Form2.get());
    EXPECT_FALSE(TOptionRec::On(Settings->ConfirmActions));
    EXPECT_EQ(Settings->SaveInterval, 7);
}

TEST_F(Form2Test, EscAndF1ReachTheWindowWhileTheDatePickerHasTheFocus) {
    CreateWindows();
    Settings->ShowWindowAtStart = 1;
    ShowAndSettle(Form2.get());
    // The date picker is an editor that handles keys of its own, so these two have to get past it
    // to the window's commands.
    Form2->DateTime->setFocus();
    QTest::keyClick(Form2->DateTime, Qt::Key_F1);
    ASSERT_EQ(Desktop.Opened.size(), 1);
    EXPECT_EQ(Desktop.Opened[0], QUrl::fromLocalFile(DataFile(QStringLiteral("help.chm"))));
    QTest::keyClick(Form2->DateTime, Qt::Key_Escape);
    EXPECT_FALSE(Form2->isVisible());
}

TEST_F(Form2Test, AnErrorReportNeverWaitsForTheUser) {
    QtDialogs dialogs;
    QWidget owner;
    // Error() hands back no box, so it is looked for by its text among the top-level widgets; null
    // means there is none.
    const auto report = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->text() == QStringLiteral("Ошибка для проверки"))
                return b;
        return static_cast<QMessageBox*>(nullptr);
    };
    // A report that waited for the user would return only after this closes it; one that never waits is
    // still open when it returns.
    QTimer::singleShot(1000, [&] {
        if (QMessageBox* b = report())
            b->close();
    });
    // No event loop runs between this call and the checks below, so the timer cannot have closed a
    // box that did not wait.
    dialogs.Error(&owner, QStringLiteral("Ошибка для проверки"));
    QMessageBox* box = report();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible()) << "the report waited for the user";
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Dialmera"));
    box->close();
}

TEST_F(Form2Test, TheConfirmationIsTitledConfirmWithYesByDefaultAndEscAnswersNo) {
    QtDialogs dialogs;
    const struct {
        Qt::Key key;
        bool answer;
    } cases[] = {{Qt::Key_Escape, false}, {Qt::Key_Return, true}};
    for (const auto& c : cases) {
        QString title, defaultButton;
        // Confirm() blocks in its own event loop; the queued call runs there, notes the title and
        // the default button, and presses the key that ends the wait.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            // The button's text keeps the ampersand that marks its shortcut letter, hence "&Yes"
            // below.
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, c.key);
        });
        EXPECT_EQ(dialogs.Confirm(nullptr, QStringLiteral("Удалить?")), c.answer) << c.key;
        EXPECT_EQ(title, QStringLiteral("Confirm"));
        EXPECT_EQ(defaultButton, QStringLiteral("&Yes"));
    }
}

TEST_F(Form2Test, TheQuestionsAndReportsAreChildrenOfTheWindowTheyBelongTo) {
    CreateWindows();
    Settings->ShowWindowAtStart = 1;
    ShowAndSettle(Form2.get());
    QtDialogs dialogs;
    const struct {
        const char* which;
        std::function<void(QWidget*)> ask;
    } modal[] = {
        {"Confirm", [&](QWidget* w) { dialogs.Confirm(w, QStringLiteral("?")); }},
        {"Information",
         [&](QWidget* w) { dialogs.Information(w, QStringLiteral("Information"), QStringLiteral("i")); }},
        {"Message", [&](QWidget* w) { dialogs.Message(w, QStringLiteral("m")); }},
        {"FatalError", [&](QWidget* w) { dialogs.FatalError(w, QStringLiteral("f")); }},
    };
    // Label1 is a control inside the main window, not a window itself. A box asked for by it must
    // still belong to the window around it.
    for (QWidget* owner : {static_cast<QWidget*>(Form2.get()), static_cast<QWidget*>(Form2->Label1)}) {
        for (const auto& m : modal) {
            SCOPED_TRACE(m.which);
            QWindow* parent = nullptr;
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    // Read while the box is open; reject() then closes it so that the call under
                    // test can return.
                    parent = box->windowHandle()->transientParent();
                    box->reject();
                }
            });
            m.ask(owner);
            EXPECT_EQ(parent, Form2->windowHandle());
        }
    }
    // The error report, which does not wait, too.
    dialogs.Error(Form2.get(), QStringLiteral("e"));
    QMessageBox* report = nullptr;
    // Boxes that were closed may still exist as objects, so only a visible one is taken for the
    // report.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            report = box;
    ASSERT_TRUE(report);
    EXPECT_EQ(report->windowHandle()->transientParent(), Form2->windowHandle());
    report->close();
}
