// The limits of "limits.conf" against the connection the monitor times: the notices come from the monitor's
// own ticks, with a fake clock and probe, at the second the threshold is first reached.

#include "GuiFixture.h"
#include "core/Limits/LimitWatch.h"
#include "core/common/Texts.h"

#include <QDir>
#include <QFile>

using namespace dialmera;

namespace {

class LimitsMonitorTest : public GuiFixture {
protected:
    // One tick of the monitor, half a second after the last.
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            Clock.AdvanceMsecs(500);
            Form2->MainTimerTimer();
        }
    }

    void WriteLimits(const QByteArray& text) {
        QFile f(DataFile(LimitsFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(text), text.size());
    }

    // The program starts with these limits and a link up; timing starts on the first tick.
    void StartLink(const QByteArray& limits, double day = 3600, double evening = 3600, double night = 3600) {
        WriteLimits(limits);
        CreateWindows();
        SetPrices(day, evening, night);
        Probe.Connections = 1;
        Tick();
    }

    // Prices per hour; 3600 is one unit a second. A checkpoint every second.
    static void SetPrices(double day, double evening, double night) {
        Settings->DayPrice = day;
        Settings->EveningPrice = evening;
        Settings->NightPrice = night;
        Settings->SaveInterval = 1;
    }

    // Counts seconds one at a time until a notice comes or `most` seconds have passed; returns the counted
    // seconds of the running record at that tick (0 when none came).
    int SecondsUntilNotice(int most) {
        const std::size_t before = Notifications.Shown.size();
        for (int s = 0; s < most; ++s) {
            Tick(2);
            if (Notifications.Shown.size() > before)
                return static_cast<int>(std::llround(Form2->ConnectionTime * SecsPerDay));
        }
        return 0;
    }

    // Ticks until the running record is of that date; no more than `most` ticks.
    bool TickUntilRecordOf(const QString& date, int most) {
        for (int i = 0; i < most; ++i) {
            Tick();
            if (Form2->ConnectionActive && ShortDateText(Form2->CurrentConnection.Date) == date)
                return true;
        }
        return false;
    }

    QString LastText() const { return Notifications.Shown.empty() ? QString() : Notifications.Shown.back().Text; }

    void Restart() {
        Form3.reset();
        Form1.reset();
        Form2.reset();
        CreateWindows();
    }
};

TEST_F(LimitsMonitorTest, MonthThresholdsAtTheSecondTheyAreReachedAcrossATariffBoundary) {
    // One unit a second by day, ten from 20:00 on: the money jumps at the boundary.
    Clock.Set(2026, 12, 15, 19, 59, 50);
    StartLink("month = 100\n", 3600, 36000, 36000); // timing starts at 19:59:50.5; second k is counted at 19:59:50 + k
    // Seconds 1 to 9 cost 1 each, second 10 (20:00:00) and after 10 each: 79 after 16, 89 after 17.
    EXPECT_EQ(SecondsUntilNotice(30), 17);
    ASSERT_EQ(Notifications.Shown.size(), 1u);
    // The money passed 80 % by a jump: the notice states the share it has really reached.
    EXPECT_EQ(Notifications.Shown[0].Title, QStringLiteral("Расходы за месяц: 89 % предела"));
    EXPECT_EQ(Notifications.Shown[0].Text,
              QStringLiteral("В месяце 12.2026 израсходовано 89 единиц — 89 % предела в 100 единиц. "
                             "До предела осталось 11 единиц."));
    EXPECT_EQ(SecondsUntilNotice(30), 19);
    ASSERT_EQ(Notifications.Shown.size(), 2u);
    EXPECT_EQ(Notifications.Shown[1].Title, QStringLiteral("Расходы за месяц достигли предела"));
    EXPECT_EQ(Notifications.Shown[1].Text,
              QStringLiteral("В месяце 12.2026 израсходовано 109 единиц при пределе 100 единиц."));
    EXPECT_EQ(SecondsUntilNotice(60), 0) << "announced again: " << LastText().toStdString();
    // The tray was not asked: notifications go through the notification service.
    EXPECT_TRUE(Tray.Messages.empty());
}

TEST_F(LimitsMonitorTest, MonthMoneyIncludesTheJournalOfThatMonthOnly) {
    const TDateTime today = EncodeDate(2026, 12, 15);
    WriteJournal({{today - 3, EncodeTime(9, 0, 0), EncodeTime(9, 10, 0), EncodeTime(0, 10, 0), 70},
                  {today - 20, EncodeTime(9, 0, 0), EncodeTime(9, 10, 0), EncodeTime(0, 10, 0), 500}}); // November
    StartLink("month = 100\n");
    EXPECT_EQ(SecondsUntilNotice(30), 10);
    EXPECT_EQ(LastText(), QStringLiteral("В месяце 12.2026 израсходовано 80 единиц — 80 % предела в 100 единиц. "
                                         "До предела осталось 20 единиц."));
}

TEST_F(LimitsMonitorTest, AtMidnightTheOldDaysRecordCountsOnceAndTheConnectionGoesOn) {
    Clock.Set(2026, 12, 15, 23, 59, 50);
    StartLink("month = 25\nconnection = 0:00:20\n");
    // The tenth second is counted at 0:00:00 into the old day's record, which that tick closes and commits.
    EXPECT_EQ(SecondsUntilNotice(9), 0);
    Tick(); // at 0:00:00
    ASSERT_FALSE(Form2->ConnectionActive);
    ASSERT_EQ(ShortDateText(Form2->CurrentConnection.Date), QStringLiteral("15.12.2026"));
    ASSERT_EQ(LongTimeText(Form2->CurrentConnection.Duration), QStringLiteral("0:00:10"));
    Tick(); // the next tick starts the new day's record at 0
    ASSERT_TRUE(Form2->ConnectionActive);
    ASSERT_EQ(ShortDateText(Form2->CurrentConnection.Date), QStringLiteral("16.12.2026"));
    // 80 % of 25 is 20: the old record's 10 from the journal, once, and the new record's 10. The link's
    // time counts both records: the connection limit comes with the same second.
    EXPECT_EQ(SecondsUntilNotice(20), 10);
    ASSERT_EQ(Notifications.Shown.size(), 2u) << LastText().toStdString();
    EXPECT_EQ(Notifications.Shown[0].Text,
              QStringLiteral("Подключение длится 0:00:20 при пределе 0:00:20 на одно подключение."));
    EXPECT_EQ(Notifications.Shown[1].Text, QStringLiteral("В месяце 12.2026 израсходовано 20 единиц — 80 % предела "
                                                          "в 25 единиц. До предела осталось 5 единиц."));
}

TEST_F(LimitsMonitorTest, ANewMonthStartsItsOwnThresholds) {
    Clock.Set(2026, 12, 31, 23, 59, 40);
    StartLink("month = 10\n");
    EXPECT_EQ(SecondsUntilNotice(20), 8);
    EXPECT_EQ(SecondsUntilNotice(20), 10);
    ASSERT_EQ(Notifications.Shown.size(), 2u);
    // Midnight: December's record closed, January's started.
    ASSERT_TRUE(TickUntilRecordOf(QStringLiteral("01.01.2027"), 40));
    ASSERT_EQ(Notifications.Shown.size(), 2u);
    EXPECT_EQ(SecondsUntilNotice(20), 8);
    EXPECT_EQ(LastText(), QStringLiteral("В месяце 01.2027 израсходовано 8 единиц — 80 % предела в 10 единиц. "
                                         "До предела осталось 2 единиц."));
}

TEST_F(LimitsMonitorTest, ARestartWhileTheLinkStaysUpAnnouncesNothingAgain) {
    StartLink("month = 10\nconnection = 0:00:05\n");
    EXPECT_EQ(SecondsUntilNotice(20), 5); // the connection limit
    EXPECT_EQ(SecondsUntilNotice(20), 8); // 80 % of the month
    ASSERT_EQ(Notifications.Shown.size(), 2u);

    // The program ends and starts again a few seconds later; the link stays up. Its first rebuild commits
    // the last checkpoint (8 seconds, 8 units).
    Clock.AdvanceMsecs(3000);
    Restart();
    SetPrices(3600, 3600, 3600);
    Tick();
    EXPECT_EQ(Form2->CurrentConnection.Duration, 0);
    // Neither threshold again; the month's 100 % comes when the journal's 8 and the new record's 2 make 10.
    EXPECT_EQ(SecondsUntilNotice(20), 2);
    ASSERT_EQ(Notifications.Shown.size(), 3u);
    EXPECT_EQ(Notifications.Shown[2].Title, QStringLiteral("Расходы за месяц достигли предела"));
    EXPECT_EQ(SecondsUntilNotice(20), 0) << LastText().toStdString();
}

TEST_F(LimitsMonitorTest, RestartsBeforeARunsFirstCheckpointKeepTheLinksStartAndItsNotice) {
    // A first run checkpoints the link for 8 seconds; then runs end (kill -9) after 0 to 4 ticks, some before
    // their first checkpoint (every second: two ticks), each start 0.7 s after the last end. The link stays up
    // throughout: its connection limit of 20 seconds is announced once, when 20 seconds have passed since the
    // link came up, whatever the runs in between counted.
    Clock.Set(2026, 12, 15, 10, 0, 0);
    StartLink("connection = 0:00:20\n");
    long elapsed = 0; // milliseconds since the first record started
    Tick(16);
    elapsed += 16 * 500;
    const int ticksOfRun[] = {1, 0, 1, 3, 1, 2, 4, 1, 1, 0, 3, 1};
    long noticeAt = -1;
    for (int run = 0; elapsed < 40000; ++run) {
        Clock.AdvanceMsecs(700);
        elapsed += 700;
        Restart();
        SetPrices(3600, 3600, 3600);
        for (int t = 0; t < ticksOfRun[run % std::size(ticksOfRun)]; ++t) {
            Tick();
            elapsed += 500;
            if (noticeAt < 0 && !Notifications.Shown.empty())
                noticeAt = elapsed;
        }
    }
    ASSERT_EQ(Notifications.Shown.size(), 1u) << LastText().toStdString();
    EXPECT_EQ(Notifications.Shown[0].Text,
              QStringLiteral("Подключение длится 0:00:20 при пределе 0:00:20 на одно подключение."));
    // The first tick of a run starts its record; the link's seconds are whole ones.
    EXPECT_GE(noticeAt, 19500);
    EXPECT_LE(noticeAt, 21500);
}

TEST_F(LimitsMonitorTest, TheFirstNoticeStatesTheRealShareAndAReachedLimitIsCritical) {
    // 506,46 spent before the link: the month limit of 520 is told at the link's first tick, at 97 %, the
    // share that is true.
    WriteJournal({{EncodeDate(2026, 12, 14), EncodeTime(9, 0, 0), EncodeTime(9, 10, 0), EncodeTime(0, 10, 0), 506.46}});
    StartLink("month = 520\nconnection = 0:00:05\n");
    Tick(2 * 20);
    ASSERT_EQ(Notifications.Shown.size(), 3u) << LastText().toStdString();
    EXPECT_EQ(Notifications.Shown[0].Title, QStringLiteral("Расходы за месяц: 97 % предела"));
    EXPECT_EQ(Notifications.Shown[0].Text, QStringLiteral("В месяце 12.2026 израсходовано 506,46 единиц — 97 % предела "
                                                          "в 520 единиц. До предела осталось 13,54 единиц."));
    EXPECT_EQ(Notifications.Shown[0].Urgency, NoticeUrgency::Normal);
    EXPECT_EQ(Notifications.Shown[1].Title, QStringLiteral("Время подключения достигло предела"));
    EXPECT_EQ(Notifications.Shown[1].Urgency, NoticeUrgency::Critical);
    EXPECT_EQ(Notifications.Shown[2].Title, QStringLiteral("Расходы за месяц достигли предела"));
    EXPECT_EQ(Notifications.Shown[2].Urgency, NoticeUrgency::Critical);
}

TEST_F(LimitsMonitorTest, ARaisedLimitIsToldWithTheShareOfTheNewLimit) {
    StartLink("month = 100\n");
    EXPECT_EQ(SecondsUntilNotice(120), 80);
    EXPECT_EQ(SecondsUntilNotice(30), 100); // 100 % of 100
    // Raised to 140: the file is looked at again two minutes into the link, with 120 spent, past the new 80 %
    // (112), at 85 % of it.
    WriteLimits("month = 140\n");
    EXPECT_EQ(SecondsUntilNotice(70), 120);
    EXPECT_EQ(Notifications.Shown.back().Title, QStringLiteral("Расходы за месяц: 85 % предела"));
    EXPECT_EQ(Notifications.Shown.back().Text, QStringLiteral("В месяце 12.2026 израсходовано 120 единиц — 85 % "
                                                              "предела в 140 единиц. До предела осталось 20 единиц."));
}

TEST_F(LimitsMonitorTest, AfterARestartAnotherLinkHasItsOwnConnectionLimit) {
    StartLink("connection = 0:00:05\n");
    EXPECT_EQ(SecondsUntilNotice(20), 5);
    // Ten minutes later, with a link up again: not the one that reached its limit.
    Clock.AdvanceMsecs(10 * 60 * 1000);
    Restart();
    SetPrices(3600, 3600, 3600);
    Tick();
    EXPECT_EQ(SecondsUntilNotice(20), 5);
    EXPECT_EQ(Notifications.Shown.size(), 2u);
    // And a link that goes down and comes up within the same run is another link too.
    Probe.Connections = 0;
    Tick();
    Probe.Connections = 1;
    Tick();
    EXPECT_EQ(SecondsUntilNotice(20), 5);
    EXPECT_EQ(Notifications.Shown.size(), 3u);
}

TEST_F(LimitsMonitorTest, AStateThatCannotBeWrittenIsReportedOnceAndTheTimingGoesOn) {
    ASSERT_TRUE(QDir(Dir.path()).mkdir(LimitStateFileName));
    StartLink("connection = 0:00:03\n");
    EXPECT_EQ(SecondsUntilNotice(10), 3);
    Tick(20);
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Errors[0].contains(LimitStateFileName)) << Dialogs.Errors[0].toStdString();
    EXPECT_EQ(Notifications.Shown.size(), 1u);
    // The checkpoints go on every second.
    EXPECT_EQ(LongTimeText(Form2->CurrentConnection.Duration), QStringLiteral("0:00:13"));
    EXPECT_TRUE(QFile::exists(DataFile(CheckpointFileName)));
}

TEST_F(LimitsMonitorTest, WithoutAFileNothingIsAnnouncedAndNothingWritten) {
    CreateWindows();
    SetPrices(3600000, 3600000, 3600000);
    Probe.Connections = 1;
    Tick(200);
    EXPECT_TRUE(Notifications.Shown.empty());
    EXPECT_FALSE(QFile::exists(DataFile(LimitStateFileName)));
}

} // namespace

namespace {

TEST_F(LimitsMonitorTest, AClockSetBackIntoAMonthAlreadyToldTellsNothingOfItAgain) {
    Clock.Set(2026, 12, 31, 23, 59, 40);
    StartLink("month = 10\n");
    EXPECT_EQ(SecondsUntilNotice(20), 8);
    EXPECT_EQ(SecondsUntilNotice(20), 10);
    ASSERT_TRUE(TickUntilRecordOf(QStringLiteral("01.01.2027"), 60));
    EXPECT_EQ(SecondsUntilNotice(20), 8);
    EXPECT_EQ(SecondsUntilNotice(20), 10);
    ASSERT_EQ(Notifications.Shown.size(), 4u);
    // Back into December, and later forward into January again: both months have been told.
    Clock.StepMsecs(-3600 * 1000);
    ASSERT_TRUE(TickUntilRecordOf(QStringLiteral("31.12.2026"), 4));
    Tick(2 * 30);
    Clock.StepMsecs(3600 * 1000);
    ASSERT_TRUE(TickUntilRecordOf(QStringLiteral("01.01.2027"), 4));
    Tick(2 * 30);
    EXPECT_EQ(Notifications.Shown.size(), 4u) << LastText().toStdString();
    // Told again after a restart neither.
    Restart();
    SetPrices(3600, 3600, 3600);
    Tick(2 * 10);
    EXPECT_EQ(Notifications.Shown.size(), 4u) << LastText().toStdString();
    const TLimitState state = TLimitState::Decode([&] {
        QFile f(DataFile(LimitStateFileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    EXPECT_EQ(state.Months.at(202612).Level, 100);
    EXPECT_EQ(state.Months.at(202701).Level, 100);
}

TEST_F(LimitsMonitorTest, WhatCannotBeReadOfTheFileIsToldAtTheStartOnceWithOrWithoutALink) {
    // The limit lies past the 4096 bytes that are read: no limit holds, and the notice says why.
    WriteLimits(QByteArray("# ") + QByteArray(4200, 'x') + "\nmonth = 5\n");
    CreateWindows();
    ASSERT_EQ(Notifications.Shown.size(), 1u);
    EXPECT_EQ(Notifications.Shown[0].Title, QStringLiteral("Ошибка в файле пределов"));
    EXPECT_EQ(Notifications.Shown[0].Text,
              QStringLiteral("Файл «%1»: файл длиннее 4096 байт: всё, что дальше, не прочитано.")
                  .arg(DataFile(LimitsFileName)));
    SetPrices(3600, 3600, 3600);
    Tick(10);
    Probe.Connections = 1;
    Tick(2 * 20);
    EXPECT_EQ(Notifications.Shown.size(), 1u) << LastText().toStdString();
}

} // namespace
