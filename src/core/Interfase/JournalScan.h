#pragma once

#include "core/Interfase/ConnectionRec.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>

// Every scan of a record file goes through here: the tray program's day view, its deletions and commits,
// and the command line's report, chart and export. Reads are large and land in a buffer on whole pages,
// each starting on a page of the file, so that the kernel copies them at full speed. A scan names its
// records by their place in the file, so that a file of the same records' other data can be read beside
// the journal, range for range.

namespace dialmera {

// Calendar periods: two dates share a day, month or year exactly when their short-date texts agree in
// those characters.
struct TDatePeriod {
    TDateTime FirstDay = 0; // a whole day, inclusive
    TDateTime EndDay = 0;   // a whole day, exclusive
    // With whole-day bounds, floor(date) >= FirstDay exactly when date >= FirstDay, and likewise for
    // EndDay: no floor for each record of the scan. A NaN date lies in no period. Inline: it runs for
    // every record a scan reads.
    bool Holds(TDateTime date) const { return date >= FirstDay && date < EndDay; }
    bool operator==(const TDatePeriod&) const = default;
};

// Records [First, End) of a file, by their place in it.
struct TRecordRange {
    std::int64_t First = 0;
    std::int64_t End = 0;
    friend bool operator==(const TRecordRange&, const TRecordRange&) = default;
};

// Anonymous memory on whole pages, returned to the system when it goes: a program idle in the tray keeps
// no read buffer.
class TPageBuffer {
public:
    TPageBuffer() = default;
    TPageBuffer(TPageBuffer&& other) noexcept;
    TPageBuffer& operator=(TPageBuffer&& other) noexcept;
    TPageBuffer(const TPageBuffer&) = delete;
    TPageBuffer& operator=(const TPageBuffer&) = delete;
    ~TPageBuffer();

    // At least `bytes` (whole pages); what it held before is not kept. Throws std::bad_alloc.
    void Reserve(std::size_t bytes);
    std::uint8_t* Data() const { return Bytes; }
    std::size_t Size() const { return Length; }

private:
    std::uint8_t* Bytes = nullptr;
    std::size_t Length = 0;
};

// Reads the whole records of a file open at a descriptor, which stays the caller's; the buffer lives as
// long as the scanner.
class TRecordScanner {
public:
    // Records per read: 640 KiB, whole pages and whole records.
    static constexpr std::int64_t ChunkRecords = 16384;
    // Every read starts at a multiple of this many records: 20 KiB, the first place where whole pages and
    // whole records meet.
    static constexpr std::int64_t AlignRecords = 512;

    // A failed read throws EInOutError with "<what> «<path>»: <reason>."
    TRecordScanner(const QString& path, const QString& what) : FilePath(path), ReadWhat(what) {}

    // Calls fn(first, bytes) for the records of range, in file order, a chunk at a time: bytes holds whole
    // records, the first of which is record `first`. Returns how many records were read: fewer than the
    // range when the file has become shorter. Throws EInOutError when a read fails.
    template <class Fn> std::int64_t Read(int fd, TRecordRange range, Fn&& fn) {
        std::int64_t at = range.First;
        bool atEnd = false;
        while (at < range.End && !atEnd) {
            const std::span<const std::uint8_t> bytes = ReadChunk(fd, at, range.End, atEnd);
            if (bytes.empty())
                break;
            fn(at, bytes);
            at += static_cast<std::int64_t>(bytes.size() / TConnectionRec::Size);
        }
        return at - range.First;
    }

private:
    // The whole records from `first` on, at most up to `end` and to the end of the chunk that holds first;
    // atEnd when the file ended before that. The buffer is read again only after the caller is done with
    // what it holds.
    std::span<const std::uint8_t> ReadChunk(int fd, std::int64_t first, std::int64_t end, bool& atEnd);

    QString FilePath;
    QString ReadWhat;
    TPageBuffer Buffer;
};

// The date of the record whose bytes start at `record`, without decoding the rest.
inline TDateTime RecordDate(const std::uint8_t* record) {
    return detail::GetLittleEndian(record);
}

} // namespace dialmera
