/*
 * Checks the command line's answers in detail: the full text of each refusal, the help and version
 * output, the month a report covers, and which arguments select the command line at all. Tests
 * built on CliFixture set up a journal or today's date, pass an argument list to Run and examine
 * the status and both output streams. The last test needs no fixture, as it calls
 * SelectsCommandLine directly. That choice is separate from parsing: a plain word such as "report"
 * does not select the command line, yet it is an error when handed to Run.
 */
#include "CliFixture.h"

#include <QRegularExpression>

using namespace dialmera;

namespace {

// The unnamed namespace keeps this type apart from the BadCase in cli_process_test.cpp, which has
// different fields; two global types of that name in one program would break the one-definition
// rule.
struct BadCase {
    const char* name;
    QStringList args;
    QString message; // the first line on standard error, after "dialmera: "
};

class BadArgumentsTest : public CliFixture, public ::testing::WithParamInterface<BadCase> {};

} // namespace

TEST_P(BadArgumentsTest, EndWithStatusTwoAMessageAndNoOutput) {
    // Gives the export and report commands something to print, so the empty output below shows
    // that the arguments were refused before any of it was written.
    WriteJournal({Rec(Today, 8, 0, 0, 60, 1)});
    const BadCase& c = GetParam();
    const TRun run = Run(c.args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    // The whole stream is compared, so nothing may come before the message or after the hint. A
    // case therefore gives its message without the prefix and the hint.
    EXPECT_EQ(QString::fromStdString(run.Err),
              QStringLiteral("dialmera: ") + c.message + QStringLiteral("\nСправка: dialmera --help\n"));
}

// The date cases cover both form and calendar: 29.02.2027 is well formed, but 2027 is not a leap
// year. The trailing newline cases matter because in many regular expression dialects "$" also
// matches before a final newline, and the Arabic-Indic digits because a Unicode-aware digit test
// accepts them. Where several rules are broken at once, the expected text fixes which one is
// reported: --chart with --report is refused for the pair, though a valid --output is there too.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadArgumentsTest,
    ::testing::Values(
        BadCase{"UnknownOption", {"--exports", "csv"}, "неизвестный параметр «--exports»"},
        BadCase{"ShortOption", {"-e"}, "неизвестный параметр «-e»"},
        BadCase{"EmptyArgument", {""}, "лишний аргумент «»"},
        BadCase{"PlainWord", {"report"}, "лишний аргумент «report»"},
        BadCase{"ExportWithoutFormat", {"--export"}, "у параметра --export нет значения"},
        BadCase{
            "UnknownFormat", {"--export", "xml"}, "неизвестный формат «xml» у параметра --export: нужен csv или json"},
        BadCase{
            "FormatInUpperCase", {"--export=CSV"}, "неизвестный формат «CSV» у параметра --export: нужен csv или json"},
        BadCase{"ExtraValue", {"--export", "csv", "json"}, "лишний аргумент «json»"},
        BadCase{"ExportTwice", {"--export", "csv", "--export", "json"}, "параметр --export указан дважды"},
        BadCase{"FromWithoutValue", {"--export", "csv", "--from"}, "у параметра --from нет значения"},
        BadCase{"FromWithoutExport", {"--from", "01.12.2026"}, "--from и --to бывают только вместе с --export"},
        BadCase{"ToWithReport", {"--report", "--to", "01.12.2026"}, "--from и --to бывают только вместе с --export"},
        BadCase{"ExportAndReport", {"--export", "csv", "--report"}, "--export и --report нельзя указывать вместе"},
        BadCase{
            "NothingToDo", {"--to=01.12.2026", "--from=01.12.2026"}, "--from и --to бывают только вместе с --export"},
        BadCase{"OneDigitDay",
                {"--export", "csv", "--from", "1.12.2026"},
                "неверная дата «1.12.2026» у параметра --from: нужна дата ДД.ММ.ГГГГ, например 05.03.2026"},
        BadCase{"NoSuchDay",
                {"--export", "csv", "--to", "29.02.2027"},
                "неверная дата «29.02.2027» у параметра --to: нужна дата ДД.ММ.ГГГГ, например 05.03.2026"},
        BadCase{"MonthThirteen",
                {"--export", "csv", "--to=01.13.2026"},
                "неверная дата «01.13.2026» у параметра --to: нужна дата ДД.ММ.ГГГГ, например 05.03.2026"},
        BadCase{"YearZero",
                {"--export", "csv", "--from", "01.01.0000"},
                "неверная дата «01.01.0000» у параметра --from: нужна дата ДД.ММ.ГГГГ, например 05.03.2026"},
        BadCase{"IsoDate",
                {"--export", "csv", "--from", "2026-12-01"},
                "неверная дата «2026-12-01» у параметра --from: нужна дата ДД.ММ.ГГГГ, например 05.03.2026"},
        BadCase{"TrailingText",
                {"--export", "csv", "--from", "01.12.2026x"},
                "неверная дата «01.12.2026x» у параметра --from: нужна дата ДД.ММ.ГГГГ, например 05.03.2026"},
        BadCase{"TrailingNewline",
                {"--export", "csv", "--from", "01.12.2026\n"},
                "неверная дата «01.12.2026\n» у параметра --from: нужна дата ДД.ММ.ГГГГ, например 05.03.2026"},
        BadCase{"ArabicIndicDigits",
                {"--export", "csv", "--to", "٠١.١٢.٢٠٢٦"},
                "неверная дата «٠١.١٢.٢٠٢٦» у параметра --to: нужна дата ДД.ММ.ГГГГ, например 05.03.2026"},
        BadCase{"MonthWithTrailingNewline",
                {"--report", "12.2026\n"},
                "неверный месяц «12.2026\n» у параметра --report: нужен месяц ММ.ГГГГ, например 03.2026"},
        BadCase{"FromAfterTo",
                {"--export", "csv", "--from", "02.12.2026", "--to", "01.12.2026"},
                "дата --from позже даты --to"},
        BadCase{"ReportMonthZero",
                {"--report", "00.2026"},
                "неверный месяц «00.2026» у параметра --report: нужен месяц ММ.ГГГГ, например 03.2026"},
        BadCase{"ReportWholeDate",
                {"--report=15.12.2026"},
                "неверный месяц «15.12.2026» у параметра --report: нужен месяц ММ.ГГГГ, например 03.2026"},
        BadCase{"ReportEmptyMonth",
                {"--report="},
                "неверный месяц «» у параметра --report: нужен месяц ММ.ГГГГ, например 03.2026"},
        BadCase{"ReportExtraValue", {"--report", "12.2026", "11.2026"}, "лишний аргумент «11.2026»"},
        BadCase{"HelpWithValue", {"--help=all"}, "у параметра --help не бывает значения"},
        BadCase{"ChartWithoutOutput",
                {"--chart", "12.2026"},
                "у --chart не указан файл рисунка: нужен --output ФАЙЛ.png или ФАЙЛ.svg"},
        BadCase{"OutputWithoutChart", {"--report", "--output", "a.png"}, "--output бывает только вместе с --chart"},
        BadCase{"ChartAsJpeg",
                {"--chart", "--output", "a.jpg"},
                "файл «a.jpg» у параметра --output: рисунок бывает только .png или .svg"},
        BadCase{"ChartWithoutEnding",
                {"--chart", "--output=png"},
                "файл «png» у параметра --output: рисунок бывает только .png или .svg"},
        BadCase{"OutputWithoutValue", {"--chart", "--output"}, "у параметра --output нет значения"},
        BadCase{
            "OutputTwice", {"--chart", "--output", "a.png", "--output", "b.svg"}, "параметр --output указан дважды"},
        BadCase{"ChartAndReport",
                {"--chart", "--report", "--output", "a.png"},
                "--chart нельзя указывать вместе с --export или --report"},
        BadCase{"PeriodAlone", {"--period"}, "--period бывает только вместе с --report или --chart"},
        BadCase{"PeriodWithExport",
                {"--export", "csv", "--period"},
                "--period бывает только вместе с --report или --chart"},
        BadCase{"PeriodAndAMonth",
                {"--report", "12.2026", "--period"},
                "месяц и --period нельзя указывать вместе: период тарифа задают днём, который в нём, например "
                "--period 20.12.2026"},
        BadCase{"PeriodByAMonth",
                {"--report", "--period", "12.2026"},
                "неверная дата «12.2026» у параметра --period: нужна дата ДД.ММ.ГГГГ, например 05.03.2026"},
        BadCase{"PeriodTwice", {"--report", "--period", "--period"}, "параметр --period указан дважды"},
        BadCase{"ChartMonthThirteen",
                {"--chart", "13.2026", "--output", "a.png"},
                "неверный месяц «13.2026» у параметра --chart: нужен месяц ММ.ГГГГ, например 03.2026"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliFixture, HelpAndVersionGoToStandardOutputWithStatusZero) {
    const TRun help = Run({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Err, "");
    const QString text = QString::fromStdString(help.Out);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Использование: dialmera [ПАРАМЕТР]...\n")));
    // The pattern wants each option at the start of an indented line, after an optional "-h, " or
    // "-V, ", and followed by a space. A mention in running text, or a longer option that begins
    // the same way, does not count.
    for (const char* option : {"--export", "--from", "--to", "--report", "--chart", "--period", "--help", "--version"})
        EXPECT_TRUE(text.contains(
            QRegularExpression(QStringLiteral("\n +(-[hV], )?") + QLatin1String(option) + QLatin1Char(' '))))
            << option;

    const TRun version = Run({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Err, "");
    // Both tell the folder whose data they read.
    const std::string folderLine = "Папка данных: " + Dir.path().toStdString() + "\n";
    // Compared whole, so the version output is exactly two lines; the help is checked by its
    // beginning and its end.
    EXPECT_EQ(version.Out, "dialmera (Dialmera) 2.0\n" + folderLine);
    EXPECT_TRUE(help.Out.ends_with("остаётся папкой данных.\n" + folderLine)) << help.Out;
    // Help wins over the command it is given with.
    EXPECT_EQ(Run({"--export", "csv", "--help"}).Out, help.Out);
}

TEST_F(CliFixture, ReportMonthByValueOrFromToday) {
    // The record lies in November, so finding its date in the output shows that the report read
    // the month asked for.
    WriteJournal({Rec(EncodeDate(2026, 11, 3), 8, 0, 0, 60, 1)});
    // A value may follow as the next argument or after an equals sign, and both forms must give
    // the same report.
    for (const QStringList& args : {QStringList{"--report", "11.2026"}, QStringList{"--report=11.2026"}}) {
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 0);
        EXPECT_TRUE(run.Out.starts_with("Dialmera: отчёт за месяц 11.2026\n")) << run.Out;
        EXPECT_NE(run.Out.find("03.11.2026"), std::string::npos);
    }
    // With no month given, the report takes the one that holds Today. The last day of November
    // must still give 11.2026, and the first of January must move the year as well and keep the
    // leading zero: 01.2027.
    Today = EncodeDate(2026, 11, 30);
    EXPECT_TRUE(Run({"--report"}).Out.starts_with("Dialmera: отчёт за месяц 11.2026\n"));
    Today = EncodeDate(2027, 1, 1);
    EXPECT_TRUE(Run({"--report"}).Out.starts_with("Dialmera: отчёт за месяц 01.2027\n"));
}

// Only an option of ours selects the command line; Qt's options (one dash or two), their values and
// plain words start the tray program. A future option of ours needs no change here.
TEST(CommandLineSelection, OnlyOurOptionsSelectTheCommandLine) {
    // The lists leave out the program's name. An option of Qt that takes a value swallows the next
    // argument, so "--session --report" starts the tray program, while "-reverse" takes none and
    // the "--report" after it counts. An unknown option with two dashes selects the command line,
    // which can then report the mistake; an unknown one with a single dash, like "-e", does not.
    // The short spellings are case-sensitive: "-h" selects, "-H" does not.
    const struct {
        QStringList args;
        bool commandLine;
    } cases[] = {
        {{}, false},
        {{"--export", "csv"}, true},
        {{"--report"}, true},
        {{"--help"}, true},
        {{"--version"}, true},
        {{"--export=json"}, true},
        {{"--chart"}, true},
        {{"--bogus"}, true},
        {{"--"}, true},
        {{"-platform", "offscreen"}, false},
        {{"--platform", "xcb"}, false},
        {{"-platformtheme", "gtk3", "-style", "fusion", "-reverse"}, false},
        {{"-style=fusion", "--stylesheet=a.qss"}, false},
        {{"-display", ":1", "-geometry", "300x200", "-name", "x", "-title", "t"}, false},
        {{"-qwindowtitle", "--export"}, false},
        {{"--session", "--report"}, false},
        {{"-reverse", "--report"}, true},
        {{"-style", "fusion", "--export", "csv"}, true},
        {{"-e"}, false},
        // The short spellings of the help and the version, as tools answer them; not as a Qt option's value.
        {{"-h"}, true},
        {{"-help"}, true},
        {{"-V"}, true},
        {{"-v"}, true},
        {{"-reverse", "-h"}, true},
        {{"-style", "-h"}, false},
        {{"-H"}, false},
        {{"report"}, false},
        {{""}, false},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the joined arguments tell which row
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(SelectsCommandLine(c.args), c.commandLine) << c.args.join(QLatin1Char(' ')).toStdString();
}
