// The day view with the traffic shown: each row's traffic from "Traffic.data" beside the journal ("—" where
// it is not known), the day's and the month's traffic under the table, and the running connection's in the
// status bar, its row and the totals.

#include "GuiFixture.h"
#include "core/Interfase/TrafficFiles.h"
#include "core/common/Texts.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TStringGrid.h"

#include <QDateEdit>
#include <QFile>

using namespace dialmera;

namespace {

const TDateTime Today = EncodeDate(2026, 12, 15);

TConnectionRec Rec(TDateTime date, int startHour, int minutes, double cost) {
    const TDateTime start = EncodeTime(startHour, 0, 0);
    const TDateTime duration = EncodeTime(0, minutes, 0);
    return {date, start, start + duration, duration, cost};
}

// The journal of the cases, by number: what "Traffic.data" knows of each is given beside it.
const std::vector<TConnectionRec> Journal = {
    Rec(Today, 9, 10, 1),                   // 0: 1000 received, 536 sent
    Rec(Today - 14, 10, 20, 2),             // 1: 300 MiB, the same month
    Rec(Today, 11, 5, 3),                   // 2: no traffic record (an older program's)
    Rec(EncodeDate(2026, 11, 30), 9, 5, 4), // 3: 7 GiB, another month
    Rec(Today, 12, 5, 5),                   // 4: its traffic record names another record
    Rec(Today, 13, 1, 6),                   // 5: known, nothing moved
    Rec(Today - 1, 14, 1, 7),               // 6: no traffic record, alone on its day
};

class DayViewTrafficTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        WriteJournal(Journal);
        const TConnectionRec elsewhere = Rec(Today, 18, 5, 5);
        WriteTraffic({{0, Journal[0], {1000, 536}},
                      {1, Journal[1], {300ull << 20, 0}},
                      {3, Journal[3], {7ull << 30, 0}},
                      {4, elsewhere, {4096, 4096}},
                      {5, Journal[5], {0, 0}}});
    }

    struct Known {
        std::uint64_t position;
        TConnectionRec rec;
        TTraffic traffic;
    };
    // "Traffic.data" holding exactly these records, in this order.
    void WriteTraffic(const std::vector<Known>& records) {
        QFile f(DataFile(TrafficFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const Known& k : records) {
            TTrafficRec r;
            r.Position = k.position;
            r.Date = k.rec.Date;
            r.StartTime = k.rec.StartTime;
            r.Traffic = k.traffic;
            const auto bytes = r.Encode();
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        }
    }

    // The settings file with the traffic shown or not, as the settings window saves it; a checkpoint a
    // second.
    void SaveSettings(bool traffic) {
        TOption saved;
        saved.SetShowTraffic(traffic);
        saved.SaveInterval = 1;
        saved.Save();
    }

    // The windows as the program starts them, with the settings applied as the main window's first show does.
    void Start(bool traffic) {
        SaveSettings(traffic);
        CreateWindows();
        Form2->ApplySettings();
    }

    QStringList Column(int col) const {
        QStringList cells;
        for (int r = 0; r < Form2->Table->RowCount(); ++r)
            cells << Form2->Table->Cell(col, r);
        return cells;
    }
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            Clock.AdvanceMsecs(500);
            Form2->MainTimerTimer();
        }
    }
};

struct PickedCase {
    const char* name;
    QDate picked;
    QStringList traffic; // the column, from the header row to the empty row at the end
    const char* day;
    const char* month;
};

class PickedDayTest : public DayViewTrafficTest, public ::testing::WithParamInterface<PickedCase> {};

} // namespace

TEST_P(PickedDayTest, EachRowShowsItsReceivedAndSentTogetherAndTheTotalsSumWhatIsKnown) {
    const PickedCase c = GetParam();
    Start(true);
    Form2->DateTime->setDate(c.picked);
    ASSERT_EQ(Form2->Table->ColCount(), 6);
    EXPECT_EQ(Column(5), c.traffic);
    EXPECT_EQ(Form2->Label7->text(), QString::fromUtf8(c.day));
    EXPECT_EQ(Form2->Label8->text(), QString::fromUtf8(c.month));
    // The other columns as they are without the traffic.
    EXPECT_EQ(Form2->Table->Cell(4, 0), QStringLiteral("Расходы"));
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PickedDayTest,
                         ::testing::Values(
                             // 1536 and 0 known; the record without traffic and the one whose traffic names another are
                             // unknown and left out of the sums, as is the other month's.
                             PickedCase{"TodayKnownAndUnknown",
                                        QDate(2026, 12, 15),
                                        {"Трафик", "1,5 КБ", "—", "—", "0 Б", ""},
                                        "Трафик за день:    1,5 КБ",
                                        "Трафик за месяц:   300,0 МБ"},
                             PickedCase{"ADayWhoseOnlyRecordIsUnknown",
                                        QDate(2026, 12, 14),
                                        {"Трафик", "—", ""},
                                        "Трафик за день:    —",
                                        "Трафик за месяц:   300,0 МБ"},
                             PickedCase{"ADayOfNoRecordsHasMovedNothing",
                                        QDate(2026, 12, 2),
                                        {"Трафик", ""},
                                        "Трафик за день:    0 Б",
                                        "Трафик за месяц:   300,0 МБ"},
                             PickedCase{"AnotherMonth",
                                        QDate(2026, 11, 30),
                                        {"Трафик", "7,0 ГБ", ""},
                                        "Трафик за день:    7,0 ГБ",
                                        "Трафик за месяц:   7,0 ГБ"},
                             PickedCase{"AMonthOfNoRecords",
                                        QDate(2026, 10, 3),
                                        {"Трафик", ""},
                                        "Трафик за день:    0 Б",
                                        "Трафик за месяц:   0 Б"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DayViewTrafficTest, AJournalWithoutItsTrafficFileShowsEveryRecordAsUnknown) {
    ASSERT_TRUE(QFile::remove(DataFile(TrafficFileName)));
    Start(true);
    EXPECT_EQ(Column(5), QStringList({"Трафик", "—", "—", "—", "—", ""}));
    EXPECT_EQ(Form2->Label7->text(), QStringLiteral("Трафик за день:    —"));
    EXPECT_EQ(Form2->Label8->text(), QStringLiteral("Трафик за месяц:   —"));
}

TEST_F(DayViewTrafficTest, OffTheWindowShowsTheDayAsWithoutTraffic) {
    Start(false);
    EXPECT_EQ(Form2->ClientArea()->size(), QSize(267, 307));
    ASSERT_EQ(Form2->Table->ColCount(), 5);
    QStringList header;
    for (int col = 0; col < 5; ++col)
        header << Form2->Table->Cell(col, 0);
    EXPECT_EQ(header, QStringList({"№", "Начало", "Конец", "Длительн", "Расходы"}));
    EXPECT_EQ(Column(4), QStringList({"Расходы", "1", "3", "5", "6", ""}));
    EXPECT_FALSE(Form2->TrafficPanel->isVisibleTo(Form2.get()));
    EXPECT_EQ(Form2->Label7->text(), QString());
    EXPECT_EQ(Form2->Label8->text(), QString());
}

// At start the settings may be applied before the journal has been read (the view waits for the tray): the
// view shows the column's header and no figures, and the fill brings the traffic with the rest.
TEST_F(DayViewTrafficTest, AppliedBeforeTheViewIsFilledTheFillBringsTheTraffic) {
    SaveSettings(true);
    Tray.Settled = false;
    CreateWindows();
    Form2->ApplySettings();
    ASSERT_FALSE(Form2->DayViewReady);
    EXPECT_EQ(Column(5), QStringList({"Трафик", ""}));
    EXPECT_EQ(Form2->Label7->text(), QString());
    EXPECT_EQ(Form2->Label8->text(), QString());
    Tray.Settle();
    RunQueued();
    ASSERT_TRUE(Form2->DayViewReady);
    EXPECT_EQ(Column(5), QStringList({"Трафик", "1,5 КБ", "—", "—", "0 Б", ""}));
    EXPECT_EQ(Form2->Label7->text(), QStringLiteral("Трафик за день:    1,5 КБ"));
}

struct RunningCase {
    const char* name;
    bool shown;
    bool counters; // the link's counters can be read
};

class RunningTrafficTest : public DayViewTrafficTest, public ::testing::WithParamInterface<RunningCase> {};

// The running connection's traffic: in the status bar at every tick, in its row and in the totals at every
// checkpoint, as its time and money are.
TEST_P(RunningTrafficTest, TheRunningConnectionsTrafficFollowsItsMoneyInTheStatusBarItsRowAndTheTotals) {
    const RunningCase c = GetParam();
    Start(c.shown);
    Tick(); // no link yet: a link seen coming up counts all its counters hold
    Probe.Connections = 1;
    Probe.Link = 4;
    if (c.counters)
        Counters.Links[4] = {1536, 512};
    Tick();
    ASSERT_TRUE(Form2->ConnectionActive);
    const auto money = [&] {
        return QStringLiteral(" Подключено: ") + LongTimeText(Form2->ConnectionTime) + QStringLiteral("    Расход: ") +
               RoundedMoneyText(Form2->ConnectionCost);
    };
    const QString first = c.counters ? QStringLiteral("2,0 КБ") : QStringLiteral("—");
    EXPECT_EQ(Form2->StatusBar->Caption(), money() + (c.shown ? QStringLiteral("    Трафик: ") + first : QString()));
    if (c.counters)
        Counters.Links[4] += TTraffic{3u << 20, 0};
    Tick(3);
    ASSERT_GE(Form2->ConnectionTime, EncodeTime(0, 0, 1));
    const QString moved = c.counters ? QStringLiteral("3,0 МБ") : QStringLiteral("—");
    EXPECT_EQ(Form2->StatusBar->Caption(), money() + (c.shown ? QStringLiteral("    Трафик: ") + moved : QString()));

    // The running row is the last before the empty one; the totals hold the journal's and the running.
    const int row = Form2->Table->RowCount() - 2;
    ASSERT_EQ(Form2->Table->Cell(1, row), LongTimeText(Form2->CurrentConnection.StartTime));
    if (!c.shown) {
        EXPECT_EQ(Form2->Table->ColCount(), 5);
        EXPECT_EQ(Form2->Label7->text(), QString());
        return;
    }
    EXPECT_EQ(Form2->Table->Cell(5, row), moved);
    // 1536 + 3 MiB + 2048: "3,0 МБ" for the day; 300 MiB + that for the month.
    EXPECT_EQ(Form2->Label7->text(),
              c.counters ? QStringLiteral("Трафик за день:    3,0 МБ") : QStringLiteral("Трафик за день:    1,5 КБ"));
    EXPECT_EQ(Form2->Label8->text(), c.counters ? QStringLiteral("Трафик за месяц:   303,0 МБ")
                                                : QStringLiteral("Трафик за месяц:   300,0 МБ"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RunningTrafficTest,
                         ::testing::Values(RunningCase{"Shown", true, true},
                                           RunningCase{"ShownCountersUnreadable", true, false},
                                           RunningCase{"NotShown", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });
