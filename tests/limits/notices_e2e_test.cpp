// End to end: the limits' notices on a real session bus with the tests' notification service, while the bus
// dies and comes back at its address, or freezes and thaws under a StatusNotifierItem tray; and what cannot be
// read of "limits.conf", told at the start. Each notice arrives once.

#include "E2eFixture.h"

#include <csignal>
#include <cstdio>
#include <map>

namespace dialmera::e2e {
namespace {

class NoticesE2eTest : public E2eTest {
protected:
    void TearDown() override {
        if (Frozen)
            Links.Ask("bussignal CONT");
        E2eTest::TearDown();
    }

    // How often each summary arrived.
    std::map<std::string, int> Counted() const {
        std::map<std::string, int> counted;
        for (const Notice& n : Notices())
            ++counted[n.Summary];
        return counted;
    }

    // At 40 per hour: 80 % of 0,10 after 7 seconds, 100 % after 9; the connection's limit after 12.
    static constexpr const char* ThreeNotices = "month = 0,10\nconnection = 0:00:12\n";
    bool Frozen = false;
};

TEST_F(NoticesE2eTest, ABusThatDiesAndComesBackAtItsAddressCarriesTheNoticesAgain) {
    ASSERT_NO_FATAL_FAILURE(StartBus());
    WriteBytes(Folder / "limits.conf", ThreeNotices);
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    // The program has its window: it has met the bus.
    ASSERT_FALSE(MainWindow().Id.empty());
    ASSERT_EQ(Links.Ask("busend"), "ok");
    std::this_thread::sleep_for(3s); // the bus stays away for a while, as a session's bus that restarts
    fs::remove(Folder / "notices.log");
    ASSERT_NO_FATAL_FAILURE(StartBus());
    const auto back = Clock::now();
    ASSERT_EQ(Links.Ask("up 60"), "ok up");
    const auto up = Clock::now();
    ASSERT_TRUE(WaitUntil([&] { return Notices().size() >= 3; }, 40s))
        << Notices().size() << " notices on the bus that came back";
    const double lastAfter = std::chrono::duration<double>(Clock::now() - up).count();
    std::this_thread::sleep_for(3s); // nothing more may come: each notice once
    ASSERT_EQ(Links.Ask("down"), "ok down 0");
    const std::vector<Notice> notices = Notices();
    std::printf("[ figures  ] %zu notices on the bus that came back; the last %.1f s after the link came up, "
                "%.1f s after the bus did\n",
                notices.size(), lastAfter, std::chrono::duration<double>(up - back).count() + lastAfter);
    ASSERT_EQ(notices.size(), 3u);
    for (const Notice& n : notices) {
        EXPECT_EQ(n.App, "Dialmera");
        EXPECT_EQ(n.Entry, "org.dialmera.Dialmera") << n.Summary;
    }
    EXPECT_EQ(Counted(), (std::map<std::string, int>{{"Расходы за месяц: 80 % предела", 1},
                                                     {"Расходы за месяц достигли предела", 1},
                                                     {"Время подключения достигло предела", 1}}));
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

TEST_F(NoticesE2eTest, WithAStatusNotifierItemTrayABusThatFreezesAndThawsDeliversEachNoticeOnce) {
    ASSERT_NO_FATAL_FAILURE(StartBus());
    WriteBytes(Folder / "limits.conf", ThreeNotices);
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::string sni = Links.Ask("sni");
    if (sni.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << sni.substr(6);
    ASSERT_EQ(sni, "ok");
    ASSERT_TRUE(WaitUntil([&] { return Links.Ask("snitems") == "ok 1"; }, 20s))
        << "the icon did not register with the watcher: " << Links.Ask("snitems");
    // The window, on the screen while there was no tray, goes to the tray once the program knows it is there.
    ASSERT_TRUE(WaitUntil([&] { return !Shown("Dialmera"); }, 20s)) << "the window did not go to the tray";

    ASSERT_EQ(Links.Ask("bussignal STOP"), "ok");
    Frozen = true;
    ASSERT_EQ(Links.Ask("up 90"), "ok up");
    const auto up = Clock::now();
    // All three come due while the bus is frozen; the program goes on counting.
    std::this_thread::sleep_until(up + 20s);
    ASSERT_TRUE(WaitUntil([&] { return HasCheckpoint(); }, 1s)) << "the link was not timed while the bus froze";
    ASSERT_EQ(Links.Ask("bussignal CONT"), "ok");
    Frozen = false;
    // Three shown one after another for up to ten seconds each, by a program that is sanitized and shares
    // two cores: the limit leaves room for all that.
    const bool three = WaitUntil([&] { return Notices().size() >= 3; }, 60s);
    // The tray shows what waits one at a time, each for up to ten seconds: anything more would have come by then.
    if (three)
        std::this_thread::sleep_for(12s);
    ASSERT_EQ(Links.Ask("down"), "ok down 0");
    const std::vector<Notice> notices = Notices();
    for (const Notice& n : notices)
        std::printf("[ figures  ] notice \"%s\", desktop-entry \"%s\", urgency %d\n", n.Summary.c_str(),
                    n.Entry.c_str(), n.Urgency);
    EXPECT_TRUE(three) << notices.size() << " notices";
    EXPECT_EQ(Counted(), (std::map<std::string, int>{{"Расходы за месяц: 80 % предела", 1},
                                                     {"Расходы за месяц достигли предела", 1},
                                                     {"Время подключения достигло предела", 1}}));
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

TEST_F(NoticesE2eTest, WhatCannotBeReadOfTheLimitsFileIsToldOnceAtTheStart) {
    ASSERT_NO_FATAL_FAILURE(StartBus());
    // The limit lies past the 4096 bytes that are read.
    WriteBytes(Folder / "limits.conf", "# " + std::string(4200, '-') + "\nmonth = 0,01\n");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitUntil([&] { return !Notices().empty(); }, 20s)) << "nothing was told at the start";
    // A link that would pass the limit, had it been read: nothing more is told.
    ASSERT_EQ(Links.Ask("up 60"), "ok up");
    ASSERT_TRUE(WaitUntil([&] { return HasCheckpoint(); }, 20s)) << "the link was not timed";
    std::this_thread::sleep_for(4s); // the link runs past the limit's money: no notice may come
    ASSERT_EQ(Links.Ask("down"), "ok down 0");
    const std::vector<Notice> notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Summary, "Ошибка в файле пределов");
    EXPECT_EQ(notices[0].Body, "Файл «" + (Folder / "limits.conf").string() +
                                   "»: файл длиннее 4096 байт: всё, что дальше, не прочитано.");
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

} // namespace
} // namespace dialmera::e2e
