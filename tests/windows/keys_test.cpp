// One key press, one command: the keys the windows act on, through the real message boxes that the
// commands open and that are answered by real keys. A message box runs an event loop of its own while the
// key that opened it is still being delivered.

#include "BoxAnswerer.h"
#include "GuiFixture.h"
#include "core/Interfase/Journal.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TStringGrid.h"
#include "platform/linux/QtDialogs.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace dialmera;

namespace {

class KeysTest : public GuiFixture {
protected:
    // The windows with the real message boxes.
    void CreateWindowsWithRealDialogs() {
        Form2 = std::make_unique<TForm2>(Real);
        FillAsTheEventLoopWould();
        Form1 = std::make_unique<TForm1>(Windowing);
        Form3 = std::make_unique<TForm3>(Desktop, Windowing);
        Form2->AttachWindows(Form1.get(), Form3.get());
        Settings->ShowWindowAtStart = 1;
        Form2->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2.get()));
    }

    static TConnectionRec Rec(TDateTime date, int startHour, int minutes) {
        const TDateTime start = EncodeTime(startHour, 0, 0);
        const TDateTime duration = EncodeTime(0, minutes, 0);
        return {date, start, start + duration, duration, 1};
    }
    QByteArray JournalBytes() const {
        QFile f(DataFile(JournalFileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QByteArray Bytes(const std::vector<TConnectionRec>& records) {
        QByteArray out;
        for (const TConnectionRec& r : records) {
            const auto b = r.Encode();
            out.append(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
        }
        return out;
    }

    // Where a key goes: the control that has the focus, or the window when none has it.
    QWidget* Focus(const char* where) {
        const std::string w = where;
        if (w == "Table") {
            Form2->Table->setFocus();
            return Form2->Table;
        }
        if (w == "DatePicker") {
            Form2->DateTime->setFocus();
            return Form2->DateTime;
        }
        if (w == "DatePickerText") {
            auto* text = Form2->DateTime->findChild<QLineEdit*>();
            text->setFocus();
            return text;
        }
        if (QWidget* f = QApplication::focusWidget())
            f->clearFocus();
        return Form2.get();
    }

    QtDialogs RealDialogs;
    Services Real{Clock, Probe, RealDialogs, Desktop, Tray, Autostart, Notifications, Windowing, Guard, Counters};
    const TDateTime Today = EncodeDate(2026, 12, 15);
};

struct DeleteCase {
    const char* name;
    const char* focus;
    Qt::Key answer;
};

class DeleteKeyTest : public KeysTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteKeyTest, OneDeletePressAsksOnceAndDeletesAtMostTheRowAskedAbout) {
    const DeleteCase c = GetParam();
    const std::vector<TConnectionRec> journal = {Rec(Today, 9, 5), Rec(Today, 10, 20), Rec(Today, 11, 30),
                                                 Rec(Today, 12, 40)};
    WriteJournal(journal);
    ASSERT_NO_FATAL_FAILURE(CreateWindowsWithRealDialogs());
    Form2->Table->setCurrentCell(2, 0);
    QWidget* target = Focus(c.focus);
    BoxAnswerer answerer(c.answer);
    QTest::keyClick(target, Qt::Key_Delete);
    // The question was asked and answered inside the key's handler. The 200 ms, in which the event loop
    // runs whatever the question's own loop left queued, prove that no second question comes of it.
    QTest::qWait(200);
    ASSERT_EQ(answerer.Texts, QStringList({QStringLiteral("Вы действительно хотите удалить строку с номером 2?")}));
    const bool yes = c.answer == Qt::Key_Return;
    EXPECT_EQ(JournalBytes(), yes ? Bytes({journal[0], journal[2], journal[3]}) : Bytes(journal));
    EXPECT_EQ(Form2->DateTime->date(), QDate(2026, 12, 15)) << "the picker keeps its date";
}

INSTANTIATE_TEST_SUITE_P(Keys, DeleteKeyTest,
                         ::testing::Values(DeleteCase{"TableYes", "Table", Qt::Key_Return},
                                           DeleteCase{"TableNo", "Table", Qt::Key_Escape},
                                           DeleteCase{"DatePickerYes", "DatePicker", Qt::Key_Return},
                                           DeleteCase{"DatePickerTextYes", "DatePickerText", Qt::Key_Return},
                                           DeleteCase{"DatePickerTextNo", "DatePickerText", Qt::Key_Escape},
                                           DeleteCase{"NothingFocusedYes", "Nothing", Qt::Key_Return}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeysTest, TheRunningRowIsRefusedOnceForOneDeletePress) {
    WriteJournal({Rec(Today, 9, 5), Rec(Today, 10, 20)});
    ASSERT_NO_FATAL_FAILURE(CreateWindowsWithRealDialogs());
    Probe.Connections = 1;
    Clock.AdvanceMsecs(500);
    Form2->MainTimerTimer();
    ASSERT_EQ(Form2->Table->RowCount(), 5);
    const QByteArray before = JournalBytes();
    for (const char* where : {"Table", "DatePickerText"}) {
        SCOPED_TRACE(where);
        Form2->Table->setCurrentCell(3, 0);
        QWidget* target = Focus(where);
        BoxAnswerer answerer(Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Delete);
        QTest::qWait(200); // proves that no second refusal comes of the one press
        EXPECT_EQ(answerer.Texts, QStringList({QStringLiteral("Невозможно удалить данную строку!")}));
        EXPECT_EQ(JournalBytes(), before);
    }
}

TEST_F(KeysTest, F1AndEscRunOnceWhateverHasTheFocus) {
    ASSERT_NO_FATAL_FAILURE(CreateWindowsWithRealDialogs());
    for (const char* where : {"Table", "DatePicker", "DatePickerText", "Nothing"}) {
        SCOPED_TRACE(where);
        Desktop.Opened.clear();
        QTest::keyClick(Focus(where), Qt::Key_F1);
        EXPECT_EQ(Desktop.Opened.size(), 1);
        int hidden = 0;
        const QMetaObject::Connection counted =
            QObject::connect(Form2.get(), &TBorderlessWindow::Hidden, [&] { ++hidden; });
        QTest::keyClick(Focus(where), Qt::Key_Escape);
        QObject::disconnect(counted);
        EXPECT_FALSE(Form2->isVisible());
        EXPECT_EQ(hidden, 1);
        Form2->show();
    }
}

TEST_F(KeysTest, EnterInTheSettingsWindowSavesOnceAndTheReturnThatAnswersTheRefusalRunsNothing) {
    ASSERT_NO_FATAL_FAILURE(CreateWindowsWithRealDialogs());
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1.get()));
    const QByteArray before = [&] {
        QFile f(DataFile(QStringLiteral("Option.opt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // "Применить" with a night start the check refuses; the refusal is answered with Return.
    Form1->Table->SetCell(1, 3, QStringLiteral("12:00:00"));
    {
        BoxAnswerer answerer(Qt::Key_Return);
        QTest::mousePress(Form1->Panel6, Qt::LeftButton);
        QTest::mouseRelease(Form1->Panel6, Qt::LeftButton);
        QTest::qWait(200); // proves that no second refusal comes of the one click
        EXPECT_EQ(answerer.Texts.size(), 1);
    }
    // The box took the press; its release reaches the settings window, which saw no press of it.
    QTest::keyRelease(Form1->Table, Qt::Key_Return);
    QTest::qWait(100); // proves that the release closes nothing
    EXPECT_TRUE(Form1->isVisible()) << "a release without its press closed the window";
    // Enter pressed and released in the window: one save, one refusal, and the window closes.
    {
        BoxAnswerer answerer(Qt::Key_Return);
        QTest::keyPress(Form1->Table, Qt::Key_Return);
        QTest::keyRelease(Form1->Table, Qt::Key_Return);
        QTest::qWait(200); // proves that no second save and refusal come of the one Enter
        EXPECT_EQ(answerer.Texts.size(), 1);
    }
    EXPECT_FALSE(Form1->isVisible());
    QFile f(DataFile(QStringLiteral("Option.opt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(KeysTest, TheAboutWindowClosesOnTheReleaseOfAPressItSaw) {
    ASSERT_NO_FATAL_FAILURE(CreateWindowsWithRealDialogs());
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        Form3->show();
        // The release of a press made elsewhere (in a box that the press closed) leaves the window open.
        QTest::keyRelease(Form3.get(), key);
        EXPECT_TRUE(Form3->isVisible()) << key;
        QTest::keyPress(Form3.get(), key);
        EXPECT_TRUE(Form3->isVisible()) << key;
        QTest::keyRelease(Form3.get(), key);
        EXPECT_FALSE(Form3->isVisible()) << key;
    }
}

} // namespace
