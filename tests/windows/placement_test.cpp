// Where the windows open: the main window at the centre of the screen, the settings and About windows at
// the centre of the main window, the date picker's calendar under the picker's right edge; never partly
// off the screen. CTest runs these on an 800 x 600 and a 1920 x 1080 screen as well.

#include "GuiFixture.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QScreen>
#include <QTest>
#include <QTextCharFormat>
#include <QTimer>

using namespace dialmera;

namespace {

class PlacementTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        Screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The screen CTest asked for, when it asked.
        const QByteArray wanted = qgetenv("DIALMERA_TEST_SCREEN");
        if (!wanted.isEmpty()) {
            ASSERT_EQ(QStringLiteral("%1x%2").arg(Screen.width()).arg(Screen.height()), QString::fromLatin1(wanted));
        }
        CreateWindows();
        Settings->ShowWindowAtStart = 1;
    }

    // Where the window opens when its menu command runs with the main window at `mainAt`.
    QRect OpenedAt(TBorderlessWindow* window, TPanel* title, QPoint mainAt) {
        Form2->move(mainAt);
        Form2->show();
        QRect opened;
        QTimer::singleShot(0, window, [&] {
            opened = window->frameGeometry();
            window->close();
        });
        QTest::mousePress(title, Qt::LeftButton);
        QTest::mousePress(Form2->Label2, Qt::LeftButton);
        QTest::mouseRelease(Form2->Label2, Qt::LeftButton);
        return opened;
    }

    QRect Screen;
};

} // namespace

TEST_F(PlacementTest, TheMainWindowOpensAtTheCentreOfTheScreen) {
    // The client area and the frame around it.
    const QRect main = Form2->frameGeometry();
    EXPECT_EQ(main.size(), QSize(269, 309));
    EXPECT_EQ(main.topLeft(), Screen.topLeft() + QPoint((Screen.width() - 269) / 2, (Screen.height() - 309) / 2));
    EXPECT_TRUE(Screen.contains(main));
}

// With the traffic shown the window is larger from its first showing on: it opens at the centre all the same,
// and grows from where it stands when the traffic is switched on later, never past the screen's edge.
TEST_F(PlacementTest, WithTheTrafficShownTheMainWindowOpensAtTheCentreAndGrowsOntoTheScreen) {
    TOption saved;
    saved.ShowWindowAtStart = 1;
    saved.SetShowTraffic(true);
    saved.Save();
    Form2->show();
    ASSERT_TRUE(Form2->TrafficShown());
    const QRect main = Form2->frameGeometry();
    EXPECT_EQ(main.size(), QSize(345, 342));
    EXPECT_EQ(main.topLeft(), Screen.topLeft() + QPoint((Screen.width() - 345) / 2, (Screen.height() - 342) / 2));

    Form2->FormPaint();
    Form2->ShowTraffic(false);
    const QPoint standing = Screen.topLeft() + QPoint(40, 30);
    Form2->move(standing);
    Form2->ShowTraffic(true);
    EXPECT_EQ(Form2->frameGeometry().topLeft(), standing) << "grown from where it stands";
    Form2->ShowTraffic(false);
    // At the bottom right corner: grown, it is moved back onto the screen by what it grew.
    const QPoint corner = Screen.bottomRight() - QPoint(268, 308);
    Form2->move(corner);
    Form2->ShowTraffic(true);
    EXPECT_EQ(Form2->frameGeometry().topLeft(), corner - QPoint(345 - 269, 342 - 309));
    EXPECT_TRUE(Screen.contains(Form2->frameGeometry()));
}

TEST_F(PlacementTest, SettingsAndAboutOpenAtTheCentreOfTheMainWindowAndInsideTheScreen) {
    const struct {
        TBorderlessWindow* window;
        TPanel* title;
        QSize size;
    } windows[] = {{Form1.get(), Form2->MEdit, {319, 285}}, {Form3.get(), Form2->MInform, {277, 242}}};
    const QPoint start = Form2->pos();
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window->objectName().toStdString());
        // Centred on the main window where it stands at start.
        const QRect centred = OpenedAt(w.window, w.title, start);
        // The centres agree, give or take the pixel that an odd difference of sizes leaves.
        const QPoint off = centred.center() - QRect(start, Form2->size()).center();
        EXPECT_LE(std::abs(off.x()), 1);
        EXPECT_LE(std::abs(off.y()), 1);
        EXPECT_EQ(centred.size(), w.size);
        EXPECT_TRUE(Screen.contains(centred));
        // The main window moved into each corner: the window stays wholly on the screen.
        for (const QPoint corner :
             {Screen.topLeft(), QPoint(Screen.right() + 1 - Form2->width(), Screen.bottom() + 1 - Form2->height())}) {
            const QRect opened = OpenedAt(w.window, w.title, corner);
            EXPECT_TRUE(Screen.contains(opened)) << opened.x() << "," << opened.y();
        }
    }
}

TEST_F(PlacementTest, TheCalendarOpensUnderThePickersRightEdgeInTheLayoutsColours) {
    Form2->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2.get()));
    // A click on the picker's arrow, at its right end, opens the calendar.
    const QPoint arrow(Form2->DateTime->width() - 6, Form2->DateTime->height() / 2);
    QTest::mouseClick(Form2->DateTime, Qt::LeftButton, {}, arrow);
    QWidget* popup = Form2->DateTime->calendarWidget()->window();
    ASSERT_TRUE(popup->isVisible());
    const QRect picker(Form2->DateTime->mapToGlobal(QPoint(0, 0)), Form2->DateTime->size());
    EXPECT_EQ(popup->frameGeometry().right(), picker.right());
    EXPECT_TRUE(Screen.contains(popup->frameGeometry()));
    popup->hide();

    const QCalendarWidget* calendar = Form2->DateTime->calendarWidget();
    const QPalette p = calendar->palette();
    EXPECT_EQ(p.color(QPalette::Text), QColor(0x65, 0x50, 0x3A));
    const QWidget* title = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->palette().color(title->backgroundRole()), QColor(0xBD, 0xA0, 0x82)) << "the title's background";
    EXPECT_EQ(p.color(QPalette::Base), QColor(0xE2, 0xCF, 0xBC)) << "the month's background";
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), QColor(255, 0, 0)) << "the neighbouring months' days";
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        EXPECT_EQ(calendar->weekdayTextFormat(day).foreground().color(), QColor(0x65, 0x50, 0x3A)) << day;
}
