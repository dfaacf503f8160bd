/*
 * Checks how the text of the limits file becomes limits, and how money, time and traffic measured
 * against them become notices. The parser is fed bytes directly, in tables that pair each text
 * with the values taken and the lines skipped, while the file reader, the report and the watch
 * work on files in a test folder. The watch is driven one tick at a time, and what it has
 * announced passes through a saved state that a second watch reads as the next run would. The
 * traffic thresholds are also tested without files, by handing one state through a series of
 * steps. Order matters there: each step depends on what the earlier ones have already told.
 */
#include "CliFixture.h"
#include "core/Limits/LimitWatch.h"
#include "core/Limits/Limits.h"
#include "core/Limits/TrafficPlan.h"

#include <QDir>
#include <QRegularExpression>
#include <chrono>
#include <future>
#include <limits>
#include <sys/stat.h>

using namespace dialmera;

namespace {

// An empty month or seconds means that no line gave a usable value for that limit, which is not
// the same as a limit of zero: zero is refused and appears among the skipped lines.
struct ParseCase {
    const char* name;
    QByteArray text;
    std::optional<double> month;
    std::optional<std::int64_t> seconds;
    // In file order. Lines are numbered from 1, with blank and comment lines counted; number 0
    // with an empty text stands for a remark about the whole file, as when it is too long.
    std::vector<TSkippedLine> skipped;
};

class ParseLimitsTest : public ::testing::TestWithParam<ParseCase> {};

// Line by line, as text, so that a difference shows the Russian it is about.
void ExpectSkipped(const std::vector<TSkippedLine>& skipped, const std::vector<TSkippedLine>& expected) {
    // Equal sizes make the indexing below valid. A failed assertion leaves just this helper, not
    // the test that called it, so checks placed after the call still run.
    ASSERT_EQ(skipped.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(skipped[i].Number, expected[i].Number) << i;
        EXPECT_EQ(skipped[i].Text.toStdString(), expected[i].Text.toStdString()) << i;
        EXPECT_EQ(skipped[i].Reason.toStdString(), expected[i].Reason.toStdString()) << i;
    }
}

// The reasons are spelled out here instead of being taken from the parser, so a change of wording
// there fails these tests. This one answers any amount of the wrong form: an exponent, a sign, or
// a third decimal as in 1,005.
const QString NeedMoney = QStringLiteral("нужна сумма в единицах, например 500 или 499,50");
const QString NeedTime = QStringLiteral("нужно время Ч:ММ:СС, например 1:30:00");
// For values that are well formed but zero, such as "month = 0" or "connection = 0:00:00".
// Malformed values get the reason that shows the right form instead.
const QString Positive = QStringLiteral("предел должен быть больше нуля");
// A line whose key the file does not know: every key it does is named.
const QString KnownKeys = QStringLiteral(
    "бывают month (расходы за месяц), connection (время одного подключения), traffic (трафик за период тарифа), "
    "period_start (день начала периода), free_traffic (часы бесплатного трафика), mb_price (цена мегабайта) и "
    "traffic_unit (единица округления трафика)");
// The key is passed as the user is to see it, with control characters already written out and a
// long text already cut, because the reason quotes it in that form.
QString Unknown(const QString& key) {
    return QStringLiteral("неизвестный предел «%1»: ").arg(key) + KnownKeys;
}

// Exists is expected even for empty text: the parser is given the contents of a file that was
// there. Absence is a matter for ReadLimits.
TEST_P(ParseLimitsTest, LimitsAndSkippedLines) {
    const ParseCase& c = GetParam();
    const TLimits limits = ParseLimits(c.text);
    EXPECT_TRUE(limits.Exists);
    EXPECT_EQ(limits.Month, c.month);
    EXPECT_EQ(limits.ConnectionSeconds, c.seconds);
    ExpectSkipped(limits.Skipped, c.skipped);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParseLimitsTest,
    ::testing::Values(
        ParseCase{"Both", "month = 500\nconnection = 1:00:00\n", 500.0, 3600, {}},
        ParseCase{"EmptyFile", "", std::nullopt, std::nullopt, {}},
        ParseCase{"CommentsBlanksAndCrLf",
                  "# пределы\r\n\r\n  month=499,50   # в месяц\r\n\tconnection\t=\t30:00:00#x\r\n",
                  499.5,
                  std::nullopt,
                  {{4, QStringLiteral("connection\t=\t30:00:00#x"), NeedTime}}},
        ParseCase{"FullStopAndHoursPast24", "month = 0.05\nconnection = 30:00:00", 0.05, 30 * 3600, {}},
        ParseCase{"BadLinesSkippedTheOthersKept",
                  "mont = 5\nmonth 500\nmonth = 5e2\nmonth = -5\nmonth = 0\nmonth = 1,005\nmonth = 300\n"
                  "month = 400\nconnection = 1:60:00\nconnection = 90\nconnection = 0:00:00\nconnection = 0:30:00\n",
                  300.0,
                  1800,
                  {{1, QStringLiteral("mont = 5"), Unknown(QStringLiteral("mont"))},
                   {2, QStringLiteral("month 500"),
                    QStringLiteral("нет знака «=»; нужна строка вида «month = 500» или «connection = 1:00:00»")},
                   {3, QStringLiteral("month = 5e2"), NeedMoney},
                   {4, QStringLiteral("month = -5"), NeedMoney},
                   {5, QStringLiteral("month = 0"), Positive},
                   {6, QStringLiteral("month = 1,005"), NeedMoney},
                   {8, QStringLiteral("month = 400"), QStringLiteral("предел month уже задан в строке 7")},
                   {9, QStringLiteral("connection = 1:60:00"), NeedTime},
                   {10, QStringLiteral("connection = 90"), NeedTime},
                   {11, QStringLiteral("connection = 0:00:00"), Positive}}},
        // What a hostile file holds reaches no terminal and no notice as it is: written out, then cut.
        ParseCase{
            "ControlCharactersWrittenOut",
            QByteArray("mon\x1b]0;owned\x07th = 5\nmonth = 5\x7f\x00\nmonth = \x1b[2J\x1b[H\xc2\x9b"
                       "1\xe2\x80\xae\n"
                       "connection = 1:00:00\xe2\x81\xa6\n",
                       78),
            std::nullopt,
            std::nullopt,
            {{1, QStringLiteral("mon\\x1b]0;owned\\x07th = 5"), Unknown(QStringLiteral("mon\\x1b]0;owned\\x07th"))},
             {2, QStringLiteral("month = 5\\x7f\\x00"), NeedMoney},
             {3, QStringLiteral("month = \\x1b[2J\\x1b[H\\x9b1\\u202e"), NeedMoney},
             {4, QStringLiteral("connection = 1:00:00\\u2066"), NeedTime}}},
        ParseCase{
            "LongLineCutAfterAWholeEscape",
            QByteArray(57, 'a') + "\x1b" + "bbb = 1\n" + QByteArray(70, 'c') + "\n",
            std::nullopt,
            std::nullopt,
            {{1, QString(57, QLatin1Char('a')) + QChar(0x2026), Unknown(QString(57, QLatin1Char('a')) + QChar(0x2026))},
             {2, QString(59, QLatin1Char('c')) + QChar(0x2026),
              QStringLiteral("нет знака «=»; нужна строка вида «month = 500» или «connection = 1:00:00»")}}},
        ParseCase{"CutAtTheLimit",
                  QByteArray("month = 7\n") + QByteArray(4090, '#') + "\nconnection = 1:00:00\n",
                  7.0,
                  std::nullopt,
                  {{0, QString(), QStringLiteral("файл длиннее 4096 байт: всё, что дальше, не прочитано")}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The lines of a plan that counts traffic, beside the money and the time.
struct PlanCase {
    const char* name;
    QByteArray text;
    std::optional<std::uint64_t> traffic;
    // Not optional, since a file without the line still has a period: it starts on day 1, which
    // makes it the calendar month.
    int periodStart;
    // Start and end in seconds from midnight, in the order of the file. A window across midnight
    // keeps its start greater than its end, so 23:30-6:00 is {84600, 21600}.
    std::vector<TFreeWindow> free;
    std::optional<double> mbPrice;
    std::optional<std::uint64_t> unit;
    std::vector<TSkippedLine> skipped;
};

class ParsePlanTest : public ::testing::TestWithParam<PlanCase> {};

// Binary units: 20 GB is 20 * 2^30 bytes. The type must be 64 bits wide, as the tables go up to
// 2^63 and beyond.
constexpr std::uint64_t KB = 1024, MB = 1024 * KB, GB = 1024 * MB;
const QString NeedVolume = QStringLiteral("нужен объём в KB, MB или GB, например 20 GB");
// Differs from the reason for traffic in its example alone, but a zero unit also has a text of its
// own, since a unit is not a limit.
const QString NeedUnit = QStringLiteral("нужен объём в KB, MB или GB, например 100 KB");
// Every month has a day 28, so any day that is accepted exists in each month and a period can
// start on it. A leading zero, as in 015, is refused too.
const QString NeedDay = QStringLiteral("нужен день месяца от 1 до 28, например 15");
// One reason for every malformed list: a trailing comma, 24:00, hours without minutes, a dash that
// is not a hyphen, or nothing after the "=". A window whose ends are equal is well formed and gets
// a different reason.
const QString NeedHours = QStringLiteral("нужны часы вида 01:00-07:00, несколько через запятую");
// A price may be zero, unlike a limit, but it has at most two decimals: 0,125 is refused.
const QString NeedPrice = QStringLiteral("нужна цена мегабайта в единицах, например 0,5");

// Seconds from midnight, the scale in which the windows are compared: At(7, 0) is 25200.
constexpr int At(int hour, int minute) {
    return hour * 3600 + minute * 60;
}

// Month and connection are left out of the comparison, although some texts set them;
// ParseLimitsTest covers those two.
TEST_P(ParsePlanTest, PlanLinesAndSkippedLines) {
    const PlanCase& c = GetParam();
    const TLimits limits = ParseLimits(c.text);
    EXPECT_EQ(limits.TrafficBytes, c.traffic);
    EXPECT_EQ(limits.PeriodStart, c.periodStart);
    EXPECT_EQ(limits.FreeTraffic, c.free);
    EXPECT_EQ(limits.MbPrice, c.mbPrice);
    EXPECT_EQ(limits.TrafficUnitBytes, c.unit);
    ExpectSkipped(limits.Skipped, c.skipped);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParsePlanTest,
    ::testing::Values(
        PlanCase{"EveryLine",
                 "month = 500\ntraffic = 20 GB\nperiod_start = 15\nfree_traffic = 01:00-07:00\nmb_price = 0,5\n"
                 "traffic_unit = 100 KB\n",
                 20 * GB,
                 15,
                 {{At(1, 0), At(7, 0)}},
                 0.5,
                 100 * KB,
                 {}},
        PlanCase{"NoneOfThemTheCalendarMonth",
                 "month = 500\nconnection = 1:00:00\n",
                 std::nullopt,
                 1,
                 {},
                 std::nullopt,
                 std::nullopt,
                 {}},
        PlanCase{"RussianUnitsAnyCaseNoBlankAndAFullStop",
                 "traffic=1,5 ГБ\ntraffic_unit = 0.5мб\nmb_price = 2.25 # за МБ\n",
                 GB + GB / 2,
                 1,
                 {},
                 2.25,
                 MB / 2,
                 {}},
        PlanCase{"SeveralWindowsOneAcrossMidnight",
                 "free_traffic = 23:30-6:00 ,13:00 - 14:00,0:00-0:01\n",
                 std::nullopt,
                 1,
                 {{At(23, 30), At(6, 0)}, {At(13, 0), At(14, 0)}, {0, At(0, 1)}},
                 std::nullopt,
                 std::nullopt,
                 {}},
        PlanCase{"ThePeriodsEdgesAndAFreePrice",
                 "period_start = 28\nmb_price = 0\n",
                 std::nullopt,
                 28,
                 {},
                 0.0,
                 std::nullopt,
                 {}},
        // Hundredths of a kilobyte come to a whole byte, the nearest: 0,03 KB is 30.72 bytes.
        PlanCase{"ToTheNearestByte", "traffic = 0,03 KB\ntraffic_unit = 0,02 kb\n", 31, 1, {}, std::nullopt, 20, {}},
        PlanCase{
            "BadLinesSkippedTheOthersKept",
            "traffic = 20\ntraffic = 1 TB\ntraffic = 0 GB\ntraffic = 1,005 GB\ntraffic = -1 GB\n"
            "traffic = 2 MB\ntraffic = 3 MB\n"
            "period_start = 29\nperiod_start = 0\nperiod_start = 015\nperiod_start = 10\nperiod_start = 11\n"
            "free_traffic = 01:00-07:00,\nfree_traffic = 24:00-07:00\nfree_traffic = 1-7\n"
            "free_traffic = 01:00–07:00\nfree_traffic = 02:00-03:00, 07:00-07:00\nfree_traffic =\n"
            "free_traffic = 02:00-03:00\nfree_traffic = 04:00-05:00\n"
            "mb_price = -1\nmb_price = 0,125\nmb_price = 1\nmb_price = 2\n"
            "traffic_unit = 0 KB\ntraffic_unit = 100\ntraffic_unit = 1 KB\ntraffic_unit = 2 KB\n",
            2 * MB,
            10,
            {{At(2, 0), At(3, 0)}},
            1.0,
            KB,
            {{1, QStringLiteral("traffic = 20"), NeedVolume},
             {2, QStringLiteral("traffic = 1 TB"), NeedVolume},
             {3, QStringLiteral("traffic = 0 GB"), Positive},
             {4, QStringLiteral("traffic = 1,005 GB"), NeedVolume},
             {5, QStringLiteral("traffic = -1 GB"), NeedVolume},
             {7, QStringLiteral("traffic = 3 MB"), QStringLiteral("предел traffic уже задан в строке 6")},
             {8, QStringLiteral("period_start = 29"), NeedDay},
             {9, QStringLiteral("period_start = 0"), NeedDay},
             {10, QStringLiteral("period_start = 015"), NeedDay},
             {12, QStringLiteral("period_start = 11"), QStringLiteral("значение period_start уже задано в строке 11")},
             {13, QStringLiteral("free_traffic = 01:00-07:00,"), NeedHours},
             {14, QStringLiteral("free_traffic = 24:00-07:00"), NeedHours},
             {15, QStringLiteral("free_traffic = 1-7"), NeedHours},
             {16, QStringLiteral("free_traffic = 01:00–07:00"), NeedHours},
             {17, QStringLiteral("free_traffic = 02:00-03:00, 07:00-07:00"),
              QStringLiteral("в часах «07:00-07:00» начало совпадает с концом")},
             {18, QStringLiteral("free_traffic ="), NeedHours},
             {20, QStringLiteral("free_traffic = 04:00-05:00"),
              QStringLiteral("значение free_traffic уже задано в строке 19")},
             {21, QStringLiteral("mb_price = -1"), NeedPrice},
             {22, QStringLiteral("mb_price = 0,125"), NeedPrice},
             {24, QStringLiteral("mb_price = 2"), QStringLiteral("значение mb_price уже задано в строке 23")},
             {25, QStringLiteral("traffic_unit = 0 KB"), QStringLiteral("единица должна быть больше нуля")},
             {26, QStringLiteral("traffic_unit = 100"), NeedUnit},
             {28, QStringLiteral("traffic_unit = 2 KB"),
              QStringLiteral("значение traffic_unit уже задано в строке 27")}}},
        // The largest amount is 2^63 bytes less one: 2^33 GB is none, and its text is cut as any other.
        PlanCase{"TooMuchAndAHostileWindow",
                 QByteArray("traffic = 8589934592 GB\ntraffic = 8589934591 GB\nfree_traffic = 01:00-\x1b[2J\n"),
                 (8589934592 - 1) * GB,
                 1,
                 {},
                 std::nullopt,
                 std::nullopt,
                 {{1, QStringLiteral("traffic = 8589934592 GB"), NeedVolume},
                  {3, QStringLiteral("free_traffic = 01:00-\\x1b[2J"), NeedHours}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanLinesTest, ABadPlanLineIsToldAsEveryOtherBadLine) {
    const TLimits limits = ParseLimits("traffic = 2 MB\nperiod_start = 31\n");
    ASSERT_EQ(limits.Skipped.size(), 1u);
    // The number, the quoted line and the reason are joined into one sentence, the same form that
    // the report and the notices are expected to show.
    EXPECT_EQ(SkippedLineText(QStringLiteral("/d/limits.conf"), limits.Skipped[0]),
              QStringLiteral("Файл «/d/limits.conf», строка 2 («period_start = 31»): нужен день месяца от 1 до 28, "
                             "например 15; строка пропущена."));
    // Any() asks whether there is something to reach. A quota counts even when its period line was
    // bad; a price and free hours alone leave nothing to announce.
    EXPECT_TRUE(limits.Any()) << "a quota is a limit";
    EXPECT_FALSE(ParseLimits("mb_price = 1\nfree_traffic = 01:00-02:00\n").Any()) << "a price is no limit";
}

// The line of an unknown key names every key the file knows, and each of those it names is one: written
// with a sound value, it is taken, not skipped.
TEST(PlanLinesTest, AnUnknownKeyIsToldWithEveryKeyTheFileKnows) {
    // The order is that of the reason's text, because the two lists are compared as sequences at
    // the end. A new key needs its line here at the same place as in the message.
    const QByteArray known[] = {"month = 500",          "connection = 1:00:00",       "traffic = 20 GB",
                                "period_start = 15",    "free_traffic = 01:00-07:00", "mb_price = 0,5",
                                "traffic_unit = 100 KB"};
    // Misspelled on purpose, one letter short of a real key.
    const TLimits unknown = ParseLimits("trafic = 20 GB\n");
    ASSERT_EQ(unknown.Skipped.size(), 1u);
    const QString reason = unknown.Skipped[0].Reason;
    EXPECT_EQ(reason.toStdString(), Unknown(QStringLiteral("trafic")).toStdString());
    QStringList named;
    // Picks each name that is followed by a blank and an opening bracket, the way the message
    // explains a key. The unknown key itself stands in quotation marks with no bracket after it,
    // so it is not captured.
    static const QRegularExpression key(QStringLiteral("([a-z_]+) \\("));
    for (const QRegularExpressionMatch& m : key.globalMatch(reason))
        named << m.captured(1);
    QStringList keys;
    for (const QByteArray& line : known) {
        // The key is what comes before the first blank, so each line in the list above must have
        // one before its "=".
        keys << QString::fromUtf8(line.left(line.indexOf(' ')));
        // Each line is parsed by itself, so a failure belongs to that key and not to its
        // neighbours.
        EXPECT_TRUE(ParseLimits(line + "\n").Skipped.empty()) << line.constData();
    }
    EXPECT_EQ(named, keys);
}

class LimitsFileTest : public CliFixture {
protected:
    // Writes under the name that ReadLimits and the watch look for, replacing what an earlier step
    // of the same test wrote.
    void WriteLimits(const QByteArray& text) const { Put(LimitsFileName, text); }
};

TEST_F(LimitsFileTest, NoFileNoLimits) {
    const TLimits limits = ReadLimits();
    EXPECT_FALSE(limits.Exists);
    EXPECT_FALSE(limits.Any());
    // An empty text keeps the section out of the report altogether. A file that exists but sets no
    // limit gets a section saying so instead.
    EXPECT_EQ(LimitsReportText(limits, LimitsFilePath(), 100, std::nullopt), QString());
}

// Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody does
// here. A reader that simply opened whatever bears the name would stop the program.
TEST_F(LimitsFileTest, OnlyARegularFileIsReadAndAFifoIsNeverWaitedOn) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(PathOf(LimitsFileName)).constData(), 0600), 0);
    // The launch policy is explicit because a deferred task would not start until get(), and
    // wait_for would then report "deferred" instead of telling whether the read came back.
    auto read = std::async(std::launch::async, [] { return ReadLimits(); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "waited on the FIFO";
    const TLimits fifo = read.get();
    // Something bears the name, so the file counts as existing, but it yields no limits. Problem
    // carries the explanation, which tells this apart from having no file.
    EXPECT_TRUE(fifo.Exists);
    EXPECT_FALSE(fifo.Any());
    EXPECT_TRUE(fifo.Problem.contains(QStringLiteral("это именованный канал, а не файл")))
        << fifo.Problem.toStdString();
    // The name has to be free again before the folder can take it.
    QFile::remove(PathOf(LimitsFileName));

    ASSERT_TRUE(QDir(Dir.path()).mkdir(LimitsFileName));
    const TLimits folder = ReadLimits();
    EXPECT_TRUE(folder.Problem.contains(QStringLiteral("это папка, а не файл")));
    // The message must also say what follows from the problem: without that last sentence the user
    // could think that earlier limits still hold.
    EXPECT_TRUE(folder.Problem.endsWith(QStringLiteral("Пределы не действуют.")));
}

TEST_F(LimitsFileTest, ReportShowsTheLimitsAndHowFarTheMonthIsFromThem) {
    // The second record is 40 days old and lies in November, so December's sum must leave it out.
    // It is what the report for 11.2026 finds further down.
    WriteJournal({Rec(Today - 2, 9, 0, 0, 3600, 300.25), Rec(Today - 40, 9, 0, 0, 60, 999)});
    // The running connection: 20 minutes, 100 units so far.
    Put(CheckpointFileName, Bytes({Rec(Today, 10, 0, 0, 1200, 100)}));
    WriteLimits("month = 500\nconnection = 1:00:00\nfoo = 1\n");
    // December has 300,25 from the journal and 100 from the checkpoint, 400,25 in all: 80 % of
    // 500, with 99,75 left. The running 20 minutes leave 40 of the hour.
    const TRun run = Run({"--report"});
    EXPECT_EQ(run.Status, 0);
    // Takes everything from the last such heading to the end of the output, without the two line
    // breaks before it. Comparing the whole tail also proves that nothing is printed after the
    // limits.
    const std::string tail = run.Out.substr(run.Out.rfind("\n\nПределы") + 2);
    EXPECT_EQ(tail, (QStringLiteral("Пределы из файла «%1»:\n"
                                    "  Расходы за месяц: предел 500 единиц, израсходовано 400,25 единиц (80 %), до "
                                    "предела 99,75 единиц.\n"
                                    "  Время одного подключения: предел 1:00:00; идущее подключение длится 0:20:00, "
                                    "до предела 0:40:00.\n"
                                    "  Файл «%1», строка 3 («foo = 1»): ")
                         .arg(PathOf(LimitsFileName)) +
                     Unknown(QStringLiteral("foo")) + QStringLiteral("; строка пропущена.\n"))
                        .toStdString());

    // Past the limits, in another month without a running connection.
    WriteLimits("month = 10\nconnection = 0:10:00\n");
    // The checkpoint is still on disk but belongs to December, so the time limit is shown without
    // a running connection. November's 999 against 10 is 9990 %: the share is not capped at 100,
    // and the excess is 989.
    const TRun past = Run({"--report", "11.2026"});
    EXPECT_NE(past.Out.find("  Расходы за месяц: предел 10 единиц, израсходовано 999 единиц (9990 %), предел "
                            "достигнут, сверх него 989 единиц.\n"
                            "  Время одного подключения: предел 0:10:00.\n"),
              std::string::npos)
        << past.Out;
}

TEST_F(LimitsFileTest, ReportWithoutLimitsFileIsAsBefore) {
    WriteJournal({Rec(Today, 9, 0, 0, 60, 1)});
    EXPECT_EQ(Run({"--report"}).Out.find("Пределы"), std::string::npos);
    WriteLimits("# nothing yet\n");
    // A file of comments alone still gets its heading, so the user can see that it was found and
    // where it is.
    EXPECT_NE(Run({"--report"})
                  .Out.find("\n\nПределы из файла «" + PathOf(LimitsFileName).toStdString() +
                            "»:\n  в файле нет ни одного предела.\n"),
              std::string::npos);
}

TEST(LimitStateTest, EncodesExactlyAndReadsBack) {
    TLimitState s;
    // The key is the year times 100 plus the month, so keys sort by date. The value is the limit
    // that was in force and the highest threshold told of it.
    s.Months[202612] = {499.5, 80};
    s.Months[202701] = {500, 100};
    s.RecordDate = EncodeDate(2026, 12, 15);
    // Half past two and half a second has no exact binary fraction of a day, so the comparison
    // below passes only if enough digits are written to give back the same double.
    s.RecordStart = EncodeTime(14, 30, 0, 500);
    s.BaseSeconds = 86399;
    s.AnnouncedSeconds = 3600;
    EXPECT_EQ(TLimitState::Decode(s.Encode()), s);
    EXPECT_EQ(TLimitState::Decode(TLimitState{}.Encode()), TLimitState{});
    // Damaged lines count as nothing announced; the others are kept.
    TLimitState month;
    month.Months[202612] = {10, 100};
    // The bad number, the unknown word and the month 0 are each dropped without affecting the
    // sound first line. Losing a line can at worst repeat a notice, whereas refusing the file
    // would forget everything.
    EXPECT_EQ(TLimitState::Decode("month 202612 10 100\nconnection x 1 2 3\ngarbage\nmonth 0 1 80\n"), month);
}

TEST(LimitStateTest, AFileOfTheEarlierFormReadsAsItsOneMonthAndTheLatestMonthsAreKept) {
    // Written by the version that kept the latest month alone.
    const QByteArray earlier = "# Dialmera: о каких порогах пределов уже сказано. Файл пишет программа.\n"
                               "month 202612 500 100\nconnection 46371 0.60416666666666663 0 3600\n";
    // The number 0.60416666666666663 has 17 significant digits, enough to restore any double. That
    // is why encoding can give back the same bytes below.
    const TLimitState read = TLimitState::Decode(earlier);
    ASSERT_EQ(read.Months.size(), 1u);
    EXPECT_EQ(read.Months.at(202612), (TMonthAnnounced{500, 100}));
    EXPECT_EQ(read.AnnouncedSeconds, 3600);
    EXPECT_EQ(read.Encode(), earlier) << "the same file again";

    TLimitState many;
    for (int m = 1; m <= 12; ++m)
        many.Months[202600 + m] = {10, 80};
    many.Months[202701] = {10, 100};
    // Thirteen months go in and the oldest, 202601, is gone after the round trip.
    const TLimitState kept = TLimitState::Decode(many.Encode());
    EXPECT_EQ(kept.Months.size(), TLimitState::MonthsKept);
    EXPECT_FALSE(kept.Months.contains(202601));
    EXPECT_TRUE(kept.Months.contains(202701));
    // A month told while later ones fill the file (a clock set far ahead, then back) stays.
    many.Months[202401] = {10, 80};
    // The month given is kept even though it is the oldest, and another makes room for it.
    // Trimming by age alone would forget at once what had just been told.
    many.KeepLatestMonths(202401);
    EXPECT_TRUE(many.Months.contains(202401));
    EXPECT_EQ(many.Months.size(), TLimitState::MonthsKept);
}

// The watch fed by hand, as the monitor feeds it: one call a tick with the running record.
class LimitWatchTest : public LimitsFileTest {
protected:
    // Money and time are set separately, so a test can move one against the other. These tests
    // have no journal, so the cost passed in is all the month's money.
    void Tick(double cost, int seconds) {
        Record.Duration = seconds * OneSecond;
        Watch.Tick(Record, cost, 1, [this](const TLimitNotice& n) { Shown.push_back(n); });
    }
    // Ticks until the next look at the file, with the money and time standing still.
    void TickAMinute(double cost, int seconds) {
        // Since the watch looks at the file once in this many ticks, a change written before the
        // call has been seen when it returns. With the values unchanged meanwhile, a new notice
        // can only come from the new file.
        for (int i = 0; i < TLimitWatch::LookEveryTicks; ++i)
            Tick(cost, seconds);
    }

    TLimitWatch Watch;
    // Just the duration changes from tick to tick. The date and the start stay the same, so the
    // watch sees a single connection throughout.
    TConnectionRec Record{Today, EncodeTime(10, 0, 0), EncodeTime(10, 0, 0), 0, 0};
    // Notices pile up over a whole test and are never cleared, so the sizes checked are running
    // totals.
    std::vector<TLimitNotice> Shown;
};

TEST_F(LimitWatchTest, AChangedFileCountsFromTheNextLookAndANewLimitHasNewThresholds) {
    WriteLimits("month = 100\n");
    // The first tick reads the file, so the limit of 100 is known before any money is counted.
    Tick(0, 0);
    Tick(80, 80);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Title, QStringLiteral("Расходы за месяц: 80 % предела"));

    // Raised to 200: 80 % of it is 160. Until the next look the old limit holds: 100 is announced.
    WriteLimits("month = 200\n");
    Tick(100, 100);
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_EQ(Shown[1].Text, QStringLiteral("В месяце 12.2026 израсходовано 100 единиц при пределе 100 единиц."));
    // Now the limit of 200 is in force and 100 is half of it: nothing is due until 160.
    TickAMinute(100, 100);
    EXPECT_EQ(Shown.size(), 2u);
    Tick(160, 160);
    ASSERT_EQ(Shown.size(), 3u);
    EXPECT_EQ(Shown[2].Text, QStringLiteral("В месяце 12.2026 израсходовано 160 единиц — 80 % предела в 200 единиц. "
                                            "До предела осталось 40 единиц."));

    // Lowered below the money: the highest threshold passed, once, at the next look; 80 % is not told.
    WriteLimits("month = 150\nconnection = 0:01:00\n");
    // The look finds 170 against 150, past both thresholds, and only the higher is told. The new
    // time limit of one minute is passed as well, at 170 seconds, and its notice comes before the
    // money's.
    TickAMinute(170, 170);
    ASSERT_EQ(Shown.size(), 5u);
    EXPECT_EQ(Shown[3].Text, QStringLiteral("Подключение длится 0:02:50 при пределе 0:01:00 на одно подключение."));
    EXPECT_EQ(Shown[4].Text, QStringLiteral("В месяце 12.2026 израсходовано 170 единиц при пределе 150 единиц."));
    TickAMinute(180, 180);
    EXPECT_EQ(Shown.size(), 5u);

    // Removed: nothing more, however far the money goes.
    QFile::remove(PathOf(LimitsFileName));
    TickAMinute(180, 180);
    WriteLimits("month = 150\nconnection = 0:01:00\n");
    // Taking the file away does not clear what was announced: when the same limits return, their
    // thresholds still count as told, even at 500.
    TickAMinute(500, 500);
    EXPECT_EQ(Shown.size(), 5u) << "the same thresholds of the same limits again";
}

TEST_F(LimitWatchTest, SkippedLinesAreToldOnceEachAndTheOtherLimitStillHolds) {
    WriteLimits("month = 5e2\nconnection = 0:00:10\n");
    // Bad lines are told at the first tick, with no money or time counted yet.
    Tick(0, 0);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Title, QStringLiteral("Ошибка в файле пределов"));
    EXPECT_EQ(Shown[0].Text, QStringLiteral("Файл «%1», строка 1 («month = 5e2»): %2; строка пропущена.")
                                 .arg(PathOf(LimitsFileName), NeedMoney));
    // Read again after a change: the same line is not told again, a new one is.
    WriteLimits("month = 5e2\nconnection = 0:00:10\nfoo\n");
    TickAMinute(1, 1);
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_TRUE(Shown[1].Text.startsWith(QStringLiteral("Файл «%1», строка 3 («foo»)").arg(PathOf(LimitsFileName))))
        << Shown[1].Text.toStdString();
    EXPECT_FALSE(Shown[1].Text.contains(QStringLiteral("строка 1")));
    // The connection limit in the same file works in spite of the two bad lines.
    Tick(10, 10);
    ASSERT_EQ(Shown.size(), 3u);
    EXPECT_EQ(Shown[2].Title, QStringLiteral("Время подключения достигло предела"));
}

TEST_F(LimitWatchTest, AnnouncementsAreKeptInTheStateFileForTheNextRun) {
    WriteLimits("month = 10\n");
    Tick(8, 8);
    ASSERT_EQ(Shown.size(), 1u);
    // The state is on disk as soon as the tick that shows the notice returns, so a program killed
    // right after it does not repeat the notice.
    EXPECT_EQ(TLimitState::Decode(Get(LimitStateFileName)).Months,
              (std::map<int, TMonthAnnounced>{{202612, {10, 80}}}));

    // Stands for the program after a restart: it shares nothing with the first watch but the files
    // in the folder.
    TLimitWatch next;
    // 9 of 10 is past 80 %, which the saved state marks as told, so the new watch stays silent
    // until 100 %.
    next.Tick(Record, 9, 1, [this](const TLimitNotice& n) { Shown.push_back(n); });
    EXPECT_EQ(Shown.size(), 1u);
    next.Tick(Record, 10, 1, [this](const TLimitNotice& n) { Shown.push_back(n); });
    EXPECT_EQ(Shown.size(), 2u);
    // The higher level replaces the 80 in the month's entry; there is one entry a month, not one a
    // threshold.
    EXPECT_EQ(TLimitState::Decode(Get(LimitStateFileName)).Months.at(202612).Level, 100);
}

// The traffic limit of a plan's period, step by step: what the period has counted at each tick, and the notice
// it brings, if any.
struct TrafficStep {
    std::uint64_t limit;
    TDateTime date; // a day of the period, which starts on the 15th
    // The period's total so far, not what was added since the step before.
    std::uint64_t bytes;
    const char* title; // none: no notice
    const char* text;
};

struct TrafficCase {
    const char* name;
    std::vector<TrafficStep> steps;
};

class TrafficNoticeTest : public ::testing::TestWithParam<TrafficCase> {};

TEST_P(TrafficNoticeTest, ThresholdsOnceAPeriodWithTheRealShare) {
    // One state serves all the steps, so each expectation includes the effect of the earlier ones.
    TLimitState state;
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const TrafficStep& step = GetParam().steps[i];
        // The call does two things: it returns the notice that is due and marks its threshold in
        // the state. Calling it again with the same amounts therefore gives nothing.
        const std::optional<TLimitNotice> notice =
            TLimitWatch::TrafficNotice(state, step.limit, PlanPeriodOf(step.date, 15), step.bytes);
        if (!step.title) {
            // The message reads an optional that should be empty. That is sound because the
            // streamed part is evaluated only when the check fails, which is when there is a
            // notice.
            EXPECT_FALSE(notice) << i << ": " << notice->Text.toStdString();
            continue;
        }
        ASSERT_TRUE(notice) << i;
        EXPECT_EQ(notice->Title.toStdString(), step.title) << i;
        EXPECT_EQ(notice->Text.toStdString(), step.text) << i;
        // Reached must agree with the title: it is set for the full limit and not for the warning
        // at 80 %.
        EXPECT_EQ(notice->Reached, notice->Title.endsWith(QStringLiteral("достиг предела"))) << i;
    }
    EXPECT_EQ(TLimitState::Decode(state.Encode()), state) << "what was told is kept as it is";
}

constexpr std::uint64_t TwoMb = 2 * MB;
// 14 January is the last day of the period that starts on 15 December, so both dates share one set
// of thresholds although the calendar month differs.
const TDateTime InDecember = EncodeDate(2026, 12, 20), InJanuary = EncodeDate(2027, 1, 14);
const TDateTime NextPeriod = EncodeDate(2027, 1, 15);

// The share is rounded to the nearest, 85.8 to 86 and 104.9 to 105, but a byte short of the limit
// gives 99 and not 100. With 3 MB and 300 KB used, a limit of 4 MB is at 3372/4096, or 82 %, and
// one of 1 MB is at 329 %. In the last case a count near 2^64 times 100 would not fit in 64 bits,
// yet the share must come out as 200.
INSTANTIATE_TEST_SUITE_P(
    Steps, TrafficNoticeTest,
    ::testing::Values(
        // 1,800,000 bytes of 2 MB are 85.8 %, 2,200,000 are 104.9 %.
        TrafficCase{"EightySixThenAHundredAndFive",
                    {{TwoMb, InDecember, 1'000'000, nullptr, nullptr},
                     {TwoMb, InDecember, 1'800'000, "Трафик за период: 86 % предела",
                      "В периоде 15.12.2026–14.01.2027 израсходовано 1,7 МБ трафика — 86 % предела в 2,0 МБ. До "
                      "предела осталось 290,2 КБ."},
                     {TwoMb, InJanuary, 1'900'000, nullptr, nullptr},
                     {TwoMb, InJanuary, 2'200'000, "Трафик за период достиг предела",
                      "В периоде 15.12.2026–14.01.2027 израсходовано 2,1 МБ трафика — 105 % предела в 2,0 МБ."},
                     {TwoMb, InJanuary, 9'000'000, nullptr, nullptr}}},
        // 80 % of 2 MB is 1,677,721.6 bytes; a byte short of the limit is not 100 %.
        TrafficCase{"TheThresholdsToTheByte",
                    {{TwoMb, InDecember, 1'677'721, nullptr, nullptr},
                     {TwoMb, InDecember, 1'677'722, "Трафик за период: 80 % предела",
                      "В периоде 15.12.2026–14.01.2027 израсходовано 1,6 МБ трафика — 80 % предела в 2,0 МБ. До "
                      "предела осталось 409,6 КБ."},
                     {TwoMb, InDecember, TwoMb - 1, nullptr, nullptr},
                     {TwoMb, InDecember, TwoMb, "Трафик за период достиг предела",
                      "В периоде 15.12.2026–14.01.2027 израсходовано 2,0 МБ трафика — 100 % предела в 2,0 МБ."}}},
        TrafficCase{"NeverAHundredBeforeTheLimit",
                    {{TwoMb, InDecember, TwoMb - 1, "Трафик за период: 99 % предела",
                      "В периоде 15.12.2026–14.01.2027 израсходовано 2,0 МБ трафика — 99 % предела в 2,0 МБ. До "
                      "предела осталось 1 Б."}}},
        // A late tick past both thresholds tells the highest, as the money's notices do.
        TrafficCase{"BothAtOnceTheHighest",
                    {{20 * GB, InDecember, 31 * GB, "Трафик за период достиг предела",
                      "В периоде 15.12.2026–14.01.2027 израсходовано 31,0 ГБ трафика — 155 % предела в 20,0 ГБ."},
                     {20 * GB, InDecember, 32 * GB, nullptr, nullptr}}},
        TrafficCase{"TheNextPeriodAnew",
                    {{TwoMb, InJanuary, TwoMb, "Трафик за период достиг предела",
                      "В периоде 15.12.2026–14.01.2027 израсходовано 2,0 МБ трафика — 100 % предела в 2,0 МБ."},
                     {TwoMb, NextPeriod, 1'000, nullptr, nullptr},
                     {TwoMb, NextPeriod, 1'800'000, "Трафик за период: 86 % предела",
                      "В периоде 15.01.2027–14.02.2027 израсходовано 1,7 МБ трафика — 86 % предела в 2,0 МБ. До "
                      "предела осталось 290,2 КБ."},
                     // A clock set back: the period told of is not told again.
                     {TwoMb, InJanuary, 3 * MB, nullptr, nullptr}}},
        // A new limit has its own thresholds; one already passed is told at once.
        TrafficCase{"ANewLimitNewThresholds",
                    {{TwoMb, InDecember, TwoMb, "Трафик за период достиг предела",
                      "В периоде 15.12.2026–14.01.2027 израсходовано 2,0 МБ трафика — 100 % предела в 2,0 МБ."},
                     {4 * MB, InDecember, 3 * MB, nullptr, nullptr},
                     {4 * MB, InDecember, 3 * MB + 300 * KB, "Трафик за период: 82 % предела",
                      "В периоде 15.12.2026–14.01.2027 израсходовано 3,3 МБ трафика — 82 % предела в 4,0 МБ. До "
                      "предела осталось 724,0 КБ."},
                     {MB, InDecember, 3 * MB + 300 * KB, "Трафик за период достиг предела",
                      "В периоде 15.12.2026–14.01.2027 израсходовано 3,3 МБ трафика — 329 % предела в 1,0 МБ."}}},
        // The largest limit the file takes and a count past it: no overflow in the share.
        TrafficCase{"TheLargestAmounts",
                    {{(8589934592 - 1) * GB, InDecember, std::numeric_limits<std::uint64_t>::max(),
                      "Трафик за период достиг предела",
                      "В периоде 15.12.2026–14.01.2027 израсходовано 17179869184,0 ГБ трафика — 200 % предела в "
                      "8589934591,0 ГБ."}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrafficNoticeTest, ThePeriodsAreKeptAsTheMonthsAre) {
    TLimitState state;
    // Twelve periods, from 15 January to 15 December 2027, each with its limit just reached. Every
    // call must bring a notice, as no period has been told before.
    for (int m = 1; m <= 12; ++m)
        ASSERT_TRUE(TLimitWatch::TrafficNotice(state, MB, PlanPeriodOf(EncodeDate(2027, m, 20), 15), MB));
    ASSERT_TRUE(TLimitWatch::TrafficNotice(state, MB, PlanPeriodOf(EncodeDate(2028, 1, 20), 15), MB));
    EXPECT_EQ(state.Periods.size(), TLimitState::MonthsKept);
    // Keys are the period's first day written as year, month and day. The thirteenth period pushed
    // out the earliest.
    EXPECT_FALSE(state.Periods.contains(20270115));
    EXPECT_EQ(state.Periods.at(20280115), (TPeriodAnnounced{MB, 100}));
    // Told while later ones fill the state (a clock set far ahead, then back): kept.
    ASSERT_TRUE(TLimitWatch::TrafficNotice(state, MB, PlanPeriodOf(EncodeDate(2026, 1, 20), 15), MB));
    // Older than all the others, but kept because it has just been told; one of the later periods
    // gave way, as the size shows.
    EXPECT_TRUE(state.Periods.contains(20260115));
    EXPECT_EQ(state.Periods.size(), TLimitState::MonthsKept);
    const TLimitState read = TLimitState::Decode(state.Encode());
    EXPECT_EQ(read, state);
    // A limit that is no number and a date of 0 are dropped, and the damaged second line does not
    // disturb the good entry for the same period.
    EXPECT_EQ(TLimitState::Decode("traffic 20261215 2097152 80\ntraffic 20261215 x 80\ntraffic 0 1 80\n").Periods,
              (std::map<int, TPeriodAnnounced>{{20261215, {2097152, 80}}}));
}

TEST_F(LimitWatchTest, TheTrafficLimitIsToldOnceAPeriodAcrossARestart) {
    // With the period starting on the 16th, Today is the last day of a period, so the next day can
    // test the change to a new one.
    WriteLimits("traffic = 2 MB\nperiod_start = 16\n");
    // This tick takes in the file, so the traffic ticks that follow have a limit to compare with.
    // The second watch below gets one first for the same reason.
    Tick(0, 0);
    Watch.TrafficTick(Today, 1'000'000, [this](const TLimitNotice& n) { Shown.push_back(n); });
    EXPECT_TRUE(Shown.empty());
    // 1,000,000 bytes are 48 % of 2 MB. The file appears only when there is an announcement to
    // remember.
    EXPECT_FALSE(QFile::exists(PathOf(LimitStateFileName))) << "nothing told, nothing written";
    Watch.TrafficTick(Today, 1'800'000, [this](const TLimitNotice& n) { Shown.push_back(n); });
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Text, QStringLiteral("В периоде 16.11.2026–15.12.2026 израсходовано 1,7 МБ трафика — 86 % "
                                            "предела в 2,0 МБ. До предела осталось 290,2 КБ."));
    EXPECT_FALSE(Shown[0].Reached);
    // The stored level is the threshold, 80, not the 86 % shown. The limit is stored in bytes, so
    // a different quota can be recognised as new.
    EXPECT_EQ(Get(LimitStateFileName), "# Dialmera: о каких порогах пределов уже сказано. Файл пишет программа.\n"
                                       "traffic 20261116 2097152 80\n");

    TLimitWatch next;
    next.Tick(Record, 0, 1, [this](const TLimitNotice& n) { Shown.push_back(n); });
    next.TrafficTick(Today, 1'900'000, [this](const TLimitNotice& n) { Shown.push_back(n); });
    EXPECT_EQ(Shown.size(), 1u) << "told in the run before";
    next.TrafficTick(Today, 2'200'000, [this](const TLimitNotice& n) { Shown.push_back(n); });
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_EQ(Shown[1].Title, QStringLiteral("Трафик за период достиг предела"));
    EXPECT_TRUE(Shown[1].Reached);
    // The next day is another period.
    next.TrafficTick(Today + 1, 1'800'000, [this](const TLimitNotice& n) { Shown.push_back(n); });
    ASSERT_EQ(Shown.size(), 3u);
    EXPECT_TRUE(Shown[2].Text.startsWith(QStringLiteral("В периоде 16.12.2026–15.01.2027 ")));
}

TEST_F(LimitWatchTest, WithoutATrafficLineTheStateIsAsBefore) {
    WriteLimits("month = 10\nmb_price = 1\nfree_traffic = 01:00-07:00\nperiod_start = 15\n");
    Tick(8, 8);
    // Without a quota no amount of traffic is worth a notice; the price, the free hours and the
    // period's start do not make one.
    Watch.TrafficTick(Today, 100 * GB, [this](const TLimitNotice& n) { Shown.push_back(n); });
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Title, QStringLiteral("Расходы за месяц: 80 % предела"));
    // Compared as a whole, so that a stray traffic entry would show.
    EXPECT_EQ(Get(LimitStateFileName), "# Dialmera: о каких порогах пределов уже сказано. Файл пишет программа.\n"
                                       "month 202612 10 80\n");
}

} // namespace
