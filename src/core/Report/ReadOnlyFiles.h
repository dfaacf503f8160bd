#pragma once

#include "core/Interfase/ConnectionRec.h"
#include "core/Interfase/JournalIndex.h"
#include "core/Interfase/JournalScan.h"
#include "core/Interfase/Traffic.h"
#include "core/Interfase/TrafficFiles.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The program's data files as the command-line commands read them: opened read-only and never created,
// written, locked or removed, so that the commands run beside the tray program, which may be writing
// them at the same moment. Errors are EInOutError with a Russian text naming the file.

namespace dialmera {

// One file opened read-only. Only a regular file is read: a FIFO, a folder or a device is refused without
// waiting on it (the open does not block).
class TReadOnlyFile {
public:
    // A missing file gives an object that is not open; any other failure throws.
    explicit TReadOnlyFile(const QString& path);
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;
    ~TReadOnlyFile();

    bool IsOpen() const { return Fd >= 0; }
    const QString& Path() const { return FilePath; }
    // The length when it was opened; 0 when not open. What the tray program appends later is not read.
    std::int64_t Size() const { return FileSize; }
    // Reads size bytes at offset; fewer only where the file has become shorter since it was opened.
    std::size_t ReadAt(std::uint8_t* data, std::size_t size, std::int64_t offset) const;
    int Handle() const { return Fd; }

private:
    int Fd = -1;
    QString FilePath;
    std::int64_t FileSize = 0;
};

// The journal "Data.data" beside the executable, read-only, record by record. A missing journal has no
// records. The index beside it is used where it matches the journal; it is never written here.
class TJournalReader {
public:
    // Records per read: large reads keep a pass over the journal near the speed of a plain read.
    static constexpr std::size_t BlockRecords = TRecordScanner::ChunkRecords;

    TJournalReader();

    const QString& Path() const { return File.Path(); }
    std::int64_t RecordCount() const { return File.Size() / static_cast<std::int64_t>(TConnectionRec::Size); }
    // Bytes of a trailing partial record: they are never read.
    std::int64_t IgnoredBytes() const { return File.Size() % static_cast<std::int64_t>(TConnectionRec::Size); }

    // Calls fn for every whole record, first to last, decoded straight from the read buffer.
    template <class Fn> void ForEach(Fn&& fn) {
        if (!File.IsOpen())
            return;
        Scanner.Read(File.Handle(), {0, RecordCount()}, [&](std::int64_t, std::span<const std::uint8_t> bytes) {
            for (std::size_t at = 0; at < bytes.size(); at += TConnectionRec::Size)
                fn(TConnectionRec::Decode(bytes.data() + at));
        });
    }

    // The same with each record's number in the journal, from 0: fn(number, record).
    template <class Fn> void ForEachNumbered(Fn&& fn) {
        if (!File.IsOpen())
            return;
        Scanner.Read(File.Handle(), {0, RecordCount()}, [&](std::int64_t first, std::span<const std::uint8_t> bytes) {
            for (std::size_t at = 0; at < bytes.size(); at += TConnectionRec::Size)
                fn(first + static_cast<std::int64_t>(at / TConnectionRec::Size),
                   TConnectionRec::Decode(bytes.data() + at));
        });
    }

    // Calls fn for every whole record whose date lies in period, in file order, as ForEach with the
    // period's test would: through the index when it was made for the journal as it was opened.
    template <class Fn> void ForEachInPeriod(const TDatePeriod& period, Fn&& fn) {
        ForEachNumberedInPeriod(period, [&](std::int64_t, const TConnectionRec& rec) { fn(rec); });
    }

    // The same with each record's number in the journal, from 0: fn(number, record).
    template <class Fn> void ForEachNumberedInPeriod(const TDatePeriod& period, Fn&& fn) {
        if (!File.IsOpen())
            return;
        const std::optional<TJournalIndex> index = MatchingIndex();
        const std::vector<TRecordRange> ranges =
            index ? index->RangesFor(period) : std::vector<TRecordRange>{{0, RecordCount()}};
        for (const TRecordRange& range : ranges)
            Scanner.Read(File.Handle(), range, [&](std::int64_t first, std::span<const std::uint8_t> bytes) {
                for (std::size_t at = 0; at < bytes.size(); at += TConnectionRec::Size)
                    if (period.Holds(RecordDate(bytes.data() + at)))
                        fn(first + static_cast<std::int64_t>(at / TConnectionRec::Size),
                           TConnectionRec::Decode(bytes.data() + at));
            });
    }

    // The bytes of the last whole record, if there is one.
    std::optional<TConnectionRec::TBytes> LastRecordBytes() const;

private:
    // The index, when it matches the journal now and the journal is still as long as when it was opened.
    std::optional<TJournalIndex> MatchingIndex() const;

    TReadOnlyFile File;
    TRecordScanner Scanner;
};

// The record of "Process" beside the executable: the connection being timed, as of its last checkpoint,
// not yet moved into the journal. None when the file is missing or shorter than one record; a longer file
// gives its first record, as the commit of the tray program takes it.
std::optional<TConnectionRec::TBytes> ReadCheckpoint();

// The traffic of the checkpoint's record `rec` from "Process.traffic": none when the file is missing, cannot
// be read whole, fails its check or names another record; its free share from "Process.free" alike.
std::optional<TTraffic> ReadCheckpointTraffic(const TConnectionRec& rec, const TTrafficFiles& files = MovedTraffic);

} // namespace dialmera
