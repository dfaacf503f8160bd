#pragma once

#include "core/Interfase/ConnectionRec.h"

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

private:
    int Fd = -1;
    QString FilePath;
    std::int64_t FileSize = 0;
};

// The journal "Data.data" beside the executable, read-only, record by record. A missing journal has no
// records.
class TJournalReader {
public:
    // Records per read: large reads keep a pass over the journal near the speed of a plain read.
    static constexpr std::size_t BlockRecords = 16384;

    TJournalReader();

    const QString& Path() const { return File.Path(); }
    std::int64_t RecordCount() const { return File.Size() / static_cast<std::int64_t>(TConnectionRec::Size); }
    // Bytes of a trailing partial record: they are never read.
    std::int64_t IgnoredBytes() const { return File.Size() % static_cast<std::int64_t>(TConnectionRec::Size); }

    // Calls fn for every whole record, first to last, decoded straight from the read buffer.
    template <class Fn> void ForEach(Fn&& fn) {
        const std::int64_t count = RecordCount();
        for (std::int64_t first = 0; first < count;) {
            const std::size_t n = ReadBlock(first, count);
            if (n == 0)
                return; // the file became shorter
            for (std::size_t i = 0; i < n; ++i)
                fn(TConnectionRec::Decode(Buffer.data() + i * TConnectionRec::Size));
            first += static_cast<std::int64_t>(n);
        }
    }

    // The bytes of the last whole record, if there is one.
    std::optional<TConnectionRec::TBytes> LastRecordBytes() const;

private:
    // Reads the whole records from first on into Buffer, at most BlockRecords; returns how many.
    std::size_t ReadBlock(std::int64_t first, std::int64_t count);

    TReadOnlyFile File;
    std::vector<std::uint8_t> Buffer;
};

// The record of "Process" beside the executable: the connection being timed, as of its last checkpoint,
// not yet moved into the journal. None when the file is missing or shorter than one record; a longer file
// gives its first record, as the commit of the tray program takes it.
std::optional<TConnectionRec::TBytes> ReadCheckpoint();

} // namespace dialmera
