// The About window: the two links' colours as the mouse moves, the keys and buttons that close it, and
// the addresses it opens.

#include "GuiFixture.h"
#include "gui/controls/Colors.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"

#include <QGroupBox>
#include <QTest>

using namespace dialmera;

namespace {

class AboutTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        CreateWindows();
        Form3->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form3.get()));
    }

    // A real move of the mouse over a point of a control, as the window system delivers it.
    void MoveOver(QWidget* w, QPoint at = {3, 3}) { QTest::mouseMove(w, at); }
    QColor LinkColor(TLabel* link) const { return link->palette().color(QPalette::WindowText); }

    const QColor Red = TColor(Colors::Red);
    const QColor Blue = TColor(Colors::Blue);
};

} // namespace

TEST_F(AboutTest, TheLinkUnderTheMouseIsRedAndTheOtherBlue) {
    // Each step: where the mouse moves, then the colours of the web link and the mail link.
    struct Step {
        const char* over;
        bool webRed, mailRed;
    };
    const Step steps[] = {
        {"Label2", true, false},
        {"Label5", false, true},
        {"Label2", true, false},
        {"GroupBox1", false, false},
        {"Label5", false, true},
        // Out across the window's edge without touching the group box: the link stays red.
        {"outside", false, true},
        {"Label6", false, true},
        {"GroupBox1", false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.over);
        const std::string over = s.over;
        if (over == "outside")
            QTest::mouseMove(Form3.get(), QPoint(Form3->width() + 40, 100));
        else if (over == "GroupBox1")
            MoveOver(Form3->GroupBox1, {30, 170});
        else
            MoveOver(Form3->findChild<QWidget*>(QString::fromLatin1(s.over)));
        EXPECT_EQ(LinkColor(Form3->Label2), s.webRed ? Red : Blue);
        EXPECT_EQ(LinkColor(Form3->Label5), s.mailRed ? Red : Blue);
    }
}

TEST_F(AboutTest, EnterAndEscCloseOnReleaseAndOtherKeysDoNothing) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        Form3->show();
        QTest::keyPress(Form3.get(), key);
        EXPECT_TRUE(Form3->isVisible()) << "not on the press";
        QTest::keyRelease(Form3.get(), key);
        EXPECT_FALSE(Form3->isVisible());
    }
    Form3->show();
    QTest::keyClick(Form3.get(), Qt::Key_A);
    QTest::keyClick(Form3.get(), Qt::Key_Space);
    EXPECT_TRUE(Form3->isVisible());
}

TEST_F(AboutTest, OnlyTheLeftButtonPressesAndReleasesOkAndTheCloseButton) {
    for (TPanel* button : {Form3->Panel2, Form3->Zakr}) {
        Form3->show();
        QTest::mousePress(button, Qt::RightButton);
        EXPECT_EQ(button->Bevel(), TBevel::Raised);
        QTest::mouseRelease(button, Qt::RightButton);
        EXPECT_TRUE(Form3->isVisible());
        QTest::mousePress(button, Qt::LeftButton);
        EXPECT_EQ(button->Bevel(), TBevel::Lowered);
        QTest::mouseRelease(button, Qt::LeftButton);
        EXPECT_EQ(button->Bevel(), TBevel::Raised);
        EXPECT_FALSE(Form3->isVisible());
    }
}

TEST_F(AboutTest, TheLinksOpenTheirAddressesAndTheWindowStaysWhateverTheDesktopDoes) {
    QTest::mouseClick(Form3->Label2, Qt::LeftButton);
    QTest::mouseClick(Form3->Label5, Qt::LeftButton);
    ASSERT_EQ(Desktop.Opened.size(), 2);
    EXPECT_EQ(Desktop.Opened[0], QUrl(QStringLiteral("https://dialmera.example.org")));
    EXPECT_EQ(Desktop.Opened[1], QUrl(QStringLiteral("mailto:dialmera@example.org")));
    // The result is not looked at: nothing is shown and the window stays open.
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
}

TEST_F(AboutTest, TheLinksShowTheirWholeAddressesAtTheirPlacesAndThePictureItsOwnSize) {
    EXPECT_EQ(Form3->Label2->text(), QString::fromLatin1(TForm3::HomePageAddress));
    EXPECT_EQ(Form3->Label5->text(), QString::fromLatin1(TForm3::MailAddress));
    EXPECT_EQ(Form3->Label2->pos(), QPoint(136, 80));
    EXPECT_EQ(Form3->Label5->pos(), QPoint(136, 96));
    for (TLabel* link : {Form3->Label2, Form3->Label5}) {
        EXPECT_GE(link->width(), link->fontMetrics().horizontalAdvance(link->text()));
        EXPECT_LE(link->geometry().right(), Form3->GroupBox1->width() - 3) << link->text().toStdString();
    }
    EXPECT_LE(Form3->Label2->width(), 113);
    EXPECT_LE(Form3->Label5->width(), 127);
    ASSERT_FALSE(Form3->Image1->pixmap().isNull());
    EXPECT_EQ(Form3->Image1->pixmap().size(), QSize(81, 97));
    EXPECT_EQ(Form3->Image1->size(), QSize(81, 97));
}
