// The month's records through the index of dates beside the journal: on every journal, in date order or
// not, they are exactly the records, in the same order, that a scan of the whole journal finds; the index
// follows commits and deletions, and is used only while it matches the journal as it is.

#include "CliFixture.h"
#include "core/Interfase/Journal.h"
#include "core/Interfase/JournalIndex.h"
#include "core/Report/MonthReport.h"
#include "core/Report/ReadOnlyFiles.h"

#include "core/common/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <unistd.h>

using namespace dialmera;

namespace {

constexpr std::int64_t Block = TJournalIndex::BlockRecords;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

TConnectionRec RecOn(TDateTime date, int n) {
    const TDateTime start = (n % 1440) * 60 * OneSecond;
    const TDateTime duration = (30 + n % 3000) * OneSecond;
    return {date, start, start + duration, duration, (n % 997) / 100.0};
}

// `count` records in date order from 1 January 2020, `perDay` a day.
std::vector<TConnectionRec> Ordered(int count, int perDay) {
    std::vector<TConnectionRec> out;
    for (int i = 0; i < count; ++i)
        out.push_back(RecOn(EncodeDate(2020, 1, 1) + i / perDay, i));
    return out;
}

QByteArray Bytes(const std::vector<TConnectionRec>& recs) {
    QByteArray out;
    for (const TConnectionRec& r : recs) {
        const auto b = r.Encode();
        out.append(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
    }
    return out;
}

// The journals of the table: in order, and as clock changes, hand edits and damage leave them.
struct TJournalCase {
    const char* Name;
    std::function<QByteArray()> Make;
};

std::vector<TJournalCase> Journals() {
    return {
        {"Empty", [] { return QByteArray(); }},
        {"OneRecord", [] { return Bytes({RecOn(EncodeDate(2021, 3, 4), 1)}); }},
        {"InOrderManyBlocks", [] { return Bytes(Ordered(5 * Block + 123, 40)); }},
        {"ExactlyOneBlock", [] { return Bytes(Ordered(Block, 100)); }},
        {"OneBlockAndOneRecord", [] { return Bytes(Ordered(Block + 1, 100)); }},
        {"ClockSetBackAYear",
         [] {
             // A record dated a year back in the middle of the third block, and one a month ahead.
             std::vector<TConnectionRec> r = Ordered(4 * Block, 30);
             r[2 * Block + 17].Date -= 365;
             r[Block + 5].Date += 31;
             return Bytes(r);
         }},
        {"HandEditMovedAMonthToTheEnd",
         [] {
             std::vector<TConnectionRec> r = Ordered(3 * Block, 25);
             std::vector<TConnectionRec> moved;
             const TDatePeriod march = MonthOf(EncodeDate(2020, 3, 1));
             std::erase_if(r, [&](const TConnectionRec& x) {
                 if (!march.Holds(x.Date))
                     return false;
                 moved.push_back(x);
                 return true;
             });
             r.insert(r.end(), moved.begin(), moved.end());
             return Bytes(r);
         }},
        {"Reversed",
         [] {
             std::vector<TConnectionRec> r = Ordered(2 * Block + 77, 12);
             std::reverse(r.begin(), r.end());
             return Bytes(r);
         }},
        {"Shuffled",
         [] {
             std::vector<TConnectionRec> r = Ordered(3 * Block, 8);
             std::shuffle(r.begin(), r.end(), std::mt19937(34));
             return Bytes(r);
         }},
        {"DatesNoProgramWrites",
         [] {
             // NaN, infinities, a negative date, a fraction, one far in the future.
             std::vector<TConnectionRec> r = Ordered(Block + 300, 50);
             r[3].Date = NaN;
             r[Block - 1].Date = Inf;
             r[Block].Date = -Inf;
             r[Block + 1].Date = -700000;
             r[Block + 2].Date = EncodeDate(2020, 2, 10) + 0.75;
             r[Block + 3].Date = 2e6;
             for (std::int64_t i = 2 * Block / 3; i < Block - 1; ++i)
                 r[static_cast<std::size_t>(i)].Date = NaN;
             return Bytes(r);
         }},
        {"AllNaNBlock",
         [] {
             std::vector<TConnectionRec> r = Ordered(3 * Block, 60);
             for (std::int64_t i = Block; i < 2 * Block; ++i)
                 r[static_cast<std::size_t>(i)].Date = NaN;
             return Bytes(r);
         }},
        {"PartialTrailingRecord", [] { return Bytes(Ordered(Block + 10, 90)) + QByteArray(17, '\x5a'); }},
    };
}

// The periods asked for on a journal: every month and year any record falls in and the months beside
// them, the days of some records spread over the file, and periods that hold nothing.
std::vector<TDatePeriod> PeriodsOf(const QByteArray& journal) {
    std::set<std::pair<double, double>> seen;
    std::vector<TDatePeriod> out;
    const auto add = [&](const TDatePeriod& p) {
        if (seen.insert({p.FirstDay, p.EndDay}).second)
            out.push_back(p);
    };
    const qsizetype records = journal.size() / 40;
    for (qsizetype i = 0; i < records; ++i) {
        const double date = RecordDate(reinterpret_cast<const std::uint8_t*>(journal.constData() + i * 40));
        if (!std::isfinite(date) || date < -600000 || date > 2900000)
            continue;
        const TDatePeriod month = MonthOf(date);
        add(month);
        add(MonthOf(month.FirstDay - 1));
        add(MonthOf(month.EndDay));
        add(YearOf(date));
        if (i % (records / 16 + 1) == 0)
            add(DayOf(date));
    }
    add(MonthOf(EncodeDate(1990, 6, 1)));
    add(MonthOf(EncodeDate(2099, 6, 1)));
    return out;
}

// The data folder, its files written and read, as the command line's tests have them.
class JournalIndexTest : public CliFixture {
public:
    // The table of changes writes and reads through the fixture it is given.
    using CliFixture::Get;
    using CliFixture::Put;

protected:
    // The bytes of the records a plain reading of the whole journal finds in the period, in order.
    static QByteArray FullScan(const TDatePeriod& period) {
        TJournal journal = OpenJournal();
        QByteArray out;
        ForEachRecord(journal, [&](const TConnectionRec& r) {
            if (period.Holds(r.Date))
                out += Bytes({r});
        });
        return out;
    }
    // The same through the program's period scan.
    static QByteArray PeriodScan(const TDatePeriod& period, bool* indexed = nullptr) {
        TJournal journal = OpenJournal();
        if (indexed)
            *indexed = journal.Index().has_value();
        QByteArray out;
        journal.ForEachInPeriod(period, [&](const TConnectionRec& r) { out += Bytes({r}); });
        return out;
    }
    // The numbers in the journal of the records a plain reading of the whole journal finds in the period.
    static std::vector<std::int64_t> FullScanNumbers(const TDatePeriod& period) {
        TJournal journal = OpenJournal();
        std::vector<std::int64_t> out;
        std::int64_t number = 0;
        ForEachRecord(journal, [&](const TConnectionRec& r) {
            if (period.Holds(r.Date))
                out.push_back(number);
            ++number;
        });
        return out;
    }
    // The numbers the period scan gives with its records; each record is the one at its number.
    static std::vector<std::int64_t> NumberedScan(const TDatePeriod& period, const QByteArray& bytes) {
        TJournal journal = OpenJournal();
        std::vector<std::int64_t> out;
        journal.ForEachInPeriod(period, [&](std::int64_t number, const TConnectionRec& r) {
            out.push_back(number);
            EXPECT_EQ(Bytes({r}), bytes.mid(number * 40, 40)) << "record " << number;
        });
        return out;
    }
    static QByteArray ReaderScan(const TDatePeriod& period) {
        TJournalReader reader;
        QByteArray out;
        reader.ForEachInPeriod(period, [&](const TConnectionRec& r) { out += Bytes({r}); });
        return out;
    }
    static bool IndexMatches() {
        TJournal journal = OpenJournal();
        return LoadJournalIndex(journal.Handle()).has_value();
    }
};

class DisorderedJournals : public JournalIndexTest, public ::testing::WithParamInterface<TJournalCase> {};

} // namespace

TEST_P(DisorderedJournals, EveryPeriodHasTheRecordsOfAFullScanInTheirOrder) {
    const QByteArray journal = GetParam().Make();
    Put(JournalFileName, journal);
    const std::vector<TDatePeriod> periods = PeriodsOf(journal);

    // The first scan reads the journal whole and leaves the index; the later ones go through it.
    bool indexed = true;
    const QByteArray first = PeriodScan(periods.front(), &indexed);
    EXPECT_FALSE(indexed);
    EXPECT_EQ(first, FullScan(periods.front()));
    ASSERT_TRUE(IndexMatches());
    for (const TDatePeriod& p : periods) {
        const QByteArray expected = FullScan(p);
        EXPECT_EQ(PeriodScan(p, &indexed), expected) << p.FirstDay << ".." << p.EndDay;
        EXPECT_TRUE(indexed);
        EXPECT_EQ(ReaderScan(p), expected) << "the command line's reader, " << p.FirstDay << ".." << p.EndDay;
    }
    EXPECT_EQ(Get(JournalFileName), journal) << "a scan wrote into the journal";
}

// The numbers by which each record's traffic is found: those of the records in the journal, read whole (the
// first scan) or through the index.
TEST_P(DisorderedJournals, EveryPeriodsRecordsComeWithTheirNumbersInTheJournal) {
    const QByteArray journal = GetParam().Make();
    Put(JournalFileName, journal);
    const std::vector<TDatePeriod> periods = PeriodsOf(journal);
    ASSERT_FALSE(IndexMatches());
    EXPECT_EQ(NumberedScan(periods.front(), journal), FullScanNumbers(periods.front())) << "read whole";
    ASSERT_TRUE(IndexMatches());
    for (const TDatePeriod& p : periods)
        EXPECT_EQ(NumberedScan(p, journal), FullScanNumbers(p)) << p.FirstDay << ".." << p.EndDay;
}

INSTANTIATE_TEST_SUITE_P(Journals, DisorderedJournals, ::testing::ValuesIn(Journals()),
                         [](const ::testing::TestParamInfo<TJournalCase>& info) { return info.param.Name; });

TEST_F(JournalIndexTest, AMonthOfAnOrderedJournalReadsOnlyTheBlocksThatHoldIt) {
    Put(JournalFileName, Bytes(Ordered(40 * Block, 274)));
    PeriodScan(DayOf(EncodeDate(2020, 1, 1)));
    TJournal journal = OpenJournal();
    ASSERT_TRUE(journal.Index());
    // 274 a day: a month is 8,494 records at most, so three blocks at most.
    const std::vector<TRecordRange> ranges = journal.Index()->RangesFor(MonthOf(EncodeDate(2021, 5, 1)));
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_LE(ranges[0].End - ranges[0].First, 4 * Block);
    EXPECT_EQ(ranges[0].First % Block, 0);
    EXPECT_TRUE(journal.Index()->RangesFor(MonthOf(EncodeDate(2030, 5, 1))).empty());
}

TEST_F(JournalIndexTest, ACommitBringsTheIndexUpToDate) {
    Put(JournalFileName, Bytes(Ordered(Block + 5, 20)));
    PeriodScan(MonthOf(EncodeDate(2020, 1, 1)));
    ASSERT_TRUE(IndexMatches());
    // A record of a month far before all others, then one that begins a new block.
    for (const TConnectionRec& rec : {RecOn(EncodeDate(2011, 7, 7), 9), RecOn(EncodeDate(2020, 3, 3), 10)}) {
        Put(CheckpointFileName, Bytes({rec}));
        TJournal journal = OpenJournal();
        ASSERT_EQ(CommitCheckpoint(journal), QString());
        journal.Close();
        EXPECT_TRUE(IndexMatches());
        bool indexed = false;
        EXPECT_EQ(PeriodScan(MonthOf(rec.Date), &indexed), FullScan(MonthOf(rec.Date)));
        EXPECT_TRUE(indexed);
        EXPECT_NE(PeriodScan(MonthOf(rec.Date)).indexOf(Bytes({rec})), -1);
    }
}

TEST_F(JournalIndexTest, ADeletionLeavesTheIndexOfTheNewJournal) {
    std::vector<TConnectionRec> recs = Ordered(3 * Block, 30);
    recs[10].Date = EncodeDate(2021, 9, 9);
    Put(JournalFileName, Bytes(recs));
    PeriodScan(MonthOf(EncodeDate(2020, 1, 1)));
    const TDatePeriod february = MonthOf(EncodeDate(2020, 2, 1));
    RemoveFromJournal([&](const TConnectionRec& r) { return february.Holds(r.Date); });
    EXPECT_TRUE(IndexMatches());
    EXPECT_FALSE(QFileInfo::exists(PathOf(JournalIndexTempFileName)));
    for (const TDatePeriod& p : PeriodsOf(Get(JournalFileName))) {
        bool indexed = false;
        EXPECT_EQ(PeriodScan(p, &indexed), FullScan(p));
        EXPECT_TRUE(indexed);
    }
    EXPECT_TRUE(PeriodScan(february).isEmpty());
}

// What is done to the journal or its index behind the program's back: the index no longer matches, and the
// figures are those of the journal as it is.
struct TChangeCase {
    const char* Name;
    std::function<void(JournalIndexTest&, const QString& journal, const QString& index)> Change;
};

class IndexNotTrusted : public JournalIndexTest, public ::testing::WithParamInterface<TChangeCase> {};

TEST_P(IndexNotTrusted, TheJournalIsReadWholeAndTheIndexMadeAnew) {
    Put(JournalFileName, Bytes(Ordered(2 * Block + 9, 15)));
    const TDatePeriod june = MonthOf(EncodeDate(2020, 6, 1));
    PeriodScan(june);
    ASSERT_TRUE(IndexMatches());
    GetParam().Change(*this, PathOf(JournalFileName), PathOf(JournalIndexFileName));
    EXPECT_FALSE(IndexMatches());
    EXPECT_EQ(ReaderScan(june), FullScan(june));
    bool indexed = true;
    EXPECT_EQ(PeriodScan(june, &indexed), FullScan(june));
    EXPECT_FALSE(indexed);
    // The scan that read it whole left a matching index.
    EXPECT_TRUE(IndexMatches());
    EXPECT_EQ(PeriodScan(june, &indexed), FullScan(june));
    EXPECT_TRUE(indexed);
}

namespace {
// The index that the program leaves beside this journal in a folder of its own.
QByteArray IndexMadeElsewhere(const QByteArray& journal) {
    QTemporaryDir other;
    SetExeFolder(other.path());
    {
        QFile f(DataFile(JournalFileName));
        if (!f.open(QIODevice::WriteOnly) || f.write(journal) != journal.size())
            return {};
    }
    TJournal j = OpenJournal();
    j.ForEachInPeriod(DayOf(0), [](const TConnectionRec&) {});
    QFile i(DataFile(JournalIndexFileName));
    return i.open(QIODevice::ReadOnly) ? i.readAll() : QByteArray();
}

void EditInPlace(const QString& path, qint64 at, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    ASSERT_EQ(f.write(bytes), bytes.size());
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Changes, IndexNotTrusted,
                         ::testing::Values(TChangeCase{"JournalEditedInPlace",
                                                       [](JournalIndexTest&, const QString& journal, const QString&) {
                                                           // A June record of the first block dated into June by hand:
                                                           // same length.
                                                           EditInPlace(journal, 40 * 7,
                                                                       Bytes({RecOn(EncodeDate(2020, 6, 20), 3)}));
                                                       }},
                                           TChangeCase{"JournalAppendedByAnotherProgram",
                                                       [](JournalIndexTest&, const QString& journal, const QString&) {
                                                           QFile f(journal);
                                                           ASSERT_TRUE(f.open(QIODevice::Append));
                                                           f.write(Bytes({RecOn(EncodeDate(2020, 6, 2), 4)}));
                                                       }},
                                           TChangeCase{"JournalReplacedByAnotherFile",
                                                       [](JournalIndexTest&, const QString& journal, const QString&) {
                                                           std::vector<TConnectionRec> other =
                                                               Ordered(2 * Block + 9, 15);
                                                           other[100].Date = EncodeDate(2020, 6, 11);
                                                           const QString copy = journal + QStringLiteral(".new");
                                                           QFile f(copy);
                                                           ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                                           f.write(Bytes(other));
                                                           f.close();
                                                           ASSERT_EQ(::rename(QFile::encodeName(copy).constData(),
                                                                              QFile::encodeName(journal).constData()),
                                                                     0);
                                                       }},
                                           TChangeCase{"IndexCutShort",
                                                       [](JournalIndexTest&, const QString&, const QString& index) {
                                                           QFile f(index);
                                                           ASSERT_TRUE(f.resize(f.size() - 9));
                                                       }},
                                           TChangeCase{"IndexByteFlipped",
                                                       [](JournalIndexTest& t, const QString&, const QString& index) {
                                                           QByteArray bytes = t.Get(QFileInfo(index).fileName());
                                                           bytes[150] = static_cast<char>(bytes[150] ^ 0x10);
                                                           EditInPlace(index, 0, bytes);
                                                       }},
                                           TChangeCase{"IndexEmpty",
                                                       [](JournalIndexTest&, const QString&, const QString& index) {
                                                           QFile f(index);
                                                           ASSERT_TRUE(f.resize(0));
                                                       }},
                                           TChangeCase{"IndexOfAnotherJournal",
                                                       [](JournalIndexTest& t, const QString&, const QString& index) {
                                                           // The index of another folder's journal of the same records,
                                                           // copied in.
                                                           const QByteArray copied =
                                                               IndexMadeElsewhere(Bytes(Ordered(2 * Block + 9, 15)));
                                                           SetExeFolder(QFileInfo(index).absolutePath());
                                                           ASSERT_FALSE(copied.isEmpty());
                                                           t.Put(JournalIndexFileName, copied);
                                                       }}),
                         [](const ::testing::TestParamInfo<TChangeCase>& info) { return info.param.Name; });

TEST_F(JournalIndexTest, TheCommandLineNeverWritesTheIndex) {
    Put(JournalFileName, Bytes(Ordered(Block + 1, 10)));
    const TDatePeriod march = MonthOf(EncodeDate(2020, 3, 1));
    const QByteArray expected = FullScan(march);
    EXPECT_EQ(ReaderScan(march), expected);
    EXPECT_FALSE(QFileInfo::exists(PathOf(JournalIndexFileName)));
    // With the tray program's index there, the same records.
    PeriodScan(march);
    ASSERT_TRUE(QFileInfo::exists(PathOf(JournalIndexFileName)));
    const QByteArray index = Get(JournalIndexFileName);
    EXPECT_EQ(ReaderScan(march), expected);
    EXPECT_EQ(Get(JournalIndexFileName), index);
}

TEST_F(JournalIndexTest, TheMonthReportIsTheSameWithAndWithoutTheIndex) {
    std::vector<TConnectionRec> recs = Ordered(3 * Block, 40);
    recs[5].Date = EncodeDate(2021, 2, 14);         // a clock set forward
    recs[2 * Block].Date = EncodeDate(2020, 1, 20); // and back
    recs[7].Cost = NaN;
    Put(JournalFileName, Bytes(recs));
    const std::optional<TConnectionRec::TBytes> checkpoint = RecOn(EncodeDate(2020, 1, 31), 77).Encode();
    const auto report = [&] {
        TJournalReader reader;
        return BuildMonthReport(reader, checkpoint, 2020, 1, EncodeDate(2020, 1, 31)).Text();
    };
    const QString plain = report();
    PeriodScan(MonthOf(EncodeDate(2020, 1, 1)));
    ASSERT_TRUE(IndexMatches());
    EXPECT_EQ(report(), plain);
    EXPECT_NE(plain.indexOf(QStringLiteral("20.01.2020")), -1);
}

// Each record's traffic is found by its number in the journal: the numbers through the index are the
// journal's own, and the month's traffic is that of its records wherever they lie.
TEST_F(JournalIndexTest, TheMonthsTrafficIsThatOfItsRecordsWithAndWithoutTheIndex) {
    std::vector<TConnectionRec> recs = Ordered(3 * Block, 40);
    recs[5].Date = EncodeDate(2021, 2, 14);         // out of the month
    recs[2 * Block].Date = EncodeDate(2020, 1, 20); // into it, two blocks on
    recs[7].Cost = NaN;                             // in no total
    Put(JournalFileName, Bytes(recs));
    QByteArray traffic;
    const TDatePeriod january = MonthOf(EncodeDate(2020, 1, 1));
    std::vector<std::int64_t> numbers;
    TTraffic sum;
    std::int64_t known = 0;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const TTraffic t{i + 1, 1000 * (i + 1)};
        if (i % 7 != 3) // every seventh unknown
            traffic += TrafficBytes(i, recs[i], t);
        if (!january.Holds(recs[i].Date))
            continue;
        numbers.push_back(static_cast<std::int64_t>(i));
        if (i % 7 != 3 && CountsInTotals(recs[i])) {
            sum += t;
            ++known;
        }
    }
    Put(TrafficFileName, traffic);
    const auto check = [&] {
        TJournalReader reader;
        std::vector<std::int64_t> read;
        reader.ForEachNumberedInPeriod(january, [&](std::int64_t n, const TConnectionRec&) { read.push_back(n); });
        EXPECT_EQ(read, numbers);
        TJournalReader journal;
        const TMonthReport report = BuildMonthReport(journal, std::nullopt, 2020, 1, EncodeDate(2020, 3, 1));
        EXPECT_EQ(report.Traffic.Traffic, sum);
        EXPECT_EQ(report.Traffic.Known, known);
        ASSERT_GE(report.Days.size(), 20u);
        EXPECT_EQ(report.Days[19].Date, EncodeDate(2020, 1, 20));
        EXPECT_EQ(report.Days[19].Connections, 41);
    };
    check();
    PeriodScan(january);
    ASSERT_TRUE(IndexMatches());
    check();
}

TEST_F(JournalIndexTest, ReadsLandInABufferOnWholePagesAndAnyRangeGivesItsRecords) {
    TPageBuffer buffer;
    buffer.Reserve(100);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Data()) % static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)),
              0u);
    EXPECT_EQ(buffer.Size() % static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), 0u);

    const std::vector<TConnectionRec> recs = Ordered(3 * TRecordScanner::ChunkRecords + 11, 100);
    Put(JournalFileName, Bytes(recs));
    TJournal journal = OpenJournal();
    TRecordScanner scanner(PathOf(JournalFileName), QStringLiteral("read"));
    const std::int64_t n = static_cast<std::int64_t>(recs.size());
    for (const TRecordRange range : {TRecordRange{0, n}, TRecordRange{1, 2}, TRecordRange{511, 513},
                                     TRecordRange{1000, 40000}, TRecordRange{n - 3, n + 100}, TRecordRange{n, n + 5}}) {
        std::int64_t next = range.First;
        const std::int64_t got = scanner.Read(journal.Handle(), range, [&](std::int64_t first, auto bytes) {
            EXPECT_EQ(first, next);
            for (std::size_t at = 0; at < bytes.size(); at += 40, ++next)
                EXPECT_EQ(TConnectionRec::Decode(bytes.data() + at), recs[static_cast<std::size_t>(next)]);
        });
        EXPECT_EQ(got, std::max<std::int64_t>(0, std::min(range.End, n) - range.First)) << range.First;
        EXPECT_EQ(next, range.First + got);
    }
}
