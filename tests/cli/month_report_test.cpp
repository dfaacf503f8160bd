#include "CliFixture.h"
#include "core/Report/MonthReport.h"
#include "core/Report/ReadOnlyFiles.h"
#include "core/common/Texts.h"

#include <limits>

using namespace dialmera;

namespace {

class MonthReportTest : public CliFixture {
protected:
    QString Report(const QStringList& args) const {
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Err, "");
        return QString::fromStdString(run.Out);
    }
    TMonthReport Build(int year, int month) const {
        TJournalReader journal;
        return BuildMonthReport(journal, ReadCheckpoint(), year, month, Today);
    }
};

} // namespace

TEST_F(MonthReportTest, PastMonthDayByDayWithTheWindowsTotalsAndNoEstimate) {
    WriteJournal({
        Rec(EncodeDate(2026, 11, 3), 9, 0, 0, 40 * 60 + 30, 0.1),
        Rec(EncodeDate(2026, 12, 10), 9, 0, 0, 60, 1), // another month
        Rec(EncodeDate(2026, 11, 30), 0, 0, 0, 86399, 100.5),
        Rec(EncodeDate(2026, 11, 3), 20, 0, 0, 40 * 60 + 40, 0.2),
        Rec(EncodeDate(2025, 11, 30), 9, 0, 0, 3600, 7), // the same month of another year
        Rec(EncodeDate(2026, 11, 29), 12, 0, 0, 3600, 3.25),
    });
    EXPECT_EQ(Report({"--report", "11.2026"}), QStringLiteral("Dialmera: отчёт за месяц 11.2026\n"
                                                              "\n"
                                                              "Дата        Подключений     Время  Расходы, единиц\n"
                                                              "03.11.2026            2   1:21:10              0,3\n"
                                                              "29.11.2026            1   1:00:00             3,25\n"
                                                              "30.11.2026            1  23:59:59            100,5\n"
                                                              "\n"
                                                              "Итоги по журналу (как в главном окне):\n"
                                                              "Подключений за месяц: 4\n"
                                                              "Общее время за месяц:   26:21:09\n"
                                                              "Расходы за месяц: 104,05 единиц\n"));
}

TEST_F(MonthReportTest, MonthWithoutConnections) {
    WriteJournal({Rec(EncodeDate(2026, 11, 3), 9, 0, 0, 60, 1)});
    EXPECT_EQ(Report({"--report=10.2026"}), QStringLiteral("Dialmera: отчёт за месяц 10.2026\n"
                                                           "\n"
                                                           "В журнале нет подключений за этот месяц.\n"
                                                           "\n"
                                                           "Итоги по журналу (как в главном окне):\n"
                                                           "Подключений за месяц: 0\n"
                                                           "Общее время за месяц:   0:00:00\n"
                                                           "Расходы за месяц: 0 единиц\n"));
    EXPECT_FALSE(QFile::exists(PathOf(CheckpointFileName)));
}

struct EstimateCase {
    const char* name;
    TDateTime today;
    bool estimated;
    int elapsed;
    int days;
    QString soFarTime;
    QString soFarMoney;
    QString time;
    QString money;
};

class EstimateTest : public MonthReportTest, public ::testing::WithParamInterface<EstimateCase> {};

TEST_P(EstimateTest, MonthAtThePaceOfTheDaysSoFar) {
    const EstimateCase& c = GetParam();
    // 1:50:00 and 16 in December 2026; 1:00:00 and 2 in February 2028, a leap year.
    WriteJournal({Rec(EncodeDate(2026, 12, 1), 8, 0, 0, 3600, 10), Rec(EncodeDate(2026, 12, 5), 8, 0, 0, 1800, 5.5),
                  Rec(EncodeDate(2026, 12, 15), 8, 0, 0, 1200, 0.5), Rec(EncodeDate(2027, 1, 10), 8, 0, 0, 60, 1),
                  Rec(EncodeDate(2028, 2, 2), 8, 0, 0, 3600, 2)});
    Today = c.today;
    int year, month, day;
    DecodeDate(c.today, year, month, day);
    const TMonthReport report = Build(year, month);
    ASSERT_EQ(report.Estimate.has_value(), c.estimated);
    const QString text = report.Text();
    EXPECT_EQ(text.contains(QStringLiteral("Прогноз")), c.estimated);
    if (!c.estimated)
        return;
    const TMonthEstimate& e = *report.Estimate;
    EXPECT_EQ(e.DaysElapsed, c.elapsed);
    EXPECT_EQ(e.DaysInMonth, c.days);
    EXPECT_FALSE(e.WithRunning);
    EXPECT_TRUE(text.endsWith(
        QStringLiteral("\nПрогноз на весь месяц при нынешнем темпе: время %1, расходы %2 единиц.\n")
            .arg(c.time, c.money) +
        QStringLiteral("Расчёт: итоги с %1 по %2 включительно (%3 дн., включая сегодня), время %4 и расходы %5 "
                       "единиц, делённые на %3 и умноженные на %6 (дней в месяце).\n")
            .arg(ShortDateText(report.Period.FirstDay), ShortDateText(c.today))
            .arg(c.elapsed)
            .arg(c.soFarTime, c.soFarMoney)
            .arg(c.days) +
        QStringLiteral("Прогноз расходов округлён до двух знаков после запятой, времени — до секунды.\n")))
        << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    FakeToday, EstimateTest,
    ::testing::Values(
        EstimateCase{"MidMonth", EncodeDate(2026, 12, 15), true, 15, 31, "1:50:00", "16", "3:47:20", "33,07"},
        EstimateCase{"FirstDayWithLaterRecords", EncodeDate(2026, 12, 1), true, 1, 31, "1:50:00", "16", "56:50:00",
                     "496"},
        EstimateCase{"LastDay", EncodeDate(2026, 12, 31), true, 31, 31, "1:50:00", "16", "1:50:00", "16"},
        EstimateCase{"LeapFebruary", EncodeDate(2028, 2, 10), true, 10, 29, "1:00:00", "2", "2:54:00", "5,8"},
        EstimateCase{"EmptyMonth", EncodeDate(2027, 3, 4), true, 4, 31, "0:00:00", "0", "0:00:00", "0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonthReportTest, NoEstimateForAnotherMonthThanTodays) {
    WriteJournal({Rec(EncodeDate(2026, 12, 1), 8, 0, 0, 3600, 10)});
    Today = EncodeDate(2027, 1, 10);
    EXPECT_FALSE(Build(2026, 12).Estimate.has_value());
    EXPECT_FALSE(Report({"--report", "12.2026"}).contains(QStringLiteral("Прогноз")));
    EXPECT_TRUE(Report({"--report"}).startsWith(QStringLiteral("Dialmera: отчёт за месяц 01.2027\n")));
}

struct CheckpointCase {
    const char* name;
    // What "Process" holds: the record below, the journal's last record, or a short piece.
    enum { Running, LastOfJournal, OtherMonth, Short, Longer } kind;
    bool shown;
};

class CheckpointReportTest : public MonthReportTest, public ::testing::WithParamInterface<CheckpointCase> {};

TEST_P(CheckpointReportTest, PendingCheckpointIsShownAsTheRunningConnectionApartFromTheJournalsTotals) {
    const CheckpointCase& c = GetParam();
    const std::vector<TConnectionRec> journal = {Rec(EncodeDate(2026, 12, 1), 8, 0, 0, 3600, 10),
                                                 Rec(EncodeDate(2026, 12, 14), 23, 0, 0, 3599, 20.25)};
    WriteJournal(journal);
    const TConnectionRec running = Rec(Today, 14, 0, 0, 10 * 60 + 1, 1.5);
    switch (c.kind) {
    case CheckpointCase::Running:
        Put(CheckpointFileName, Bytes({running}));
        break;
    case CheckpointCase::LastOfJournal:
        Put(CheckpointFileName, Bytes({journal.back()}));
        break;
    case CheckpointCase::OtherMonth:
        Put(CheckpointFileName, Bytes({Rec(EncodeDate(2026, 11, 30), 14, 0, 0, 60, 1)}));
        break;
    case CheckpointCase::Short:
        Put(CheckpointFileName, Bytes({running}).left(39));
        break;
    case CheckpointCase::Longer:
        Put(CheckpointFileName, Bytes({running}) + QByteArray(12, '\0'));
        break;
    }
    const QByteArray before = Get(CheckpointFileName);
    const QString text = Report({"--report"});
    EXPECT_EQ(Get(CheckpointFileName), before);
    EXPECT_EQ(Get(JournalFileName), Bytes(journal));

    const QString journalTotals = QStringLiteral("Итоги по журналу (как в главном окне):\n"
                                                 "Подключений за месяц: 2\n"
                                                 "Общее время за месяц:   1:59:59\n"
                                                 "Расходы за месяц: 30,25 единиц\n");
    EXPECT_TRUE(text.contains(journalTotals)) << text.toStdString();
    const QString runningLines =
        QStringLiteral("Идёт подключение (последняя отметка из файла «Process»; в журнал ещё не перенесено, в строки "
                       "по дням и в итоги по журналу не входит):\n"
                       "  15.12.2026, начало 14:00:00, последняя отметка 14:10:01, длительность 0:10:01, расходы 1,5 "
                       "единиц\n");
    const QString runningTotals =
        QStringLiteral("Итоги с идущим подключением (как в главном окне во время подключения):\n"
                       "Общее время за месяц:   2:10:00\n"
                       "Расходы за месяц: 31,75 единиц\n");
    EXPECT_EQ(text.contains(runningLines), c.shown) << text.toStdString();
    EXPECT_EQ(text.contains(runningTotals), c.shown);
    EXPECT_EQ(text.contains(QStringLiteral("Идущее подключение входит в итоги, из которых сделан прогноз.")), c.shown);
    // The day lines hold the journal only.
    EXPECT_FALSE(text.contains(QStringLiteral("15.12.2026  ")));
    EXPECT_TRUE(text.contains(c.shown ? QStringLiteral("время 2:10:00 и расходы 31,75 единиц")
                                      : QStringLiteral("время 1:59:59 и расходы 30,25 единиц")));
}

INSTANTIATE_TEST_SUITE_P(Process, CheckpointReportTest,
                         ::testing::Values(CheckpointCase{"Running", CheckpointCase::Running, true},
                                           CheckpointCase{"CommittedAlready", CheckpointCase::LastOfJournal, false},
                                           CheckpointCase{"OtherMonth", CheckpointCase::OtherMonth, false},
                                           CheckpointCase{"ShorterThanARecord", CheckpointCase::Short, false},
                                           CheckpointCase{"LongerFile", CheckpointCase::Longer, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonthReportTest, TrailingPartialRecordIsCountedInTheReport) {
    Put(JournalFileName, Bytes({Rec(EncodeDate(2026, 12, 1), 8, 0, 0, 3600, 10)}) + QByteArray(39, '\1'));
    const QString text = Report({"--report", "12.2026"});
    EXPECT_TRUE(text.startsWith(QStringLiteral("Dialmera: отчёт за месяц 12.2026\n"
                                               "Внимание: в конце журнала «%1» не учтено байт: 39 (неполная запись).\n")
                                    .arg(PathOf(JournalFileName))));
    EXPECT_TRUE(text.contains(QStringLiteral("Подключений за месяц: 1\nОбщее время за месяц:   1:00:00\n")));
}

// Values no sound program writes: a cost that is not a number, a duration beyond whole milliseconds' range.
// Such a record is left out of every total and day line, the report says how many, and the month's money
// stays a number; -0 is a zero like any other.
TEST_F(MonthReportTest, RecordsOfValuesNoSoundProgramWritesAreLeftOutOfTheTotalsAndCounted) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<TConnectionRec> records = {
        Rec(EncodeDate(2026, 11, 3), 9, 0, 0, 600, 2), Rec(EncodeDate(2026, 11, 3), 10, 0, 0, 60, nan),
        Rec(EncodeDate(2026, 11, 4), 10, 0, 0, 60, -inf), Rec(EncodeDate(2026, 11, 5), 10, 0, 0, 60, -0.0),
        Rec(EncodeDate(2026, 11, 6), 10, 0, 0, 60, 1)};
    records.back().Duration = 1e300; // days
    TConnectionRec nanTime = Rec(EncodeDate(2026, 11, 7), 10, 0, 0, 60, 1);
    nanTime.Duration = nan;
    records.push_back(nanTime);
    WriteJournal(records);
    const TMonthReport report = Build(2026, 11);
    EXPECT_EQ(report.Skipped, 4);
    EXPECT_EQ(report.Connections, 2);
    EXPECT_EQ(report.Cost, 2);
    ASSERT_EQ(report.Days.size(), 2u);
    EXPECT_EQ(report.Days[1].Cost, 0);
    EXPECT_EQ(Report({"--report", "11.2026"}), QStringLiteral("Dialmera: отчёт за месяц 11.2026\n"
                                                              "Внимание: записей журнала, в которых расходы или "
                                                              "длительность — не число, в итоги не вошло: 4.\n"
                                                              "\n"
                                                              "Дата        Подключений    Время  Расходы, единиц\n"
                                                              "03.11.2026            1  0:10:00                2\n"
                                                              "05.11.2026            1  0:01:00                0\n"
                                                              "\n"
                                                              "Итоги по журналу (как в главном окне):\n"
                                                              "Подключений за месяц: 2\n"
                                                              "Общее время за месяц:   0:11:00\n"
                                                              "Расходы за месяц: 2 единиц\n"));
}

namespace {

constexpr int RunningRec = 7; // the running connection's record: in the journal after the others when committed

constexpr std::uint64_t KiB = 1024, MiB = 1024 * 1024;
const TTraffic Amounts[] = {
    {1000, 1000},  {MiB, 256 * KiB},         {512, 512}, {5, 5}, {2 * MiB + 512 * KiB, 512 * KiB},
    {10 * KiB, 0}, {1ull << 30, 1ull << 30}, {MiB, MiB}};

struct TTrafficEntry {
    std::uint64_t Position;
    int Names; // the record it names: of TrafficJournal, or RunningRec
    TTraffic Traffic;
    bool Damaged = false; // its check fails, as after a write cut short
};

std::vector<TTrafficEntry> Own(std::initializer_list<int> records) {
    std::vector<TTrafficEntry> out;
    for (const int i : records)
        out.push_back({static_cast<std::uint64_t>(i), i, Amounts[i]});
    return out;
}

struct TrafficReportCase {
    const char* name;
    std::vector<TTrafficEntry> traffic; // "Traffic.data"; none: no such file
    enum { None, Running, Committed } checkpoint;
    std::optional<TTrafficEntry> checkpointTraffic; // "Process.traffic"
    QString running;                                // what the running connection's line ends with
    QString after; // the report after "Итоги по журналу (как в главном окне):\n"
};

const QString Totals4 = QStringLiteral("Подключений за месяц: 4\n"
                                       "Общее время за месяц:   0:32:00\n"
                                       "Расходы за месяц: 10,5 единиц\n");
const QString RunningTotals = QStringLiteral("\n"
                                             "Итоги с идущим подключением (как в главном окне во время подключения):\n"
                                             "Общее время за месяц:   0:42:00\n"
                                             "Расходы за месяц: 12 единиц\n");
const QString AllKnown = QStringLiteral("\n"
                                        "Трафик по журналу (принято и отправлено вместе):\n"
                                        "Трафик за месяц:   4,3 МБ\n"
                                        "Принято:           3,5 МБ\n"
                                        "Отправлено:        768,5 КБ\n"
                                        "День с наибольшим трафиком: 05.11.2026, 3,0 МБ\n");
const QString WithR = QStringLiteral("Трафик за месяц:   6,3 МБ\n"
                                     "Принято:           4,5 МБ\n"
                                     "Отправлено:        1,8 МБ\n");

// The running connection's record committed: in the journal's totals and its traffic.
const QString WithRCommitted = QStringLiteral("Подключений за месяц: 5\n"
                                              "Общее время за месяц:   0:42:00\n"
                                              "Расходы за месяц: 12 единиц\n"
                                              "\n"
                                              "Трафик по журналу (принято и отправлено вместе):\n") +
                               WithR + QStringLiteral("День с наибольшим трафиком: 05.11.2026, 3,0 МБ\n");

void PrintTo(const TrafficReportCase& c, std::ostream* os) {
    *os << c.name;
}

class TrafficReportTest : public MonthReportTest, public ::testing::WithParamInterface<TrafficReportCase> {
protected:
    // November 2026, with records of October among them (a record put back from a copy lies between), and a
    // record of a cost that is not a number with traffic of its own.
    static std::vector<TConnectionRec> Journal() {
        return {Rec(EncodeDate(2026, 10, 31), 9, 0, 0, 60, 1),
                Rec(EncodeDate(2026, 11, 3), 9, 0, 0, 600, 2),
                Rec(EncodeDate(2026, 11, 3), 20, 0, 0, 60, 1),
                Rec(EncodeDate(2026, 10, 12), 8, 0, 0, 60, 1),
                Rec(EncodeDate(2026, 11, 5), 10, 0, 0, 1200, 0.5),
                Rec(EncodeDate(2026, 11, 29), 12, 0, 0, 60, 7),
                Rec(EncodeDate(2026, 11, 29), 13, 0, 0, 60, std::numeric_limits<double>::quiet_NaN())};
    }
    static TConnectionRec Running() { return Rec(EncodeDate(2026, 11, 30), 14, 0, 0, 600, 1.5); }

    static QByteArray TrafficFile(const std::vector<TTrafficEntry>& entries) {
        QByteArray bytes;
        for (const TTrafficEntry& e : entries) {
            QByteArray one =
                TrafficBytes(e.Position, e.Names == RunningRec ? Running() : Journal()[e.Names], e.Traffic);
            if (e.Damaged)
                one[30] = static_cast<char>(one[30] ^ 1);
            bytes += one;
        }
        return bytes;
    }
};

} // namespace

TEST_P(TrafficReportTest, MonthsTrafficOfTheRecordsWhoseTrafficIsKnownAndHowManyAreNot) {
    const TrafficReportCase& c = GetParam();
    std::vector<TConnectionRec> journal = Journal();
    if (c.checkpoint == TrafficReportCase::Committed)
        journal.push_back(Running());
    WriteJournal(journal);
    if (!c.traffic.empty())
        Put(TrafficFileName, TrafficFile(c.traffic));
    if (c.checkpoint != TrafficReportCase::None)
        Put(CheckpointFileName, Bytes({Running()}));
    if (c.checkpointTraffic)
        Put(CheckpointTrafficFileName, TrafficFile({*c.checkpointTraffic}));

    const QString text = Report({"--report", "11.2026"});
    const QString head = QStringLiteral("Dialmera: отчёт за месяц 11.2026\n"
                                        "Внимание: записей журнала, в которых расходы или длительность — не число, "
                                        "в итоги не вошло: 1.\n"
                                        "\n"
                                        "Дата        Подключений    Время  Расходы, единиц\n");
    EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
    const QString totals = QStringLiteral("\nИтоги по журналу (как в главном окне):\n");
    ASSERT_NE(text.indexOf(totals), -1) << text.toStdString();
    EXPECT_EQ(text.mid(text.indexOf(totals) + totals.size()), c.after) << text.toStdString();
    const QString runningLine = QStringLiteral("  30.11.2026, начало 14:00:00, последняя отметка 14:10:00, "
                                               "длительность 0:10:00, расходы 1,5 единиц");
    if (c.checkpoint == TrafficReportCase::Running)
        EXPECT_TRUE(text.contains(runningLine + c.running + QLatin1Char('\n'))) << text.toStdString();
    else
        EXPECT_FALSE(text.contains(QStringLiteral("Идёт подключение")));

    // Without any traffic known, the report is what it is for a journal that has none beside it.
    if (!text.contains(QStringLiteral("Трафик"))) {
        QFile::remove(PathOf(TrafficFileName));
        QFile::remove(PathOf(CheckpointTrafficFileName));
        EXPECT_EQ(Report({"--report", "11.2026"}), text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Traffic, TrafficReportTest,
    ::testing::Values(
        TrafficReportCase{
            "AllKnown", Own({0, 1, 2, 3, 4, 5, 6}), TrafficReportCase::None, std::nullopt, {}, Totals4 + AllKnown},
        // Record 2's traffic names another record, record 5's was cut short: both unknown, and said.
        TrafficReportCase{"SomeUnknown",
                          {{0, 0, Amounts[0]},
                           {1, 1, Amounts[1]},
                           {2, 5, Amounts[2]},
                           {4, 4, Amounts[4]},
                           {5, 5, Amounts[5], true},
                           {6, 6, Amounts[6]}},
                          TrafficReportCase::None,
                          std::nullopt,
                          {},
                          Totals4 + QStringLiteral("\n"
                                                   "Трафик по журналу (принято и отправлено вместе):\n"
                                                   "Трафик за месяц:   4,3 МБ\n"
                                                   "Принято:           3,5 МБ\n"
                                                   "Отправлено:        768,0 КБ\n"
                                                   "День с наибольшим трафиком: 05.11.2026, 3,0 МБ\n"
                                                   "Трафик неизвестен у подключений: 2 из 4 (в итоги трафика они "
                                                   "не вошли).\n")},
        TrafficReportCase{"OnlyOtherMonthsKnown", Own({0, 3}), TrafficReportCase::None, std::nullopt, {}, Totals4},
        TrafficReportCase{"NoTrafficFile", {}, TrafficReportCase::None, std::nullopt, {}, Totals4},
        TrafficReportCase{"AllZero",
                          {{1, 1, {}}, {2, 2, {}}, {4, 4, {}}, {5, 5, {}}},
                          TrafficReportCase::None,
                          std::nullopt,
                          {},
                          Totals4 + QStringLiteral("\n"
                                                   "Трафик по журналу (принято и отправлено вместе):\n"
                                                   "Трафик за месяц:   0 Б\n"
                                                   "Принято:           0 Б\n"
                                                   "Отправлено:        0 Б\n")},
        TrafficReportCase{
            "Running", Own({0, 1, 2, 3, 4, 5, 6}), TrafficReportCase::Running,
            TTrafficEntry{TTrafficRec::NoPosition, RunningRec, Amounts[RunningRec]}, QStringLiteral(", трафик 2,0 МБ"),
            Totals4 + RunningTotals + AllKnown + QStringLiteral("\nТрафик с идущим подключением:\n") + WithR},
        TrafficReportCase{"RunningsTrafficNamesAnotherRecord", Own({0, 1, 2, 3, 4, 5, 6}), TrafficReportCase::Running,
                          TTrafficEntry{TTrafficRec::NoPosition, 5, Amounts[RunningRec]}, QStringLiteral(", трафик —"),
                          Totals4 + RunningTotals + AllKnown},
        TrafficReportCase{"RunningWithoutItsTrafficFile", Own({0, 1, 2, 3, 4, 5, 6}), TrafficReportCase::Running,
                          std::nullopt, QStringLiteral(", трафик —"), Totals4 + RunningTotals + AllKnown},
        TrafficReportCase{"OnlyTheRunningConnectionsKnown",
                          {},
                          TrafficReportCase::Running,
                          TTrafficEntry{TTrafficRec::NoPosition, RunningRec, Amounts[RunningRec]},
                          QStringLiteral(", трафик 2,0 МБ"),
                          Totals4 + RunningTotals +
                              QStringLiteral("\n"
                                             "Трафик по журналу (принято и отправлено вместе):\n"
                                             "Трафик за месяц:   —\n"
                                             "Трафик неизвестен у подключений: 4 из 4 (в итоги трафика они не "
                                             "вошли).\n"
                                             "\n"
                                             "Трафик с идущим подключением:\n"
                                             "Трафик за месяц:   2,0 МБ\n"
                                             "Принято:           1,0 МБ\n"
                                             "Отправлено:        1,0 МБ\n")},
        // "Process" is the journal's last record already: the commit stopped before its traffic reached
        // "Traffic.data", or after, before "Process.traffic" went. Counted once either way.
        TrafficReportCase{"CommittedWithItsTrafficStillBesideTheCheckpoint",
                          Own({0, 1, 2, 3, 4, 5, 6}),
                          TrafficReportCase::Committed,
                          TTrafficEntry{TTrafficRec::NoPosition, RunningRec, Amounts[RunningRec]},
                          {},
                          WithRCommitted},
        TrafficReportCase{"CommittedWithItsTrafficInBothFiles",
                          Own({0, 1, 2, 3, 4, 5, 6, RunningRec}),
                          TrafficReportCase::Committed,
                          TTrafficEntry{TTrafficRec::NoPosition, RunningRec, Amounts[RunningRec]},
                          {},
                          WithRCommitted}),
    [](const auto& info) { return std::string(info.param.name); });
