// The journal "Data.data", its traffic "Traffic.data", the checkpoint "Process" and its traffic
// "Process.traffic", as any bytes. Promises: a record's traffic is only ever that of a readable traffic
// record that names it (its number, date and start), so never another's; the lookup and the pass in journal
// order agree; the commit gives the committed record the checkpoint's traffic when that names it and leaves
// every earlier record's as it was or unknown; a deletion leaves each kept record its own traffic or unknown.

#include "FuzzCommon.h"

#include "core/Interfase/Journal.h"
#include "core/Interfase/TrafficFiles.h"

#include <QFileInfo>
#include <algorithm>
#include <vector>

using namespace dialmera;

namespace {

const std::uint8_t* Data(const QByteArray& b, qsizetype at) {
    return reinterpret_cast<const std::uint8_t*>(b.constData() + at);
}

std::vector<TConnectionRec> Records(const QByteArray& journal) {
    std::vector<TConnectionRec> out;
    for (qsizetype at = 0; at + qsizetype(TConnectionRec::Size) <= journal.size(); at += TConnectionRec::Size)
        out.push_back(TConnectionRec::Decode(Data(journal, at)));
    return out;
}

// Every traffic the file's readable records give the journal's record number i: the only ones a reader may
// answer.
std::vector<TTraffic> Candidates(const QByteArray& traffic, std::uint64_t i, const TConnectionRec& rec) {
    std::vector<TTraffic> out;
    for (qsizetype at = 0; at + qsizetype(TTrafficRec::Size) <= traffic.size(); at += TTrafficRec::Size)
        if (const auto t = TTrafficRec::Decode(Data(traffic, at)); t && t->Position == i && t->Names(rec))
            out.push_back(t->Traffic);
    return out;
}

bool OneOf(const std::optional<TTraffic>& t, const std::vector<TTraffic>& candidates) {
    return !t || std::find(candidates.begin(), candidates.end(), *t) != candidates.end();
}

// Each record's traffic, by the lookup, checked against the file's bytes; and by the pass in journal order.
std::vector<std::optional<TTraffic>> TrafficOfAll(const char* when) {
    const QByteArray journal = fuzz::Get(JournalFileName);
    const QByteArray traffic = fuzz::Get(TrafficFileName);
    const std::vector<TConnectionRec> records = Records(journal);
    std::vector<std::optional<TTraffic>> out;
    TTrafficLookup lookup;
    TTrafficScan scan;
    TTrafficScan skipping; // goes to every third record by a skip, as a month's report does
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i % 3 == 0) {
            skipping.SkipTo(static_cast<std::int64_t>(i));
            FUZZ_CHECK(OneOf(skipping.Of(static_cast<std::int64_t>(i), records[i]), Candidates(traffic, i, records[i])),
                       "%s: the skip gave record %zu another's traffic", when, i);
        }
        const std::optional<TTraffic> t = lookup.Of(static_cast<std::int64_t>(i), records[i]);
        FUZZ_CHECK(OneOf(t, Candidates(traffic, i, records[i])), "%s: record %zu has traffic that is not its own", when,
                   i);
        const std::optional<TTraffic> s = scan.Of(static_cast<std::int64_t>(i), records[i]);
        FUZZ_CHECK(OneOf(s, Candidates(traffic, i, records[i])), "%s: the pass gave record %zu another's traffic", when,
                   i);
        out.push_back(t);
    }
    return out;
}

void PutOrRemove(const QString& name, const QByteArray& bytes) {
    if (bytes.isEmpty())
        fuzz::Remove(name);
    else
        fuzz::Put(name, bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [files, checkpoints] = fuzz::Split(fuzz::Input(data, size));
    const auto [journalBytes, trafficBytes] = fuzz::Split(files);
    const auto [checkpointBytes, checkpointTrafficBytes] = fuzz::Split(checkpoints);
    fuzz::Put(JournalFileName, journalBytes);
    PutOrRemove(TrafficFileName, trafficBytes);
    PutOrRemove(CheckpointFileName, checkpointBytes);
    PutOrRemove(CheckpointTrafficFileName, checkpointTrafficBytes);

    const std::vector<std::optional<TTraffic>> before = TrafficOfAll("as given");

    // The commit.
    {
        TJournal journal = OpenJournal();
        CommitCheckpoint(journal);
    }
    const std::vector<std::optional<TTraffic>> committed = TrafficOfAll("after the commit");
    const std::vector<TConnectionRec> records = Records(fuzz::Get(JournalFileName));
    FUZZ_CHECK(committed.size() >= before.size());
    // Earlier records: what the file gave them before, or unknown.
    for (std::size_t i = 0; i < before.size() && i + 1 < committed.size(); ++i)
        FUZZ_CHECK(OneOf(committed[i], Candidates(trafficBytes, i, records[i])),
                   "the commit gave record %zu another traffic", i);
    // The committed one: its checkpoint's traffic, or what the file named it by already.
    if (committed.size() > before.size()) {
        const std::size_t last = committed.size() - 1;
        std::vector<TTraffic> own = Candidates(trafficBytes, last, records[last]);
        if (checkpointTrafficBytes.size() >= qsizetype(TTrafficRec::Size))
            if (const auto carried = TTrafficRec::Decode(Data(checkpointTrafficBytes, 0));
                carried && carried->Names(records[last]))
                own.push_back(carried->Traffic);
        FUZZ_CHECK(OneOf(committed[last], own), "the committed record has another's traffic");
    }
    FUZZ_CHECK(!QFileInfo::exists(fuzz::DataPath(CheckpointFileName)) ||
                   checkpointBytes.size() < qsizetype(TConnectionRec::Size),
               "\"Process\" stayed after the commit");

    // A deletion: records whose first byte is odd go; the others keep their own traffic or none.
    const QByteArray trafficBefore = fuzz::Get(TrafficFileName);
    std::vector<std::size_t> kept; // the kept records' numbers before the deletion
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!(records[i].Encode()[0] & 1))
            kept.push_back(i);
    RemoveFromJournal([](const TConnectionRec& r) { return r.Encode()[0] & 1; });
    const std::vector<std::optional<TTraffic>> after = TrafficOfAll("after the deletion");
    FUZZ_CHECK(after.size() == kept.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        FUZZ_CHECK(OneOf(after[i], Candidates(trafficBefore, kept[i], records[kept[i]])),
                   "the deletion gave kept record %zu another's traffic", i);
    FUZZ_CHECK(!QFileInfo::exists(fuzz::DataPath(TrafficScratchFileName)), "the traffic's scratch file stayed");
    return 0;
}
