#pragma once

#include "core/Interfase/ConnectionRec.h"
#include "core/Interfase/JournalIndex.h"
#include "core/Interfase/JournalScan.h"
#include "core/Interfase/Traffic.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

// The three record files beside the executable: the journal of committed connections, the checkpoint of
// the connection being timed, and the scratch file of a deletion. Every operation opens, uses and closes
// its files; errors that reach the caller are EInOutError with a Russian text naming the file.

namespace dialmera {

inline const QString JournalFileName = QStringLiteral("Data.data");
inline const QString CheckpointFileName = QStringLiteral("Process");
inline const QString ScratchFileName = QStringLiteral("DataCopy.data");
// The next checkpoint is written here first and then renamed over "Process", so that a crash never
// leaves a short checkpoint.
inline const QString CheckpointTempFileName = QStringLiteral("Process.tmp");

// The open journal "Data.data". Move-only; closes on destruction.
class TJournal {
public:
    // Records read per block by the scan: large blocks keep a scan of the whole journal near the speed
    // of a plain read of the file.
    static constexpr std::size_t BlockRecords = TRecordScanner::ChunkRecords;

    TJournal(TJournal&& other) noexcept;
    TJournal& operator=(TJournal&& other) noexcept;
    TJournal(const TJournal&) = delete;
    TJournal& operator=(const TJournal&) = delete;
    ~TJournal();

    const QString& Path() const { return FilePath; }
    // Whole records in the file now; bytes of a trailing partial record do not count.
    std::int64_t RecordCount() const;
    // Positions the journal at its first record.
    void Rewind() { Position = 0; }
    // The next whole records from the current position, at most BlockRecords of them; empty at the end.
    // The span stays valid until the next call.
    std::span<const TConnectionRec> NextBlock();
    // The same records as their bytes on disk, a multiple of 40 bytes.
    std::span<const std::uint8_t> NextBytes();
    void Close();

    int Handle() const { return Fd; }

    // Calls fn for every whole record whose date lies in period, in file order: the records, and the order,
    // of a scan of the whole journal. Through the index where it matches the journal; otherwise the
    // journal is read whole, and the index is made on the way and kept for the next scan. fn takes the
    // record, or its number in the journal (from 0) and the record.
    template <class Fn> void ForEachInPeriod(const TDatePeriod& period, Fn&& fn);

    // The index as it stands for the journal now, if one matches (looked for once); the commit keeps it up
    // to date.
    const std::optional<TJournalIndex>& Index();
    // After the journal grew by one record of this date: the index follows, and is kept.
    void IndexAppended(TDateTime date);

private:
    friend TJournal OpenJournal();
    TJournal(int fd, QString path);
    void CheckOpen() const;
    // Reads everything, and keeps the index made on the way: fn(number, record bytes).
    template <class Fn> void ScanWholeAndIndex(Fn&& fn);
    template <class Fn> static void CallWithRecord(Fn& fn, std::int64_t number, const std::uint8_t* record) {
        if constexpr (std::is_invocable_v<Fn&, std::int64_t, const TConnectionRec&>)
            fn(number, TConnectionRec::Decode(record));
        else
            fn(TConnectionRec::Decode(record));
    }

    int Fd = -1;
    QString FilePath;
    std::int64_t Position = 0; // in records
    TRecordScanner Scanner;
    std::vector<TConnectionRec> Records;
    bool IndexLooked = false;
    std::optional<TJournalIndex> KnownIndex;
};

// Opens "Data.data" for reading and writing, positioned at its first record. A missing journal is created
// empty; one that exists but cannot be opened is left as it is and the error is thrown.
TJournal OpenJournal();

// Calls fn for every whole record from the first to the last, in file order.
template <class Fn> void ForEachRecord(TJournal& journal, Fn&& fn) {
    journal.Rewind();
    // Decoded one at a time straight from the read buffer: no second pass over the block.
    for (auto bytes = journal.NextBytes(); !bytes.empty(); bytes = journal.NextBytes())
        for (std::size_t at = 0; at < bytes.size(); at += TConnectionRec::Size)
            fn(TConnectionRec::Decode(bytes.data() + at));
}

// All whole records of the journal, in order.
std::vector<TConnectionRec> ReadAllRecords(TJournal& journal);

template <class Fn> void TJournal::ForEachInPeriod(const TDatePeriod& period, Fn&& fn) {
    CheckOpen();
    const std::optional<TJournalIndex>& index = Index();
    if (!index) {
        ScanWholeAndIndex([&](std::int64_t number, const std::uint8_t* record) {
            if (period.Holds(RecordDate(record)))
                CallWithRecord(fn, number, record);
        });
        return;
    }
    for (const TRecordRange& range : index->RangesFor(period))
        Scanner.Read(Fd, range, [&](std::int64_t first, std::span<const std::uint8_t> bytes) {
            for (std::size_t at = 0; at < bytes.size(); at += TConnectionRec::Size)
                if (period.Holds(RecordDate(bytes.data() + at)))
                    CallWithRecord(fn, first + static_cast<std::int64_t>(at / TConnectionRec::Size), bytes.data() + at);
        });
}

template <class Fn> void TJournal::ScanWholeAndIndex(Fn&& fn) {
    const std::optional<TFileState> before = TFileState::Of(Fd);
    const std::int64_t count = before ? before->Size / static_cast<std::int64_t>(TConnectionRec::Size) : 0;
    TJournalIndex made;
    Scanner.Read(Fd, {0, count}, [&](std::int64_t first, std::span<const std::uint8_t> bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += TConnectionRec::Size) {
            made.Add(RecordDate(bytes.data() + at));
            fn(first + static_cast<std::int64_t>(at / TConnectionRec::Size), bytes.data() + at);
        }
    });
    // Kept only when the journal stayed as it was while it was read.
    if (before && TFileState::Of(Fd) == before && SaveJournalIndex(Fd, made))
        KnownIndex = std::move(made);
}

// Replaces "Process" with this one record. Atomic: after a crash at any point "Process" holds either the
// previous checkpoint or this one, never a part of one. Its traffic goes to "Process.traffic" first; without
// it (its counters could not be read) that file goes, and the record's traffic is unknown. Its share of
// free hours goes to "Process.free" before that, and only while free hours are set; else that file goes.
void WriteCheckpoint(const TConnectionRec& rec, const std::optional<TTraffic>& traffic = std::nullopt,
                     const std::optional<TTraffic>& free = std::nullopt);

// True when "Process" holds a whole record that has not been committed yet. A caller that is about to
// write the first checkpoint of a new record commits first, so that no checkpoint is replaced unseen.
bool CheckpointPending();

// Why "Process" cannot be read when something else than a file takes its place (a folder, a pipe); empty
// when it is missing or a regular file. The commit passes such an entry by without waiting on it.
QString CheckpointProblem();

// Moves the record of "Process" to the end of the journal (over a trailing partial record) and positions
// the journal at its first record. Exactly once: the record is written and synced before "Process" is
// removed, and a checkpoint equal to the journal's last whole record counts as committed already, so a
// crash or a failed removal in between never doubles it. A missing "Process", or one shorter than 40
// bytes, commits nothing. Nothing is thrown: a failure leaves "Process" for the next commit to retry, and
// its text (which file, why) is returned; empty when nothing failed. The record's traffic follows it into
// "Traffic.data" before "Process" goes (CommitCheckpointTraffic); a failure there leaves only the traffic
// unknown and never keeps the record from the journal.
QString CommitCheckpoint(TJournal& journal);

// Rewrites the journal without every record for which remove holds; the kept records keep their order.
// The kept records go to "DataCopy.data" (truncated first) beside the journal's file (the file a link
// points to), which is synced and renamed over it, and its folder synced, so a crash leaves either the
// old journal or the new one, whole. "Process" is not touched. The kept records' traffic goes the same way
// through "TrafficCopy.data", renamed over "Traffic.data" right after the journal: a crash between the two
// renames leaves traffic that names the old journal's records, which the new one's no longer match, so
// theirs shows as unknown, never as another's.
void RemoveFromJournal(const std::function<bool(const TConnectionRec&)>& remove);

// Removes what a crash during a checkpoint or a deletion left: "Process.tmp", "DataCopy.data",
// "TrafficCopy.data" and the new files of "Process.traffic" in the
// data folder, and "DataCopy.data" beside the file a linked journal points to. Only regular files of this
// user, never through a link. Run at start, once this instance holds the data folder.
void RemoveStaleJournalFiles();

// The calendar periods (TDatePeriod) of the scans of the day view and the deletions.
TDatePeriod DayOf(TDateTime date);
TDatePeriod MonthOf(TDateTime date);
TDatePeriod YearOf(TDateTime date);

// Steps of the file operations, in the order they run. Tests stop the process or make a step fail here.
enum class TJournalStep {
    CheckpointWriteTraffic,
    CheckpointCreateTemp,
    CheckpointWriteTemp,
    CheckpointSyncTemp,
    CheckpointRename,
    CheckpointSyncFolder,
    CommitOpenCheckpoint,
    CommitReadCheckpoint,
    CommitAppend,
    CommitSyncJournal,
    CommitAppendTraffic,
    CommitSyncTraffic,
    CommitRemoveCheckpointTraffic,
    CommitRemoveCheckpoint,
    CommitSyncFolder,
    RemoveCreateScratch,
    RemoveCreateTrafficScratch,
    RemoveWriteScratch, // once per block of kept records
    RemoveSyncScratch,
    RemoveWriteTrafficScratch,
    RemoveSyncTrafficScratch,
    RemoveRename,
    RemoveSyncFolder,
    RemoveRenameTraffic,
};
// Called before each step; returning false makes the step fail as if its system call had failed.
// Null (the default) runs every step.
using TJournalStepHook = bool (*)(TJournalStep step);
void SetJournalStepHook(TJournalStepHook hook);

} // namespace dialmera
