// The month's records through the index of dates, on any journal: in date order or not, NaN and infinite
// dates, a partial trailing record. Promises: for every period asked (each record's day, month and year,
// and one from the input), the period scan of the tray program and of the command line give exactly the
// records, in the same order, that a plain scan of the whole journal finds; the first scan leaves an
// index that matches the journal, and the index still matches after a commit and after a deletion.

#include "FuzzCommon.h"

#include "core/Interfase/Journal.h"
#include "core/Interfase/JournalIndex.h"
#include "core/Report/ReadOnlyFiles.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace dialmera;

namespace {
constexpr qsizetype Size = TConnectionRec::Size;

QByteArray Bytes(const TConnectionRec& r) {
    const auto b = r.Encode();
    return QByteArray(reinterpret_cast<const char*>(b.data()), Size);
}

// The plain scan the fast paths are held against: every whole record of the file, in order, tested one by
// one.
QByteArray Plain(const QByteArray& journal, const TDatePeriod& period) {
    QByteArray out;
    for (qsizetype at = 0; at + Size <= journal.size(); at += Size) {
        const auto r = TConnectionRec::Decode(reinterpret_cast<const std::uint8_t*>(journal.constData() + at));
        if (period.Holds(r.Date))
            out += Bytes(r);
    }
    return out;
}

std::vector<TDatePeriod> Periods(const QByteArray& journal, const QByteArray& extra) {
    // An empty period first: every check scans at least once, also a journal without a dated record.
    std::vector<TDatePeriod> out{TDatePeriod{}};
    for (qsizetype at = 0; at + Size <= journal.size() && out.size() < 60; at += Size) {
        const double date = RecordDate(reinterpret_cast<const std::uint8_t*>(journal.constData() + at));
        // The calendar's own range; beyond it no period of the program is asked for.
        if (!std::isfinite(date) || date < -650000 || date > 2900000)
            continue;
        out.push_back(DayOf(date));
        out.push_back(MonthOf(date));
        out.push_back(YearOf(date));
    }
    // Any period at all, from the input: bounds that are not whole days, reversed, infinite or NaN.
    if (extra.size() >= 16) {
        TDatePeriod p;
        std::memcpy(&p.FirstDay, extra.constData(), 8);
        std::memcpy(&p.EndDay, extra.constData() + 8, 8);
        out.push_back(p);
    }
    return out;
}

void CheckAll(const char* when, const std::vector<TDatePeriod>& periods) {
    const QByteArray journal = fuzz::Get(QStringLiteral("Data.data"));
    for (const TDatePeriod& p : periods) {
        const QByteArray expected = Plain(journal, p);
        QByteArray program;
        {
            TJournal j = OpenJournal();
            j.ForEachInPeriod(p, [&](const TConnectionRec& r) { program += Bytes(r); });
        }
        FUZZ_CHECK(program == expected, "%s: the tray program's scan of %.17g..%.17g found %lld bytes, not %lld", when,
                   p.FirstDay, p.EndDay, static_cast<long long>(program.size()),
                   static_cast<long long>(expected.size()));
        QByteArray reader;
        TJournalReader r;
        r.ForEachInPeriod(p, [&](const TConnectionRec& rec) { reader += Bytes(rec); });
        FUZZ_CHECK(reader == expected, "%s: the command line's scan differs", when);
    }
    TJournal j = OpenJournal();
    FUZZ_CHECK(LoadJournalIndex(j.Handle()).has_value(), "%s: no matching index after a scan", when);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [journalBytes, rest] = fuzz::Split(fuzz::Input(data, size));
    fuzz::Put(QStringLiteral("Data.data"), journalBytes);
    fuzz::Remove(JournalIndexFileName);
    fuzz::Remove(QStringLiteral("Process"));
    const QByteArray extra = rest.mid(Size);
    std::vector<TDatePeriod> periods = Periods(journalBytes, extra);
    CheckAll("first scan", periods);
    CheckAll("through the index", periods);

    // A commit of the rest's first record, if it holds one: the index follows the appended record.
    if (rest.size() >= Size) {
        fuzz::Put(QStringLiteral("Process"), rest.left(Size));
        {
            TJournal j = OpenJournal();
            j.Index();
            CommitCheckpoint(j);
        }
        const double date = RecordDate(reinterpret_cast<const std::uint8_t*>(rest.constData()));
        if (std::isfinite(date) && date > -650000 && date < 2900000)
            periods.push_back(MonthOf(date));
        CheckAll("after a commit", periods);
    }

    // A deletion of the records whose second byte is odd: the new journal's index.
    RemoveFromJournal([](const TConnectionRec& r) { return r.Encode()[1] & 1; });
    CheckAll("after a deletion", periods);
    return 0;
}
