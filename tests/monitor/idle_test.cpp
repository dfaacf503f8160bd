// The program idle in the tray: a tick of the monitor without a connection allocates nothing of its own
// (the probe with the real library beside the program), and the moving caption rests while nothing of it
// is on the screen. Allocations are counted by a malloc of this test's own.

#include "core/common/Paths.h"
#include "gui/About/Form3.h"
#include "gui/Interfase/Form2.h"
#include "gui/Option/Form1.h"
#include "gui/controls/TLabel.h"
#include "platform/fake/FakeServices.h"
#include "platform/linux/NetlinkLinkCounters.h"
#include "platform/linux/RasConnectionProbe.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace dialmera;

#include "CountingMalloc.h"

#if COUNTING_MALLOC
namespace {

class IdleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetExeFolder(Dir.path());
        ASSERT_TRUE(QFile::copy(QStringLiteral(RASAPI32_PATH), Dir.filePath(QStringLiteral("librasapi32.so"))));
        // The probe takes the library's path when it is made: after the program's folder is set.
        Probe = std::make_unique<RasConnectionProbe>();
        Svc = std::make_unique<Services>(Services{Fakes.Clock, *Probe, Fakes.Dialogs, Fakes.Desktop, Fakes.Tray,
                                                  Fakes.Autostart, Fakes.Notifications, Fakes.Windowing, Fakes.Guard,
                                                  Counters});
        Fakes.Clock.Set(2026, 12, 15, 14, 30, 0);
        Form2 = std::make_unique<TForm2>(*Svc);
        Form2->FillDayView(); // what the event loop does once the trays have been looked at
        Form1 = std::make_unique<TForm1>(Fakes.Windowing);
        Form3 = std::make_unique<TForm3>(Fakes.Desktop, Fakes.Windowing);
        Form2->AttachWindows(Form1.get(), Form3.get());
    }
    void TearDown() override {
        Form3.reset();
        Form1.reset();
        Form2.reset();
        SetExeFolder({});
    }

    template <class F> long AllocationsOf(F&& body) {
        counting::Allocations = 0;
        counting::Counting = true;
        body();
        counting::Counting = false;
        return counting::Allocations;
    }

    QTemporaryDir Dir;
    FakeServices Fakes;
    std::unique_ptr<RasConnectionProbe> Probe;
    NetlinkLinkCounters Counters;
    std::unique_ptr<Services> Svc;
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm3> Form3;
};

} // namespace

TEST_F(IdleTest, ATickWithoutAConnectionAllocatesNothing) {
    // The first calls set up what stays (the loader's record of the resident library, the locale).
    for (int i = 0; i < 5; ++i)
        Form2->MainTimerTimer();
    ASSERT_EQ(Probe->Count(), 0) << "a dial-up link is up on this machine";
    const long allocations = AllocationsOf([&] {
        for (int i = 0; i < 40; ++i)
            Form2->MainTimerTimer();
    });
    EXPECT_EQ(allocations, 0) << "over 40 ticks";
    EXPECT_TRUE(Fakes.Dialogs.Errors.isEmpty());
}

TEST_F(IdleTest, TheMovingCaptionRestsWhileItIsNotOnTheScreen) {
    Settings->ShowWindowAtStart = 1;
    Form2->show();
    EXPECT_TRUE(Form2->Timer1->isActive());
    Form2->hide();
    EXPECT_FALSE(Form2->Timer1->isActive()) << "hidden in the tray, the caption's timer rests";
    Form2->show();
    EXPECT_TRUE(Form2->Timer1->isActive()) << "shown again, it moves again";
    // A caption that does not change is not drawn again.
    Form2->MovingText = QStringLiteral("x");
    Form2->Timer1Timer();
    EXPECT_EQ(Form2->Capt->text(), QStringLiteral("   x"));
    EXPECT_EQ(AllocationsOf([&] {
                  for (int i = 0; i < 10; ++i)
                      Form2->Timer1Timer();
              }),
              0);
}

#else
TEST(IdleTest, CountsAllocations) {
    GTEST_SKIP() << "the address sanitizer owns malloc";
}
#endif
