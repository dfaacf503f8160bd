// A plan that bills traffic, against the connection the monitor times: the money of its volume in the record's
// cost, its free hours' share kept beside its traffic, and the quota and money limit of the plan's own period,
// with a fake clock, probe and link counters.

#include "GuiFixture.h"
#include "core/Interfase/CostTexts.h"
#include "core/Interfase/TrafficFiles.h"
#include "core/Limits/LimitWatch.h"
#include "core/common/Texts.h"
#include "gui/controls/TPanel.h"

#include <QFile>

using namespace dialmera;

namespace {

constexpr std::uint64_t KB = 1024, MB = 1024 * 1024;
constexpr std::uint32_t LinkIndex = 7;

// A record of the journal before the link, with its traffic and its free share.
struct TPrior {
    int Day; // of December 2026
    double Cost;
    std::uint64_t Traffic;
    std::uint64_t Free;
};

class PlanMonitorTest : public GuiFixture {
protected:
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            Clock.AdvanceMsecs(500);
            Form2->MainTimerTimer();
        }
    }

    void Put(const QString& name, const QByteArray& bytes) const {
        QFile f(DataFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray Get(const QString& name) const {
        QFile f(DataFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QByteArray Bytes(const TTrafficRec& rec) {
        const TTrafficRec::TBytes b = rec.Encode();
        return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
    }

    // The journal, "Traffic.data" and "Free.data" of these records, each an hour at 10:00.
    void WritePrior(const std::vector<TPrior>& prior) {
        std::vector<TConnectionRec> records;
        QByteArray traffic, free;
        for (std::size_t i = 0; i < prior.size(); ++i) {
            TConnectionRec r;
            r.Date = EncodeDate(2026, 12, prior[i].Day);
            r.StartTime = EncodeTime(10, 0, 0);
            r.EndTime = EncodeTime(11, 0, 0);
            r.Duration = EncodeTime(1, 0, 0);
            r.Cost = prior[i].Cost;
            records.push_back(r);
            TTrafficRec t{i, r.Date, r.StartTime, {prior[i].Traffic, 0}};
            traffic += Bytes(t);
            t.Traffic = {prior[i].Free, 0};
            free += Bytes(t);
        }
        WriteJournal(records);
        Put(QString::fromLatin1(MovedTraffic.Data), traffic);
        Put(QString::fromLatin1(FreeTraffic.Data), free);
    }

    // The program starts with these limits at that time; the link comes up on the next tick. A checkpoint
    // every second; 36 units an hour, a hundredth a second.
    void Start(const QByteArray& limits, int day, int hour, int minute, int second) {
        Put(LimitsFileName, limits);
        Clock.Set(2026, 12, day, hour, minute, second);
        CreateWindows();
        Settings->DayPrice = Settings->EveningPrice = Settings->NightPrice = 36;
        Settings->SaveInterval = 1;
        Tick();
        Probe.Connections = 1;
        Probe.Link = LinkIndex;
    }
    void Move(std::uint64_t received, std::uint64_t sent = 0) { Counters.Links[LinkIndex] += TTraffic{received, sent}; }

    // The link goes down; the record is committed. Its journal record.
    TConnectionRec EndLink() {
        Probe.Connections = 0;
        Tick();
        const QByteArray journal = Get(JournalFileName);
        EXPECT_GE(journal.size(), static_cast<qsizetype>(TConnectionRec::Size));
        if (journal.size() < static_cast<qsizetype>(TConnectionRec::Size))
            return {};
        return TConnectionRec::Decode(
            reinterpret_cast<const std::uint8_t*>(journal.constData() + journal.size() - TConnectionRec::Size));
    }

    std::vector<QString> Titles() const {
        std::vector<QString> titles;
        for (const auto& n : Notifications.Shown)
            titles.push_back(n.Title);
        return titles;
    }
};

struct TVolumeCase {
    const char* Name;
    QByteArray Limits;
    std::vector<TPrior> Prior;
    std::uint64_t Moved;
    double Volume; // the money of the link's volume, worked out by hand
};

class VolumeMoneyTest : public PlanMonitorTest, public ::testing::WithParamInterface<TVolumeCase> {};

const TVolumeCase VolumeCases[] = {
    // 1 234 567 bytes are 12 units of 100 KB and 5 767 bytes: 13 units, 1 300 KB, at 0,5 a megabyte.
    {"RoundedUpToTheUnit", "mb_price = 0,5\ntraffic_unit = 100 KB\n", {}, 1234567, 13 * 100.0 / 1024 * 0.5},
    {"ExactUnitsAreNotRoundedUp", "mb_price = 0,5\ntraffic_unit = 100 KB\n", {}, 10 * 100 * KB, 1000.0 / 1024 * 0.5},
    {"WithoutAUnitEveryByteIsPriced", "mb_price = 2\n", {}, 3 * MB + 1, 6 + 2.0 / MB},
    // The period had counted 700 KB of its 1 MB before: 324 KB left, and 500 KB move: 176 KB beyond it.
    {"OnlyWhatGoesBeyondTheQuotaLeft",
     "traffic = 1 MB\nmb_price = 1\n",
     {{16, 0.5, 700 * KB, 0}},
     500 * KB,
     176.0 / 1024},
    // Of the earlier record's 1 000 KB, 300 KB moved in free hours and do not use the quota up.
    {"AnEarlierRecordsFreeShareLeavesTheQuota",
     "traffic = 1 MB\nmb_price = 1\n",
     {{16, 0.5, 1000 * KB, 300 * KB}},
     500 * KB,
     176.0 / 1024},
    // A record of the period before (the 14th, with periods from the 15th) is of another quota.
    {"TheRecordsOfThePeriodBeforeLeaveTheQuota",
     "traffic = 1 MB\nperiod_start = 15\nmb_price = 1\n",
     {{14, 0.5, 5 * MB, 0}},
     1 * MB,
     0},
    {"NothingBeyondTheQuotaCostsNothing", "traffic = 2 MB\nmb_price = 1\n", {}, 2 * MB, 0},
    {"FreeHoursAreNotPriced", "free_traffic = 00:00-23:59\nmb_price = 1\n", {}, 5 * MB, 0},
};

TEST_P(VolumeMoneyTest, TheRecordsCostIsItsTimesMoneyAndItsVolumesToTheCent) {
    const TVolumeCase& c = GetParam();
    WritePrior(c.Prior);
    Start(c.Limits, 20, 12, 0, 0);
    Move(c.Moved);
    Tick(8);
    ASSERT_TRUE(Form2->ConnectionActive);
    EXPECT_DOUBLE_EQ(Form2->ConnectionVolumeCost, c.Volume);
    const double time = Form2->ConnectionTimeCost;
    EXPECT_GT(time, 0) << "the seconds are priced as well";
    EXPECT_DOUBLE_EQ(Form2->ConnectionCost, time + c.Volume);
    EXPECT_EQ(Form2->StatusBar->Caption(), QStringLiteral(" Подключено: ") + LongTimeText(Form2->ConnectionTime) +
                                               QStringLiteral("    Расход: ") + RoundedMoneyText(time + c.Volume));
    const TConnectionRec rec = EndLink();
    EXPECT_DOUBLE_EQ(rec.Cost, RoundMoney(time + c.Volume)) << "the journal's Cost holds both";
}

INSTANTIATE_TEST_SUITE_P(Plans, VolumeMoneyTest, ::testing::ValuesIn(VolumeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PlanMonitorTest, BytesOfTheFreeHoursAreTheRecordsFreeShareUpToTheWindowsEnd) {
    Start("free_traffic = 01:00-07:00\n", 20, 6, 59, 58);
    // The start's tick is at 06:59:58.5; the link's at 59.0 and 59.5 are in the window, the one at 07:00:00 is
    // its end, out of it.
    TTraffic free, all;
    for (int i = 0; i < 8; ++i) {
        const TTraffic step{1000u + static_cast<std::uint64_t>(i), 10};
        Move(step.Received, step.Sent);
        all += step;
        if (i < 2)
            free += step;
        Tick();
    }
    EXPECT_EQ(Form2->ConnectionTraffic, all);
    EXPECT_EQ(Form2->ConnectionFree, free);
    const TConnectionRec running = Form2->CurrentConnection;
    EXPECT_EQ(Get(QString::fromLatin1(FreeTraffic.Checkpoint)),
              Bytes({TTrafficRec::NoPosition, running.Date, running.StartTime, free}));
    const TConnectionRec rec = EndLink();
    EXPECT_EQ(Get(QString::fromLatin1(FreeTraffic.Data)), Bytes({0, rec.Date, rec.StartTime, free}));
    EXPECT_EQ(Get(QString::fromLatin1(MovedTraffic.Data)), Bytes({0, rec.Date, rec.StartTime, all}));
    EXPECT_FALSE(QFile::exists(DataFile(QString::fromLatin1(FreeTraffic.Checkpoint))));
}

TEST_F(PlanMonitorTest, WithoutFreeHoursNoFreeShareIsKept) {
    Start("traffic = 1 GB\nmb_price = 1\n", 20, 6, 59, 58);
    Move(5000, 50);
    Tick(4);
    EndLink();
    EXPECT_EQ(Get(QString::fromLatin1(MovedTraffic.Data)).size(), static_cast<qsizetype>(TTrafficRec::Size));
    EXPECT_FALSE(QFile::exists(DataFile(QString::fromLatin1(FreeTraffic.Data))));
    EXPECT_FALSE(QFile::exists(DataFile(QString::fromLatin1(FreeTraffic.Checkpoint))));
}

TEST_F(PlanMonitorTest, TheQuotasNoticesCountThePeriodsRecordsOutOfTheirFreeHoursAndTheLinksBytes) {
    // The period from the 15th: the 14th's 5 MB are of the period before; the 16th's 1 000 KB less its
    // 300 KB of free hours count.
    WritePrior({{14, 0, 5 * MB, 0}, {16, 0, 1000 * KB, 300 * KB}});
    Start("traffic = 1 MB\nperiod_start = 15\n", 20, 12, 0, 0);
    Move(100 * KB);
    Tick(3);
    EXPECT_TRUE(Notifications.Shown.empty()) << "800 KB are 78 %";
    Move(50 * KB);
    Tick(2);
    ASSERT_EQ(Titles(), std::vector<QString>{QStringLiteral("Трафик за период: 83 % предела")});
    EXPECT_EQ(Notifications.Shown.back().Text,
              QStringLiteral("В периоде 15.12.2026–14.01.2027 израсходовано %1 трафика — 83 % предела в %2. "
                             "До предела осталось %3.")
                  .arg(TrafficText(850 * KB), TrafficText(MB), TrafficText(174 * KB)));
    Move(200 * KB);
    Tick(2);
    ASSERT_EQ(Notifications.Shown.size(), 2u);
    EXPECT_EQ(Notifications.Shown.back().Title, QStringLiteral("Трафик за период достиг предела"));
    EXPECT_TRUE(Notifications.Shown.back().Text.contains(QStringLiteral("— 103 % предела"))) << "1 050 KB of 1 024";
    Move(MB);
    Tick(4);
    EXPECT_EQ(Notifications.Shown.size(), 2u) << "each once a period";
}

TEST_F(PlanMonitorTest, TheMoneyLimitFollowsThePlansPeriod) {
    struct TCase {
        QByteArray Limits;
        QString FirstTitle;
        QString Where;
    };
    // 0,90 spent on the 14th and 0,70 on the 16th. By the calendar month both count and 1,60 is past the limit
    // of 1 at once; in the period from the 15th only 0,70 does, and 80 % comes with the link's tenth second.
    const TCase cases[] = {
        {"month = 1\n", QStringLiteral("Расходы за месяц достигли предела"), QStringLiteral("В месяце 12.2026")},
        {"month = 1\nperiod_start = 15\n", QStringLiteral("Расходы за месяц: 80 % предела"),
         QStringLiteral("В периоде 15.12.2026–14.01.2027")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Limits.toStdString());
        WritePrior({{14, 0.9, 0, 0}, {16, 0.7, 0, 0}});
        Notifications.Shown.clear();
        QFile::remove(DataFile(LimitStateFileName));
        Start(c.Limits, 20, 12, 0, 0);
        for (int i = 0; i < 60 && Notifications.Shown.empty(); ++i)
            Tick();
        ASSERT_FALSE(Notifications.Shown.empty());
        EXPECT_EQ(Notifications.Shown.front().Title, c.FirstTitle);
        EXPECT_TRUE(Notifications.Shown.front().Text.startsWith(c.Where))
            << Notifications.Shown.front().Text.toStdString();
        Probe.Connections = 0;
        Tick();
        Form3.reset();
        Form1.reset();
        Form2.reset();
    }
}

// Every checkpoint fails while this holds (a full disk).
bool DiskFull = false;
bool FailCheckpoints(TJournalStep step) {
    return !(DiskFull && step == TJournalStep::CheckpointRename);
}

TEST_F(PlanMonitorTest, ARecordThatWaitedInMemoryUsesTheQuotaBeforeAndAfterItIsWritten) {
    // Link A moves 700 KB of the 1 MB quota while no checkpoint can be written, and ends waiting in memory;
    // link B then comes up, and the disk takes A while B runs. B's 500 KB are 176 KB beyond what is left.
    SetJournalStepHook(FailCheckpoints);
    DiskFull = true;
    Start("traffic = 1 MB\nmb_price = 1\n", 20, 12, 0, 0);
    Move(700 * KB);
    Tick(4);
    Probe.Connections = 0;
    Tick();
    ASSERT_EQ(Form2->UnsavedRecords.size(), 1u);
    Probe.Connections = 1;
    Probe.Link = LinkIndex + 1;
    Tick(2);
    Counters.Links[LinkIndex + 1] += TTraffic{250 * KB, 0};
    Tick();
    EXPECT_DOUBLE_EQ(Form2->ConnectionVolumeCost, 0) << "324 KB were left";
    Counters.Links[LinkIndex + 1] += TTraffic{150 * KB, 0};
    Tick();
    EXPECT_DOUBLE_EQ(Form2->ConnectionVolumeCost, 76.0 / 1024) << "while A waits in memory";
    DiskFull = false;
    Tick(2);
    EXPECT_TRUE(Form2->UnsavedRecords.empty());
    Counters.Links[LinkIndex + 1] += TTraffic{100 * KB, 0};
    Tick();
    EXPECT_DOUBLE_EQ(Form2->ConnectionVolumeCost, 176.0 / 1024) << "once A is in the journal";
    SetJournalStepHook(nullptr);
}

} // namespace
