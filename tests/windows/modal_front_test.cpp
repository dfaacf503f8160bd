// A modal window comes back on top when a window it blocks takes the focus (ModalFront): raised and
// activated, and where the window system may have left it behind, shown anew, with its modal run going on
// and nothing of its opening done again. Qt's offscreen platform activates windows as they are asked.

#include "GuiFixture.h"
#include "gui/controls/TStringGrid.h"
#include "platform/linux/ModalFront.h"
#include "platform/linux/QtDialogs.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

using namespace dialmera;

namespace {

// Counts the showings of a window.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
    int Shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++Shows;
        return false;
    }
};

class ModalFrontTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        ModalFront::Install();
        CreateWindows();
        Settings->ShowWindowAtStart = 1;
        Form2->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2.get()));
    }
    void TearDown() override {
        ModalFront::SetShowAgainAlways(QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
        GuiFixture::TearDown();
    }

    // Runs WHILE with WINDOW shown modally over the main window, then closes it; false when the modal run
    // ended before.
    bool WhileModal(TBorderlessWindow* window, const std::function<void()>& body) {
        bool ran = false;
        QTimer::singleShot(0, window, [&] {
            ran = QTest::qWaitForWindowExposed(window);
            if (ran)
                body();
            ran = ran && window->isVisible();
            window->close();
        });
        window->ShowModal(Form2.get());
        return ran;
    }
    // The main window takes the focus, as at a click on it where the compositor raises what is clicked.
    void MainTakesTheFocus() { Form2->activateWindow(); }
};

// Where nothing tells the stacking (Wayland), the modal window is shown anew on top with the focus; its
// modal run goes on.
TEST_F(ModalFrontTest, AModalWindowIsShownAnewWithTheFocusWhenTheMainWindowTakesIt) {
    ModalFront::SetShowAgainAlways(true);
    for (TBorderlessWindow* w :
         {static_cast<TBorderlessWindow*>(Form3.get()), static_cast<TBorderlessWindow*>(Form1.get())}) {
        SCOPED_TRACE(w->objectName().toStdString());
        ShowCounter shows(w);
        const bool ran = WhileModal(w, [&] {
            const int before = shows.Shows;
            MainTakesTheFocus();
            EXPECT_TRUE(QTest::qWaitFor([&] { return shows.Shows > before; }, 2000)) << "not shown anew";
            EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == w->windowHandle(); }, 2000));
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), w);
        });
        EXPECT_TRUE(ran) << "the modal run ended when the window was shown anew";
        QTest::qWait(ModalFront::AgainAfterMs);
    }
}

// What the user typed in the settings window is still there: its opening (which reloads the saved settings)
// does not run again.
TEST_F(ModalFrontTest, TheSettingsWindowShownAnewKeepsWhatWasTyped) {
    ModalFront::SetShowAgainAlways(true);
    QString after;
    WhileModal(Form1.get(), [&] {
        Form1->Table->SetCell(2, 1, QStringLiteral("99,5"));
        ShowCounter shows(Form1.get());
        MainTakesTheFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shows.Shows > 0; }, 2000));
        after = Form1->Table->Cell(2, 1);
    });
    EXPECT_EQ(after, QStringLiteral("99,5"));
}

// Where the window system answers the activation (an X11 window manager), the modal window takes the focus
// back and is not shown anew.
TEST_F(ModalFrontTest, AModalWindowThatTakesTheFocusBackIsNotShownAnew) {
    ModalFront::SetShowAgainAlways(false);
    ShowCounter shows(Form3.get());
    WhileModal(Form3.get(), [&] {
        const int before = shows.Shows;
        MainTakesTheFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == Form3->windowHandle(); }, 2000));
        QTest::qWait(ModalFront::AnswerMs + 200);
        EXPECT_EQ(shows.Shows, before);
    });
}

// A question (a message box) over the main window comes back as well, and its answer is still the user's.
TEST_F(ModalFrontTest, AQuestionIsShownAnewAndStillAnswered) {
    ModalFront::SetShowAgainAlways(true);
    QtDialogs dialogs;
    int shownAgain = 0;
    bool answered = false;
    QTimer::singleShot(0, Form2.get(), [&] {
        QWidget* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()) != nullptr; }, 2000));
        ShowCounter shows(box);
        MainTakesTheFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shows.Shows > 0; }, 2000));
        shownAgain = shows.Shows;
        ASSERT_TRUE(box->isVisible());
        QTest::keyClick(box, Qt::Key_Return); // "&Yes", the default
    });
    answered = dialogs.Confirm(Form2.get(), QStringLiteral("Удалить?"));
    EXPECT_GE(shownAgain, 1);
    EXPECT_TRUE(answered);
}

} // namespace
