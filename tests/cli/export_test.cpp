/*
 * Checks the journal's export to CSV and JSON, mostly by running the command line and comparing
 * its whole output with texts written out here. ExportTest holds a small journal and its expected
 * lines under the same indices, and the range cases name records by those indices. The other
 * export tests write journals of their own with odd costs, durations, dates or traffic, or put
 * something else in the journal's place, then look at standard output, standard error and the exit
 * status. Two tests call the text functions directly, without a run. Qt's own JSON writer and
 * reader serve as the measure for the JSON.
 */
#include "CliFixture.h"
#include "core/Interfase/TrafficFiles.h"
#include "core/Report/Export.h"
#include "core/common/Texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <sys/stat.h>

using namespace dialmera;

namespace {

// Entry i of Journal, CsvLines and JsonLines is the same record, so adding or moving one means
// editing all three lists and the row numbers in the range cases. The expected lines are literals,
// not computed, so a change in the writer cannot change both sides at once.
class ExportTest : public CliFixture {
protected:
    // Four records around a year end, out of date order as a journal holds them after a clock change.
    const std::vector<TConnectionRec> Journal = {
        Rec(EncodeDate(2026, 12, 31), 9, 5, 3, 1801, 1.5),
        Rec(EncodeDate(2026, 12, 15), 23, 59, 58, 2, 0.1 + 0.2), // ends at midnight
        Rec(EncodeDate(2027, 1, 1), 0, 0, 0, 600, 12),
        Rec(EncodeDate(2026, 12, 30), 18, 30, 0, 3 * 3600 + 7, 123456.78),
    };
    // The end time wraps at midnight while the date stays that of the start: 23:59:58 plus 2
    // seconds is 00:00:00, still under the 15th. The sum 0.1 + 0.2 needs all its digits to read
    // back to the same double. The two last fields are empty because no traffic file lies beside
    // this journal.
    const std::vector<std::string> CsvLines = {
        "2026-12-31,09:05:03,09:35:04,1801,1.5,,\r\n",
        "2026-12-15,23:59:58,00:00:00,2,0.30000000000000004,,\r\n",
        "2027-01-01,00:00:00,00:10:00,600,12,,\r\n",
        "2026-12-30,18:30:00,21:30:07,10807,123456.78,,\r\n",
    };
    // Unlike the CSV lines these carry no line end or comma, because Json() puts them between the
    // records.
    const std::vector<std::string> JsonLines = {
        R"({"date":"2026-12-31","start":"09:05:03","end":"09:35:04","duration":1801,"cost":1.5,"received":null,"sent":null})",
        R"({"date":"2026-12-15","start":"23:59:58","end":"00:00:00","duration":2,"cost":0.30000000000000004,"received":null,"sent":null})",
        R"({"date":"2027-01-01","start":"00:00:00","end":"00:10:00","duration":600,"cost":12,"received":null,"sent":null})",
        R"({"date":"2026-12-30","start":"18:30:00","end":"21:30:07","duration":10807,"cost":123456.78,"received":null,"sent":null})",
    };

    // Comes out even when there are no records, and ends in CRLF as the rows do.
    static constexpr const char* Header = "date,start,end,duration,cost,received,sent\r\n";

    // The rows are taken in the order given, so a caller lists them as they stand in the journal.
    std::string Csv(const std::vector<int>& rows) const {
        std::string text = Header;
        for (int r : rows)
            text += CsvLines[r];
        return text;
    }
    std::string Json(const std::vector<int>& rows) const {
        if (rows.empty())
            return "[]\n";
        std::string text = "[";
        for (std::size_t i = 0; i < rows.size(); ++i)
            text += (i == 0 ? "\n" : ",\n") + JsonLines[rows[i]];
        return text + "\n]\n";
    }
};

} // namespace

// The two runs also cover both ways to pass the value: as the next argument and after an equals
// sign.
TEST_F(ExportTest, WholeJournalAsCsvAndAsJson) {
    WriteJournal(Journal);
    const TRun csv = Run({"--export", "csv"});
    EXPECT_EQ(csv.Status, 0);
    EXPECT_EQ(csv.Out, Csv({0, 1, 2, 3}));
    EXPECT_EQ(csv.Err, "");
    const TRun json = Run({"--export=json"});
    EXPECT_EQ(json.Status, 0);
    EXPECT_EQ(json.Out, Json({0, 1, 2, 3}));
    EXPECT_EQ(json.Err, "");
}

struct RangeCase {
    const char* name;
    QStringList options;
    // Indices into Journal in the order of output, which is the journal's order and not that of
    // the dates.
    std::vector<int> rows;
};

class ExportRangeTest : public ExportTest, public ::testing::WithParamInterface<RangeCase> {};

// Each range is run in both formats with the same expected rows; the trace names the format when
// one of them fails.
TEST_P(ExportRangeTest, RecordsOfTheInclusiveRangeInJournalOrder) {
    WriteJournal(Journal);
    for (const char* format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        const TRun run = Run(QStringList{"--export", format} + GetParam().options);
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Out, std::string(format) == "csv" ? Csv(GetParam().rows) : Json(GetParam().rows));
        EXPECT_EQ(run.Err, "");
    }
}

// The first case shows that nothing is sorted: 30.12 to 01.01 gives rows 0, 2, 3, that is 31.12,
// 01.01 and 30.12, where sorting by date would give 3, 0, 2. A range that holds no record is no
// error: the status stays 0 and the output is the bare header or "[]".
INSTANTIATE_TEST_SUITE_P(
    Ranges, ExportRangeTest,
    ::testing::Values(RangeCase{"AcrossTheYearEnd", {"--from", "30.12.2026", "--to", "01.01.2027"}, {0, 2, 3}},
                      RangeCase{"BoundsAreInclusive", {"--from=15.12.2026", "--to=30.12.2026"}, {1, 3}},
                      RangeCase{"OneDay", {"--from", "31.12.2026", "--to", "31.12.2026"}, {0}},
                      RangeCase{"FromOnly", {"--from", "31.12.2026"}, {0, 2}},
                      RangeCase{"ToOnly", {"--to", "30.12.2026"}, {1, 3}},
                      RangeCase{"HoldsNothing", {"--from", "16.12.2026", "--to", "29.12.2026"}, {}},
                      RangeCase{"AfterEverything", {"--from", "02.01.2027"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportTest, CostsReadBackToTheStoredDoubles) {
    // From the smallest double above zero to 2.5e15, with sums and thirds that have no short
    // decimal form.
    const std::vector<double> costs = {0.1 + 0.2, 1.0 / 3, 1e-7, 2.5e15, 0.01, 99999999.99, 5e-324, 0};
    std::vector<TConnectionRec> records;
    for (double c : costs)
        records.push_back(Rec(Today, 10, 0, 0, 60, c));
    WriteJournal(records);

    std::istringstream csv(Run({"--export", "csv"}).Out);
    std::string line;
    // Drops the header line, so that the next line read belongs to the first cost.
    std::getline(csv, line);
    for (double c : costs) {
        ASSERT_TRUE(std::getline(csv, line));
        // The cost is the fifth field; the traffic's two follow it.
        std::string field = line.substr(0, line.size() - 1);
        // Each pass cuts one field and its comma. From "2026-12-15,10:00:00,10:01:00,60,0.01,,"
        // four passes leave "0.01,,", and the erase after the loop cuts at the next comma, leaving
        // "0.01".
        for (int i = 0; i < 4; ++i)
            field.erase(0, field.find(',') + 1);
        field.erase(field.find(','));
        // Costs in the CSV are plain decimals without an exponent, even 1e-7 and 5e-324.
        EXPECT_EQ(field.find_first_of("eE"), std::string::npos) << field;
        // A failed from_chars leaves the variable as it was, and -1 is not among the costs, so a
        // field that does not parse fails the comparison. The pointer check makes sure that
        // nothing is left unread behind the number.
        double back = -1;
        const auto r = std::from_chars(field.data(), field.data() + field.size(), back);
        EXPECT_EQ(r.ptr, field.data() + field.size()) << field;
        EXPECT_EQ(back, c) << field;
    }

    const QByteArray json = QByteArray::fromStdString(Run({"--export", "json"}).Out);
    QJsonParseError error;
    const QJsonArray array = QJsonDocument::fromJson(json, &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    ASSERT_EQ(array.size(), static_cast<qsizetype>(costs.size()));
    for (std::size_t i = 0; i < costs.size(); ++i)
        EXPECT_EQ(array[static_cast<qsizetype>(i)].toObject()[QStringLiteral("cost")].toDouble(), costs[i]);
}

// Only the cost is lost: the record keeps its row and its other fields, and an infinity is treated
// like a NaN.
TEST_F(ExportTest, CostThatIsNotANumberIsAnEmptyFieldAndNull) {
    WriteJournal({Rec(Today, 10, 0, 0, 60, std::numeric_limits<double>::quiet_NaN()),
                  Rec(Today, 11, 0, 0, 60, -std::numeric_limits<double>::infinity())});
    EXPECT_EQ(Run({"--export", "csv"}).Out,
              std::string(Header) + "2026-12-15,10:00:00,10:01:00,60,,,\r\n2026-12-15,11:00:00,11:01:00,60,,,\r\n");
    EXPECT_EQ(
        Run({"--export", "json"}).Out,
        "[\n"
        R"({"date":"2026-12-15","start":"10:00:00","end":"10:01:00","duration":60,"cost":null,"received":null,"sent":null})"
        ",\n"
        R"({"date":"2026-12-15","start":"11:00:00","end":"11:01:00","duration":60,"cost":null,"received":null,"sent":null})"
        "\n]\n");
}

// One rule for values no sound program writes: the stored value where the format can carry it, an empty field
// (CSV) or null (JSON) where it cannot; a zero is "0" whatever its sign.
struct CorruptCase {
    const char* name;
    // In days, as the record stores it; 60 / SecsPerDay is an ordinary minute.
    double durationDays;
    double cost;
    // Stands between the end time and the two traffic fields, so a duration that cannot be written
    // shows as a leading comma: ",1".
    const char* csvFields;  // duration,cost
    const char* jsonFields; // "duration":…,"cost":…
};

class ExportCorruptTest : public ExportTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(ExportCorruptTest, StoredValueWhereTheFormatCarriesItElseEmptyOrNull) {
    const CorruptCase& c = GetParam();
    TConnectionRec rec = Rec(Today, 10, 0, 0, 60, c.cost);
    // Replaces the duration alone. EndTime keeps the 10:01:00 that follows from 60 seconds, so the
    // start of the expected line is the same in each case, and the export has to take the end from
    // the record instead of adding the duration to the start.
    rec.Duration = c.durationDays;
    WriteJournal({rec});
    EXPECT_EQ(Run({"--export", "csv"}).Out,
              std::string(Header) + "2026-12-15,10:00:00,10:01:00," + c.csvFields + ",,\r\n");
    const std::string json = Run({"--export", "json"}).Out;
    EXPECT_EQ(json, std::string("[\n{\"date\":\"2026-12-15\",\"start\":\"10:00:00\",\"end\":\"10:01:00\",") +
                        c.jsonFields + ",\"received\":null,\"sent\":null}\n]\n");
    // Qt reads it back to the stored value (or null).
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error).array()[0].toObject();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // Only the huge durations are read back, such as 9e15 days * 86400 = 7.776e+20 seconds, more
    // than a 64-bit integer holds. For the ordinary minute, truncating 60 / 86400 * 86400 could
    // give 59 if rounding falls just short; its text is compared above.
    if (std::isfinite(c.durationDays) && std::fabs(c.durationDays) > 1e10) {
        EXPECT_EQ(o[QStringLiteral("duration")].toDouble(), std::trunc(c.durationDays * SecsPerDay));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ExportCorruptTest,
    ::testing::Values(CorruptCase{"NegativeZeroCost", 60 / SecsPerDay, -0.0, "60,0", R"("duration":60,"cost":0)"},
                      CorruptCase{"CostNotANumber", 60 / SecsPerDay, std::numeric_limits<double>::quiet_NaN(), "60,",
                                  R"("duration":60,"cost":null)"},
                      CorruptCase{"DurationOf1e300Days", 1e300, 1, "8.64e+304,1", R"("duration":8.64e+304,"cost":1)"},
                      CorruptCase{"DurationOfMinus1e300Days", -1e300, 1, "-8.64e+304,1",
                                  R"("duration":-8.64e+304,"cost":1)"},
                      CorruptCase{"DurationOf9e15Days", 9e15, 1, "7.776e+20,1", R"("duration":7.776e+20,"cost":1)"},
                      CorruptCase{"DurationNotANumber", std::numeric_limits<double>::quiet_NaN(), 1, ",1",
                                  R"("duration":null,"cost":1)"},
                      CorruptCase{"DurationInfinite", std::numeric_limits<double>::infinity(), 1, ",1",
                                  R"("duration":null,"cost":1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing journal counts as an empty one, and asking for an export must not leave a file behind.
TEST_F(ExportTest, MissingJournalHasNoRecordsAndIsNotCreated) {
    EXPECT_EQ(Run({"--export", "csv"}).Out, Header);
    EXPECT_EQ(Run({"--export", "json"}).Out, "[]\n");
    EXPECT_FALSE(QFile::exists(PathOf(JournalFileName)));
}

TEST_F(ExportTest, TrailingPartialRecordIsIgnoredAndCountedOnStandardError) {
    // The 17 bytes are too few for a record. The two whole records before them are still exported
    // with status 0, and the notice goes to standard error, so the CSV itself stays free of it.
    Put(JournalFileName, Bytes({Journal[0], Journal[1]}) + QByteArray(17, '\x7f'));
    const TRun run = Run({"--export", "csv"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, Csv({0, 1}));
    EXPECT_EQ(QString::fromStdString(run.Err),
              QStringLiteral("dialmera: в конце журнала «%1» не учтено байт: 17 (неполная запись).\n")
                  .arg(PathOf(JournalFileName)));
}

TEST_F(ExportTest, RecordsWithADateOutsideTheCalendarAreLeftOutAndCounted) {
    // Of the five records, the NaN, the 1e300 and the year 10000 make up the 3 in the message. The
    // first day of year 1 is the edge of the allowed range and is exported with a four-digit year.
    WriteJournal({Rec(std::numeric_limits<double>::quiet_NaN(), 1, 0, 0, 1, 1), Journal[0], Rec(1e300, 1, 0, 0, 1, 1),
                  Rec(EncodeDate(10000, 1, 1), 1, 0, 0, 1, 1), Rec(EncodeDate(1, 1, 1), 1, 0, 0, 1, 2)});
    const TRun run = Run({"--export", "csv"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, Csv({0}) + "0001-01-01,01:00:00,01:00:01,1,2,,\r\n");
    EXPECT_EQ(run.Err, "dialmera: не выгружено записей с датой вне 0001–9999 годов: 3.\n");
}

struct NotAFileCase {
    const char* name;
    // True puts a named pipe in the file's place, false a folder.
    bool fifo;
    QStringList args;
    QString file;
    QString reason;
};

class ExportNotAFileTest : public CliFixture, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(ExportNotAFileTest, FolderOrFifoInPlaceOfADataFileEndsWithStatusOne) {
    const NotAFileCase& c = GetParam();
    const QByteArray path = QFile::encodeName(PathOf(c.file));
    // The node is made under the very name of the data file, so it must not exist yet; the
    // assertion stops the test if it could not be made.
    ASSERT_EQ(c.fifo ? ::mkfifo(path.constData(), 0600) : ::mkdir(path.constData(), 0700), 0);
    // A FIFO without a writer: a blocking open would never return.
    const TRun run = Run(c.args);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(QString::fromStdString(run.Err),
              QStringLiteral("dialmera: Не удаётся прочитать файл «%1»: %2.\n").arg(PathOf(c.file), c.reason));
}

// The report is tried with "Process" as well as with the journal, since it reads both.
INSTANTIATE_TEST_SUITE_P(
    Files, ExportNotAFileTest,
    ::testing::Values(
        NotAFileCase{"JournalFifo", true, {"--export", "csv"}, "Data.data", "это именованный канал, а не файл"},
        NotAFileCase{"JournalFolder", false, {"--export", "json"}, "Data.data", "это папка, а не файл"},
        NotAFileCase{"ReportJournalFifo", true, {"--report"}, "Data.data", "это именованный канал, а не файл"},
        NotAFileCase{"CheckpointFifo", true, {"--report", "12.2026"}, "Process", "это именованный канал, а не файл"},
        NotAFileCase{"CheckpointFolder", false, {"--report"}, "Process", "это папка, а не файл"}),
    [](const auto& info) { return std::string(info.param.name); });

// The times are the window's time texts with a leading zero; durations are its seconds, not cut at a day.
TEST_F(ExportTest, FieldTextsFollowTheWindowsTimeTexts) {
    // Filled below by adding one second 86399 times. The rounding errors pile up, yet the sum must
    // still show as 23:59:59 and count as 86399 seconds, not one fewer.
    TDateTime summed = 0;
    std::vector<TDateTime> times = {0,
                                    EncodeTime(9, 5, 3),
                                    EncodeTime(23, 59, 59),
                                    1.0 - 1e-12,
                                    0.5 + 0.0004 / SecsPerDay,
                                    0.5 + 0.9996 / SecsPerDay,
                                    -EncodeTime(1, 2, 3)};
    for (int i = 0; i < 86399; ++i)
        summed = summed + OneSecond;
    times.push_back(summed);
    for (TDateTime t : times) {
        QString shown = LongTimeText(t);
        // The window's text has a single-digit hour below ten, so "9:05:03" has 7 characters and
        // becomes "09:05:03".
        if (shown.size() == 7)
            shown.prepend(QLatin1Char('0'));
        EXPECT_EQ(ClockText(t), shown) << t;
    }
    EXPECT_EQ(WholeSeconds(summed), 86399);
    EXPECT_EQ(WholeSeconds(Counted(3 * 3600 + 7)), 3 * 3600 + 7);
    // A part of a second is not rounded up: noon and 0.9994 s is still 43200. A whole day is not
    // dropped either: one day and one second is 86401.
    EXPECT_EQ(WholeSeconds(0.5 + 0.9994 / SecsPerDay), 43200);
    EXPECT_EQ(WholeSeconds(1.0 + OneSecond), 86401);
    EXPECT_EQ(IsoDateText(EncodeDate(1, 1, 1)), QStringLiteral("0001-01-01"));
    EXPECT_EQ(IsoDateText(EncodeDate(2024, 2, 29)), QStringLiteral("2024-02-29"));
}

namespace {

// A value as Qt's JSON writer spells it inside a document.
std::string QtJson(const QJsonValue& value) {
    // A JSON document holds an array or an object, so the value is wrapped in an array of one and
    // the brackets are cut off again: "[1.5]" becomes "1.5".
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2).toStdString();
}

} // namespace

// Every field is spelled exactly as Qt's own writer spells it, in the CSV's order, and reads back to the
// record through Qt's reader.
TEST_F(ExportTest, JsonFieldsAreSpelledAsQtWritesThemAndReadBackToTheRecords) {
    constexpr double Max = std::numeric_limits<double>::max();
    // Values where the spelling may switch between plain digits and an exponent, or where whole
    // numbers outgrow the exact range: 9007199254740992 is 2^53 and 18446744073709551616 is 2^64.
    // The largest and smallest doubles and both non-finite kinds follow.
    const std::vector<double> costs = {0,
                                       -0.0,
                                       0.1 + 0.2,
                                       -12.5,
                                       1e-4,
                                       0.00012,
                                       1e-7,
                                       2.5e15,
                                       9007199254740992.0,
                                       9007199254740994.0,
                                       1e16,
                                       1.5e16,
                                       1.2345678901234568e17,
                                       18446744073709551616.0,
                                       1e21,
                                       Max,
                                       -Max,
                                       std::numeric_limits<double>::min(),
                                       std::numeric_limits<double>::denorm_min(),
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity()};
    std::vector<TConnectionRec> records;
    // The index gives each record its own date, hour and duration, so mixed-up records or fields
    // show. It is used as the hour, so the list of costs must not grow beyond 24. Record 20 starts
    // at 20:07:09, lasts 72001 seconds and ends past midnight at 16:07:10.
    for (std::size_t i = 0; i < costs.size(); ++i)
        records.push_back(
            Rec(Today - static_cast<double>(i), static_cast<int>(i), 7, 9, 3600 * static_cast<int>(i) + 1, costs[i]));
    WriteJournal(records);
    const TRun run = Run({"--export", "json"});
    ASSERT_EQ(run.Status, 0);

    std::istringstream lines(run.Out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "[");
    for (const TConnectionRec& rec : records) {
        ASSERT_TRUE(std::getline(lines, line));
        // The cast makes the JSON value an integer, so that Qt spells the duration as a whole
        // number and not through its double writer.
        const std::string expected = "{\"date\":" + QtJson(IsoDateText(rec.Date)) +
                                     ",\"start\":" + QtJson(ClockText(rec.StartTime)) +
                                     ",\"end\":" + QtJson(ClockText(rec.EndTime)) +
                                     ",\"duration\":" + QtJson(static_cast<qint64>(WholeSeconds(rec.Duration))) +
                                     ",\"cost\":" + QtJson(rec.Cost) + ",\"received\":null,\"sent\":null}";
        // The reference points into the vector, so comparing addresses finds the last record, the
        // one line without a comma.
        EXPECT_EQ(line, expected + (&rec == &records.back() ? "" : ","));
    }

    QJsonParseError error;
    const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_EQ(array.size(), static_cast<qsizetype>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const QJsonObject object = array[static_cast<qsizetype>(i)].toObject();
        const TConnectionRec& rec = records[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(object.keys().size(), 7);
        EXPECT_TRUE(object[QStringLiteral("received")].isNull());
        EXPECT_TRUE(object[QStringLiteral("sent")].isNull());
        EXPECT_EQ(object[QStringLiteral("date")].toString(), IsoDateText(rec.Date));
        EXPECT_EQ(object[QStringLiteral("start")].toString(), ClockText(rec.StartTime));
        EXPECT_EQ(object[QStringLiteral("end")].toString(), ClockText(rec.EndTime));
        EXPECT_EQ(object[QStringLiteral("duration")].toInteger(), WholeSeconds(rec.Duration));
        if (std::isfinite(rec.Cost))
            EXPECT_EQ(object[QStringLiteral("cost")].toDouble(), rec.Cost);
        else
            EXPECT_TRUE(object[QStringLiteral("cost")].isNull());
    }
}

// The number writer against Qt's over doubles of every kind: any bit pattern, wide ranges of magnitude,
// whole numbers around 2^53 and money with up to two decimals.
TEST(JsonNumberTest, SpellsEveryDoubleAsQtsWriterDoes) {
    // The fixed seed repeats the same values on each run, so a difference found once can be found
    // again.
    std::mt19937_64 random(20261216);
    int differences = 0;
    // Stops after five differences, since a fault in the writer could otherwise print thousands of
    // lines.
    for (int i = 0; i < 300000 && differences < 5; ++i) {
        double value;
        switch (i % 4) {
        case 0: {
            // Copies random bits into the double, which also brings up NaNs, infinities and
            // denormals.
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            break;
        }
        case 1:
            // A 53-bit whole number, as many bits as a double's precision holds, scaled by 2^-133
            // to 2^26.
            value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 160) - 133);
            break;
        case 2:
            // Steps of 2 from 2^53 - 64 to 2^53 + 62, because above 2^53 a double can no longer
            // hold odd numbers.
            value = 9007199254740992.0 + static_cast<double>(static_cast<std::int64_t>(random() % 64) - 32) * 2;
            break;
        default:
            value = static_cast<double>(random() % 10000000) / 100;
            break;
        }
        if (random() & 1)
            value = -value;
        const std::string mine = JsonNumberText(value).toStdString();
        const std::string qt = QtJson(value);
        if (mine != qt) {
            ++differences;
            // Seventeen significant digits are enough to tell any two doubles apart.
            ADD_FAILURE() << std::setprecision(17) << value << ": " << mine << " where Qt writes " << qt;
        }
    }
}

TEST_F(ExportTest, TrafficKeptBesideTheJournalFollowsTheCostAndUnknownTrafficIsEmptyOrNull) {
    WriteJournal(Journal);
    // Known for the first and the third record; the fourth's names another record (a copy from elsewhere).
    QByteArray traffic;
    // The position is the record's index in the journal, counted from 0. The entry also names its
    // record, and both must agree for the traffic to count.
    const auto add = [&](std::uint64_t position, const TConnectionRec& rec, TTraffic bytes) {
        traffic += TrafficBytes(position, rec, bytes);
    };
    add(0, Journal[0], {12345678901ull, 0});
    // The largest unsigned 64-bit value must come out digit for digit; passing through a double
    // would turn it into ...616.
    add(2, Journal[2], {5, 18446744073709551615ull});
    // Position 3 with the first record's name: the 7 and 7 must not appear in the fourth row,
    // whose traffic stays unknown.
    add(3, Journal[0], {7, 7});
    Put(TrafficFileName, traffic);
    EXPECT_EQ(Run({"--export", "csv"}).Out,
              std::string(Header) + "2026-12-31,09:05:03,09:35:04,1801,1.5,12345678901,0\r\n" + CsvLines[1] +
                  "2027-01-01,00:00:00,00:10:00,600,12,5,18446744073709551615\r\n" + CsvLines[3]);
    const std::string json = Run({"--export", "json"}).Out;
    EXPECT_NE(json.find(R"("cost":1.5,"received":12345678901,"sent":0})"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("cost":12,"received":5,"sent":18446744073709551615})"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("cost":123456.78,"received":null,"sent":null})"), std::string::npos) << json;
    // Checks the syntax only. The largest amount fits neither a signed 64-bit integer nor,
    // exactly, a double, so the amounts are compared as text above.
    QJsonParseError error;
    QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
}
