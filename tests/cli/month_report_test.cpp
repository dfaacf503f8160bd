/*
 * Checks the monthly report: day lines and totals, the estimate for the current month, the running
 * connection, the traffic, and the sections for the plan and limits of "limits.conf".
 * MonthReportTest offers two ways in: Report runs the command line and returns its text, while
 * Build calls the report's builder and gives its numbers. A test first puts the journal and any
 * checkpoint, traffic or limits file in place, then asks for the report. Today stands in for the
 * clock and decides whether there is an estimate and which period is current, so a test that needs
 * another day sets it before that call.
 */
#include "CliFixture.h"
#include "core/Report/MonthReport.h"
#include "core/Report/ReadOnlyFiles.h"
#include "core/common/Texts.h"

#include <limits>

using namespace dialmera;

namespace {

class MonthReportTest : public CliFixture {
protected:
    // Only for runs that must succeed without a word on standard error. The checks are EXPECT
    // because GoogleTest's ASSERT macros leave a function with a bare return, which one that
    // returns a QString cannot have; after a failed run the text is still returned and compared.
    QString Report(const QStringList& args) const {
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Err, "");
        return QString::fromStdString(run.Out);
    }
    // Works on the files as they are at the time of the call, so the journal and the checkpoint
    // must be written before it.
    TMonthReport Build(int year, int month) const {
        TJournalReader journal;
        return BuildMonthReport(journal, ReadCheckpoint(), year, month, Today);
    }
};

} // namespace

TEST_F(MonthReportTest, PastMonthDayByDayWithTheWindowsTotalsAndNoEstimate) {
    // The two records of the 3rd are not neighbours and still share one day line: 40:30 + 40:40 =
    // 1:21:10. The days come out in date order though the 30th is stored before the 29th. Money is
    // rounded for show, so 0.1 + 0.2 reads 0,3. The hours of the total run past a day: 1:21:10 +
    // 1:00:00 + 23:59:59 = 26:21:09.
    WriteJournal({
        Rec(EncodeDate(2026, 11, 3), 9, 0, 0, 40 * 60 + 30, 0.1),
        Rec(EncodeDate(2026, 12, 10), 9, 0, 0, 60, 1), // another month
        Rec(EncodeDate(2026, 11, 30), 0, 0, 0, 86399, 100.5),
        Rec(EncodeDate(2026, 11, 3), 20, 0, 0, 40 * 60 + 40, 0.2),
        Rec(EncodeDate(2025, 11, 30), 9, 0, 0, 3600, 7), // the same month of another year
        Rec(EncodeDate(2026, 11, 29), 12, 0, 0, 3600, 3.25),
    });
    // The whole text is compared, blanks included. The time column is as wide as its widest entry:
    // 23:59:59 makes it one character wider than in the reports whose times have single-digit
    // hours. The text ends with the totals, because only the month of Today gets an estimate.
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
    // The only record belongs to November, so the journal exists but October has nothing in it.
    // The table gives way to one sentence, while the totals are still printed as zeros.
    WriteJournal({Rec(EncodeDate(2026, 11, 3), 9, 0, 0, 60, 1)});
    EXPECT_EQ(Report({"--report=10.2026"}), QStringLiteral("Dialmera: отчёт за месяц 10.2026\n"
                                                           "\n"
                                                           "В журнале нет подключений за этот месяц.\n"
                                                           "\n"
                                                           "Итоги по журналу (как в главном окне):\n"
                                                           "Подключений за месяц: 0\n"
                                                           "Общее время за месяц:   0:00:00\n"
                                                           "Расходы за месяц: 0 единиц\n"));
    // Reading the report must not create the checkpoint file when there is none.
    EXPECT_FALSE(QFile::exists(PathOf(CheckpointFileName)));
}

struct EstimateCase {
    const char* name;
    // The test takes the month to report on from this date as well, so it is always the current
    // month.
    TDateTime today;
    bool estimated;
    // Days from the 1st up to and including today; the estimate divides by it, and it is at least
    // 1.
    int elapsed;
    int days;
    // This and the next text are the month's totals so far, the two after them the same totals
    // scaled up to the whole month.
    QString soFarTime;
    QString soFarMoney;
    QString time;
    QString money;
};

class EstimateTest : public MonthReportTest, public ::testing::WithParamInterface<EstimateCase> {};

TEST_P(EstimateTest, MonthAtThePaceOfTheDaysSoFar) {
    // The journal serves all the cases, and each one sees only the records of its own month.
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
    // No "Process" file is written here, so no running connection can be part of the totals.
    EXPECT_FALSE(e.WithRunning);
    // QString::arg fills the lowest numbered marker that is left, wherever it occurs, so the calls
    // must follow the order of the numbers: the dates take %1 and %2, the elapsed days both places
    // of %3, the totals %4 and %5, the days in the month %6. The estimate has to be the very end
    // of the report.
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

// The estimate is total / elapsed * days. Mid-month, 6600 s / 15 * 31 = 13640 s, or 3:47:20, and
// 16 / 15 * 31 = 33,07. On the 1st, records dated later in the month count too, so the factor is
// the full 31 and 1:50:00 becomes 56:50:00. On the last day the factor is 1 and the estimate
// equals the totals. February 2028 has 29 days: 2 / 10 * 29 = 5,8. A month without records gives
// zeros, not a missing estimate.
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
    // December is over on this day, so naming it gives no estimate though it has a record. Without
    // a month the report takes the one of Today, here January 2027.
    Today = EncodeDate(2027, 1, 10);
    EXPECT_FALSE(Build(2026, 12).Estimate.has_value());
    EXPECT_FALSE(Report({"--report", "12.2026"}).contains(QStringLiteral("Прогноз")));
    EXPECT_TRUE(Report({"--report"}).startsWith(QStringLiteral("Dialmera: отчёт за месяц 01.2027\n")));
}

struct CheckpointCase {
    const char* name;
    // What "Process" holds: the record below, the journal's last record, or a short piece.
    enum { Running, LastOfJournal, OtherMonth, Short, Longer } kind;
    // Whether the report speaks of a running connection; the totals of the journal are the same
    // either way.
    bool shown;
};

class CheckpointReportTest : public MonthReportTest, public ::testing::WithParamInterface<CheckpointCase> {};

// The journal's own totals must not depend on the checkpoint. Only the lines on the running
// connection, the second set of totals and the estimate may change with it.
TEST_P(CheckpointReportTest, PendingCheckpointIsShownAsTheRunningConnectionApartFromTheJournalsTotals) {
    const CheckpointCase& c = GetParam();
    const std::vector<TConnectionRec> journal = {Rec(EncodeDate(2026, 12, 1), 8, 0, 0, 3600, 10),
                                                 Rec(EncodeDate(2026, 12, 14), 23, 0, 0, 3599, 20.25)};
    WriteJournal(journal);
    // Dated Today, so it belongs to the month reported on, and the journal has no record of that
    // day.
    const TConnectionRec running = Rec(Today, 14, 0, 0, 10 * 60 + 1, 1.5);
    switch (c.kind) {
    case CheckpointCase::Running:
        Put(CheckpointFileName, Bytes({running}));
        break;
    case CheckpointCase::LastOfJournal:
        // The checkpoint repeats a record that is already in the journal. Showing it as running
        // would count it twice.
        Put(CheckpointFileName, Bytes({journal.back()}));
        break;
    case CheckpointCase::OtherMonth:
        Put(CheckpointFileName, Bytes({Rec(EncodeDate(2026, 11, 30), 14, 0, 0, 60, 1)}));
        break;
    case CheckpointCase::Short:
        // One byte short of what makes a record here, so there is nothing that can be read as a
        // connection; the run still succeeds in silence.
        Put(CheckpointFileName, Bytes({running}).left(39));
        break;
    case CheckpointCase::Longer:
        // Bytes after the first record do not spoil it: the connection is shown as if they were
        // absent.
        Put(CheckpointFileName, Bytes({running}) + QByteArray(12, '\0'));
        break;
    }
    // The report only reads. A running program may still need the checkpoint, so neither it nor
    // the journal may change by a byte.
    const QByteArray before = Get(CheckpointFileName);
    const QString text = Report({"--report"});
    EXPECT_EQ(Get(CheckpointFileName), before);
    EXPECT_EQ(Get(JournalFileName), Bytes(journal));

    // 3600 + 3599 seconds are 1:59:59, and 10 + 20,25 are 30,25; the running connection's 10:01
    // and 1,5 are not in here.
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
    // The journal's 1:59:59 plus the running 0:10:01 makes 2:10:00, and 30,25 + 1,5 makes 31,75.
    const QString runningTotals =
        QStringLiteral("Итоги с идущим подключением (как в главном окне во время подключения):\n"
                       "Общее время за месяц:   2:10:00\n"
                       "Расходы за месяц: 31,75 единиц\n");
    EXPECT_EQ(text.contains(runningLines), c.shown) << text.toStdString();
    EXPECT_EQ(text.contains(runningTotals), c.shown);
    EXPECT_EQ(text.contains(QStringLiteral("Идущее подключение входит в итоги, из которых сделан прогноз.")), c.shown);
    // The day lines hold the journal only.
    EXPECT_FALSE(text.contains(QStringLiteral("15.12.2026  ")));
    // The estimate starts from the totals that include the running connection when there is one,
    // otherwise from the journal's alone.
    EXPECT_TRUE(text.contains(c.shown ? QStringLiteral("время 2:10:00 и расходы 31,75 единиц")
                                      : QStringLiteral("время 1:59:59 и расходы 30,25 единиц")));
}

// Three of the five leave the checkpoint out for different reasons: it is in the journal already,
// it belongs to another month, or it is not a whole record.
INSTANTIATE_TEST_SUITE_P(Process, CheckpointReportTest,
                         ::testing::Values(CheckpointCase{"Running", CheckpointCase::Running, true},
                                           CheckpointCase{"CommittedAlready", CheckpointCase::LastOfJournal, false},
                                           CheckpointCase{"OtherMonth", CheckpointCase::OtherMonth, false},
                                           CheckpointCase{"ShorterThanARecord", CheckpointCase::Short, false},
                                           CheckpointCase{"LongerFile", CheckpointCase::Longer, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonthReportTest, TrailingPartialRecordIsCountedInTheReport) {
    // One whole record and 39 bytes more. The record counts as usual, and the remainder is told in
    // the report itself, directly under the title, not on standard error: Report() requires that
    // to be empty.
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
    // In days. Set after Rec() has built the record, so its cost stays an ordinary 1 and the
    // duration alone is the reason to leave it out.
    records.back().Duration = 1e300; // days
    TConnectionRec nanTime = Rec(EncodeDate(2026, 11, 7), 10, 0, 0, 60, 1);
    nanTime.Duration = nan;
    records.push_back(nanTime);
    WriteJournal(records);
    // Left out are the costs NaN and -infinity and the durations 1e300 and NaN, which makes 4.
    // What remains is the first record of the 3rd and the one of the 5th with its cost of -0.
    const TMonthReport report = Build(2026, 11);
    EXPECT_EQ(report.Skipped, 4);
    EXPECT_EQ(report.Connections, 2);
    EXPECT_EQ(report.Cost, 2);
    // The 4th, 6th and 7th have no sound record, so they get no day line at all. The size is
    // asserted because the next line reads the second day.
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

// Must equal the number of records that TrafficReportTest's Journal() returns: seven of them take
// the positions 0 to 6, so the running record lands on 7 once it is appended. It is also the index
// of its traffic in Amounts.
constexpr int RunningRec = 7; // the running connection's record: in the journal after the others when committed

constexpr std::uint64_t KiB = 1024, MiB = 1024 * 1024;
// Entry i is the traffic of record i. Record 6 has a cost that is not a number; its 1 GB each way
// would swamp the totals if a record left out of the report still added its traffic.
const TTraffic Amounts[] = {
    {1000, 1000},  {MiB, 256 * KiB},         {512, 512}, {5, 5}, {2 * MiB + 512 * KiB, 512 * KiB},
    {10 * KiB, 0}, {1ull << 30, 1ull << 30}, {MiB, MiB}};

struct TTrafficEntry {
    // The index of the record in the journal, or NoPosition for the entry beside the checkpoint.
    std::uint64_t Position;
    // Kept apart from Position so that a case can build an entry whose place and record disagree;
    // such an entry must not be used.
    int Names; // the record it names: of TrafficJournal, or RunningRec
    TTraffic Traffic;
    bool Damaged = false; // its check fails, as after a write cut short
};

// Entries as they should be: each stands for the record at its own position and carries that
// record's amounts.
std::vector<TTrafficEntry> Own(std::initializer_list<int> records) {
    std::vector<TTrafficEntry> out;
    for (const int i : records)
        out.push_back({static_cast<std::uint64_t>(i), i, Amounts[i]});
    return out;
}

struct TrafficReportCase {
    const char* name;
    std::vector<TTrafficEntry> traffic; // "Traffic.data"; none: no such file
    // Running writes "Process" alone; Committed writes it and also appends the same record to the
    // journal.
    enum { None, Running, Committed } checkpoint;
    std::optional<TTrafficEntry> checkpointTraffic; // "Process.traffic"
    // Empty unless the checkpoint is Running. A dash stands for traffic that is not known.
    QString running;                                // what the running connection's line ends with
    // Compared up to the end of the output, so it also proves that no further section follows.
    QString after; // the report after "Итоги по журналу (как в главном окне):\n"
};

// Records 1, 2, 4 and 5: 600 + 60 + 1200 + 60 seconds are 0:32:00, and 2 + 1 + 0,5 + 7 are 10,5.
const QString Totals4 = QStringLiteral("Подключений за месяц: 4\n"
                                       "Общее время за месяц:   0:32:00\n"
                                       "Расходы за месяц: 10,5 единиц\n");
// Adds the running connection's 600 seconds and 1,5 to the journal's totals.
const QString RunningTotals = QStringLiteral("\n"
                                             "Итоги с идущим подключением (как в главном окне во время подключения):\n"
                                             "Общее время за месяц:   0:42:00\n"
                                             "Расходы за месяц: 12 единиц\n");
// Received is 1 MB + 512 B + 2,5 MB + 10 KB, shown as 3,5 MB; sent is 256 KB + 512 B + 512 KB =
// 768,5 KB. Together they are about 4,26 MB, shown as 4,3. Record 4 alone brings the 5th to 3 MB,
// the busiest day. The October records 0 and 3 are not in these sums.
const QString AllKnown = QStringLiteral("\n"
                                        "Трафик по журналу (принято и отправлено вместе):\n"
                                        "Трафик за месяц:   4,3 МБ\n"
                                        "Принято:           3,5 МБ\n"
                                        "Отправлено:        768,5 КБ\n"
                                        "День с наибольшим трафиком: 05.11.2026, 3,0 МБ\n");
// AllKnown with 1 MB more each way: 768,5 KB + 1024 KB = 1792,5 KB sent, which is 1,75 MB and
// reads 1,8. It stands above WithRCommitted because that string is built from it at start-up, in
// the order of definition.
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

// GoogleTest finds this overload by the type's namespace and prints the case by its name;
// otherwise it would dump the bytes of the struct.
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
    // Dated in November though Today is in December: the report for a month shows the checkpoint
    // by the record's own date.
    static TConnectionRec Running() { return Rec(EncodeDate(2026, 11, 30), 14, 0, 0, 600, 1.5); }

    static QByteArray TrafficFile(const std::vector<TTrafficEntry>& entries) {
        QByteArray bytes;
        for (const TTrafficEntry& e : entries) {
            // Names picks the record whose identity goes into the entry, while Position is written
            // as given, even when the two do not match.
            QByteArray one =
                TrafficBytes(e.Position, e.Names == RunningRec ? Running() : Journal()[e.Names], e.Traffic);
            // Flips a single bit of the finished entry, after its check was computed, so the entry
            // keeps its length and the ones after it stay in place.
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
    // Appended last, which gives it position 7, the one that Own() uses for RunningRec.
    if (c.checkpoint == TrafficReportCase::Committed)
        journal.push_back(Running());
    WriteJournal(journal);
    // An empty list means no file at all, not an empty one.
    if (!c.traffic.empty())
        Put(TrafficFileName, TrafficFile(c.traffic));
    // For Committed too: the record is then both in the journal and in "Process", as when the
    // commit stopped before the checkpoint was removed.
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
    // The offset is used in the next line, so the test stops here with the whole text if the
    // heading is absent.
    ASSERT_NE(text.indexOf(totals), -1) << text.toStdString();
    EXPECT_EQ(text.mid(text.indexOf(totals) + totals.size()), c.after) << text.toStdString();
    const QString runningLine = QStringLiteral("  30.11.2026, начало 14:00:00, последняя отметка 14:10:00, "
                                               "длительность 0:10:00, расходы 1,5 единиц");
    // The line is matched together with its line end, so nothing may follow the traffic text. In
    // the Committed cases the section must be absent, though "Process" exists.
    if (c.checkpoint == TrafficReportCase::Running)
        EXPECT_TRUE(text.contains(runningLine + c.running + QLatin1Char('\n'))) << text.toStdString();
    else
        EXPECT_FALSE(text.contains(QStringLiteral("Идёт подключение")));

    // Without any traffic known, the report is what it is for a journal that has none beside it.
    if (!text.contains(QStringLiteral("Трафик"))) {
        // Removing the traffic files must not change the report by a character: entries that
        // concern other months only leave no trace in this one. A file that is not there simply
        // makes the removal fail, which does not matter here.
        QFile::remove(PathOf(TrafficFileName));
        QFile::remove(PathOf(CheckpointTrafficFileName));
        EXPECT_EQ(Report({"--report", "11.2026"}), text);
    }
}

// With no known traffic in the month there is no traffic section, but a known zero is different:
// AllZero prints "0 Б" and names no busiest day. Once some traffic is known, the records without
// it are counted: 2 из 4 where entries 2 and 5 are unusable, while record 6 is not among the four.
// If only the running connection's is known, the journal's total is a dash and the sums appear
// under the running connection alone.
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

namespace {

constexpr std::uint64_t GiB = 1024 * MiB;

// A record of the journal with its traffic and, when it has one, its free hours' share.
struct TPlanRecord {
    TDateTime Date;
    int Hour, Minute, Seconds;
    double Cost;
    // The whole traffic of the connection; the share in Free is a part of it and not added to it.
    TTraffic Traffic;
    std::optional<TTraffic> Free;
};

struct PlanReportCase {
    const char* name;
    QByteArray limits;
    TDateTime today;
    std::vector<TPlanRecord> journal;
    std::optional<TPlanRecord> running; // "Process" with its traffic and free share
    // Today and these arguments together choose the period that the plan's section describes.
    QStringList args;
    QString head; // the report's first line
    // Compared exactly and up to the end, so a case without limits on money also proves that no
    // section on them follows.
    QString tail; // the output from the plan's section on; %1 is the path of "limits.conf"
};

void PrintTo(const PlanReportCase& c, std::ostream* os) {
    *os << c.name;
}

class PlanReportTest : public MonthReportTest, public ::testing::WithParamInterface<PlanReportCase> {
protected:
    // Starts are given to the minute only; the record's seconds are always 0. The checkpoint and
    // its traffic entries must be built from the same record, or the entries would name another
    // one.
    static TConnectionRec RecOf(const TPlanRecord& r) { return Rec(r.Date, r.Hour, r.Minute, 0, r.Seconds, r.Cost); }
};

// 14.12.2026 is the day before the plan's period; 15.12.2026 to 14.01.2027 is the period (31 days), and on
// 03.01.2027 its 20th day, 12 left with today. 20.12.2026's record moved 1 GB and 100 MB in the night's free hours.
const std::vector<TPlanRecord> Winter = {
    {EncodeDate(2026, 12, 14), 10, 0, 600, 5, {5 * GiB, 0}, std::nullopt},
    {EncodeDate(2026, 12, 15), 10, 0, 3600, 10, {8 * GiB, 400 * MiB}, std::nullopt},
    {EncodeDate(2026, 12, 20), 0, 30, 7200, 20, {6 * GiB, 200 * MiB}, TTraffic{GiB, 100 * MiB}},
    {EncodeDate(2027, 1, 2), 12, 0, 1800, 5.5, {3 * GiB, 300 * MiB}, std::nullopt}};
// The running connection: 524 MB, 100 MB of them before 07:00.
const TPlanRecord WinterRunning{EncodeDate(2027, 1, 3), 6, 0, 1200, 2, {500 * MiB, 24 * MiB}, TTraffic{100 * MiB, 0}};
// Counted: 17 GB 900 MB less 1 GB 100 MB, and 424 MB running: 17 608 MB, 86 % of 20 480 MB; left 2 872 MB, 239 MB a
// day for 12 days; at the pace of 20 days, 27 292 MB by the 31st (133 %).
const QString WinterPlan = QStringLiteral(
    "Тариф из файла «%1»: период 15.12.2026–14.01.2027, идёт 20-й день из 31.\n"
    "  Трафик в счёт квоты (с идущим подключением): 17,2 ГБ из 20,0 ГБ (86 %), осталось 2,8 ГБ: по 239 МБ в день "
    "до 14.01.2027.\n"
    "  В бесплатные часы (01:00-07:00): 1,2 ГБ, в квоту и в расходы не входит.\n"
    "  Прогноз на конец периода при нынешнем темпе: 26,7 ГБ (133 % квоты); расчёт: 17,2 ГБ за 20 дн., делённые на "
    "20 и умноженные на 31.\n");
// The quota of 20 GB is 20 480 MB. The last line ends with a line feed, so a case can append a
// further setting to it.
const QByteArray WinterLimits = "traffic = 20 GB\nperiod_start = 15\nfree_traffic = 01:00-07:00\n";

} // namespace

TEST_P(PlanReportTest, ThePlansPeriodWithItsQuotaFreeHoursAndAllowance) {
    const PlanReportCase& c = GetParam();
    // Set before the run, because the day of the period, the days left and the forecast depend on
    // it.
    Today = c.today;
    std::vector<TConnectionRec> records;
    QByteArray traffic, free;
    for (const TPlanRecord& r : c.journal) {
        // The size before the record is added is the record's own position, so both calls must
        // come before push_back.
        traffic += TrafficBytes(records.size(), RecOf(r), r.Traffic);
        if (r.Free)
            free += TrafficBytes(records.size(), RecOf(r), *r.Free);
        records.push_back(RecOf(r));
    }
    WriteJournal(records);
    Put(TrafficFileName, traffic);
    // The free shares lie in a file of their own, in the same form and under the same positions as
    // the whole traffic. Records without a share have no entry, and the bytes may be empty.
    Put(QString::fromLatin1(FreeTraffic.Data), free);
    if (c.running) {
        const TConnectionRec running = RecOf(*c.running);
        Put(CheckpointFileName, Bytes({running}));
        // A checkpoint has no place in the journal yet, so its entries carry NoPosition and are
        // tied to it by the record they name.
        Put(CheckpointTrafficFileName, TrafficBytes(TTrafficRec::NoPosition, running, c.running->Traffic));
        if (c.running->Free)
            Put(QString::fromLatin1(FreeTraffic.Checkpoint),
                TrafficBytes(TTrafficRec::NoPosition, running, *c.running->Free));
    }
    Put(QStringLiteral("limits.conf"), c.limits);
    const QString text = Report(c.args);
    EXPECT_TRUE(text.startsWith(c.head + QLatin1Char('\n'))) << text.toStdString();
    // The plan's section starts after a blank line. The search takes in both line feeds, and the
    // comparison skips these two characters.
    const qsizetype plan = text.indexOf(QStringLiteral("\n\nТариф из файла"));
    ASSERT_NE(plan, -1) << text.toStdString();
    // The path of the file replaces each %1 in the expected text. The percent signs of the shares
    // are left alone, since no digit follows them.
    EXPECT_EQ(text.mid(plan + 2).toStdString(), c.tail.arg(PathOf(QStringLiteral("limits.conf"))).toStdString());
}

// The daily allowance is cut, not rounded: without the running connection 17 184 MB count, 3 296
// MB are left, and 3 296 / 12 = 274,67 reads 274 MB. The money limit takes the period too: 10 + 20
// + 5,5 = 35,5 of 30 is 118 %, and the 5 spent on 14.12 is outside. A period that has ended still
// has its quota and remainder, but no allowance and no forecast. Past the quota the remainder is 0
// and the excess is named. Without a quota the forecast has no percentage.
INSTANTIATE_TEST_SUITE_P(
    Plans, PlanReportTest,
    ::testing::Values(
        PlanReportCase{"PeriodAcrossTheYearsEndWithNightFreeTraffic", WinterLimits, EncodeDate(2027, 1, 3), Winter,
                       WinterRunning, QStringList{"--report", "--period"},
                       QStringLiteral("Dialmera: отчёт за период тарифа 15.12.2026–14.01.2027"), WinterPlan},
        // The month of today: the period that holds today, though it began in the month before.
        PlanReportCase{"MonthOfTodayTellsThePeriodThatHoldsToday", WinterLimits, EncodeDate(2027, 1, 3), Winter,
                       WinterRunning, QStringList{"--report"}, QStringLiteral("Dialmera: отчёт за месяц 01.2027"),
                       WinterPlan},
        // Another month: the period that starts in it, over; its money is the money limit's.
        PlanReportCase{"AnotherMonthTellsThePeriodThatStartsInIt", WinterLimits + "month = 30\n",
                       EncodeDate(2027, 1, 3), Winter, std::nullopt, QStringList{"--report", "12.2026"},
                       QStringLiteral("Dialmera: отчёт за месяц 12.2026"),
                       QStringLiteral("Тариф из файла «%1»: период 15.12.2026–14.01.2027, идёт 20-й день из 31.\n"
                                      "  Трафик в счёт квоты: 16,8 ГБ из 20,0 ГБ (84 %), осталось 3,2 ГБ: по 274 МБ "
                                      "в день до 14.01.2027.\n"
                                      "  В бесплатные часы (01:00-07:00): 1,1 ГБ, в квоту и в расходы не входит.\n"
                                      "  Прогноз на конец периода при нынешнем темпе: 26,0 ГБ (130 % квоты); расчёт: "
                                      "16,8 ГБ за 20 дн., делённые на 20 и умноженные на 31.\n"
                                      "\n"
                                      "Пределы из файла «%1»:\n"
                                      "  Расходы за период 15.12.2026–14.01.2027: предел 30 единиц, израсходовано "
                                      "35,5 единиц (118 %), предел достигнут, сверх него 5,5 единиц.\n")},
        PlanReportCase{"APeriodGoneByNamedByADayOfIt", WinterLimits, EncodeDate(2027, 1, 20), Winter, std::nullopt,
                       QStringList{"--report", "--period=31.12.2026"},
                       QStringLiteral("Dialmera: отчёт за период тарифа 15.12.2026–14.01.2027"),
                       QStringLiteral("Тариф из файла «%1»: период 15.12.2026–14.01.2027 (закончился).\n"
                                      "  Трафик в счёт квоты: 16,8 ГБ из 20,0 ГБ (84 %), осталось 3,2 ГБ.\n"
                                      "  В бесплатные часы (01:00-07:00): 1,1 ГБ, в квоту и в расходы не входит.\n")},
        // 1 800 000 and 400 000 bytes of a 2 MB quota: 105 %, 102 848 bytes beyond it.
        PlanReportCase{"PastTheQuotaNoneIsLeft",
                       "traffic = 2 MB\n",
                       EncodeDate(2026, 12, 15),
                       {{EncodeDate(2026, 12, 1), 9, 0, 60, 1, {1'700'000, 100'000}, std::nullopt},
                        {EncodeDate(2026, 12, 14), 9, 0, 60, 1, {400'000, 0}, std::nullopt}},
                       std::nullopt,
                       QStringList{"--report"},
                       QStringLiteral("Dialmera: отчёт за месяц 12.2026"),
                       QStringLiteral("Тариф из файла «%1»: период 01.12.2026–31.12.2026, идёт 15-й день из 31.\n"
                                      "  Трафик в счёт квоты: 2,1 МБ из 2,0 МБ (105 %), осталось 0 Б: квота "
                                      "израсходована, сверх неё 100 КБ.\n"
                                      "  Прогноз на конец периода при нынешнем темпе: 4,3 МБ (217 % квоты); расчёт: "
                                      "2,1 МБ за 15 дн., делённые на 15 и умноженные на 31.\n")},
        // A price with no quota: no share, nothing left, no allowance.
        PlanReportCase{"PriceWithoutAQuota",
                       "mb_price = 0,5\ntraffic_unit = 100 KB\n",
                       EncodeDate(2026, 12, 15),
                       {{EncodeDate(2026, 12, 2), 9, 0, 60, 5.5, {10 * MiB, 0}, std::nullopt}},
                       std::nullopt,
                       QStringList{"--report", "--period"},
                       QStringLiteral("Dialmera: отчёт за период тарифа 01.12.2026–31.12.2026"),
                       QStringLiteral("Тариф из файла «%1»: период 01.12.2026–31.12.2026, идёт 15-й день из 31.\n"
                                      "  Учтённый трафик: 10,0 МБ (квота не задана).\n"
                                      "  Прогноз на конец периода при нынешнем темпе: 20,7 МБ; расчёт: 10,0 МБ за 15 "
                                      "дн., делённые на 15 и умноженные на 31.\n"
                                      "  Цена мегабайта: 0,5 единиц, объём подключения округляется вверх до 100 "
                                      "КБ.\n")}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a line of a plan the report is a month's as before, and --period is the calendar month under the
// period's name.
TEST_F(MonthReportTest, WithoutAPlanLineNoPlansSectionAndThePeriodIsTheMonth) {
    WriteJournal({Rec(EncodeDate(2026, 12, 3), 9, 0, 0, 60, 1)});
    // A money limit and the first day of the period do not make a plan on their own: the file is
    // read, its limit is shown, but there is no section on a plan.
    Put(QStringLiteral("limits.conf"), "month = 500\nperiod_start = 1\n");
    const QString month = Report({"--report"});
    EXPECT_FALSE(month.contains(QStringLiteral("Тариф"))) << month.toStdString();
    EXPECT_TRUE(month.contains(QStringLiteral("  Расходы за месяц: предел 500 единиц")));
    const QString period = Report({"--report", "--period"});
    // The same record and the same sums as for the month, with the headings and the totals worded
    // for a period. Its title contains "тарифа" in lower case, which the check above for "Тариф"
    // would not match.
    EXPECT_TRUE(period.startsWith(QStringLiteral("Dialmera: отчёт за период тарифа 01.12.2026–31.12.2026\n\n"
                                                 "Дата        Подключений    Время  Расходы, единиц\n"
                                                 "03.12.2026            1  0:01:00                1\n"
                                                 "\n"
                                                 "Итоги по журналу за период:\n"
                                                 "Подключений за период: 1\n"
                                                 "Общее время за период:  0:01:00\n"
                                                 "Расходы за период: 1 единиц\n")))
        << period.toStdString();
    // Holds for the whole output, so the money limit from the line "month" has to be worded for
    // the period as well.
    EXPECT_FALSE(period.contains(QStringLiteral("месяц")));
}
