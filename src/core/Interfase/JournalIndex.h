#pragma once

#include "core/Interfase/JournalScan.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Where the dates of the journal lie, kept beside it in "Data.index" so that the figures of one month are
// found without reading every year. The journal is in date order but for clock changes and hand edits;
// the index holds, for each block of records in file order, the block's earliest and latest date, so that
// a scan of a period reads only the blocks whose dates reach into it, wherever they lie. The records it
// visits are exactly those a scan of the whole journal would find in the period, in the same order, so
// every sum comes out the same to the last bit.
//
// The index is a cache: it names the state of the journal it was made for (the file, its length, its
// times of change and its last record) and is used only while the journal is in that state; otherwise
// the journal is read whole and the index made anew. It is written through a new file renamed over the
// old one and never synced: whatever a power cut leaves of it is either the index of an earlier state of
// the journal, which no longer matches, or a torn file, which its checksum refuses.

namespace dialmera {

inline const QString JournalIndexFileName = QStringLiteral("Data.index");
// The next index is written here first and then renamed over "Data.index".
inline const QString JournalIndexTempFileName = QStringLiteral("Data.index.tmp");

// One state of a file: a write, a truncation, a replacement or a change of its mode changes one of these.
struct TFileState {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedSec = 0;
    std::int64_t ModifiedNsec = 0;
    std::int64_t ChangedSec = 0;
    std::int64_t ChangedNsec = 0;
    friend bool operator==(const TFileState&, const TFileState&) = default;

    // The file open at fd as it is now; none when it cannot be looked at.
    static std::optional<TFileState> Of(int fd);
};

class TJournalIndex {
public:
    // Records per block: 160 KiB of the journal, whole pages. A month of a busy journal is a few blocks.
    static constexpr std::int64_t BlockRecords = 4096;

    std::int64_t Records() const { return Count; }
    std::size_t Blocks() const { return Earliest.size(); }
    // The date of the next record of the journal.
    void Add(TDateTime date);
    // The ranges of records that can hold dates of the period, in file order; every record of the period
    // lies in one of them.
    std::vector<TRecordRange> RangesFor(const TDatePeriod& period) const;

    // The bytes of "Data.index" for the journal in that state, whose last whole record is `last`.
    QByteArray Encode(const TFileState& journal, const TConnectionRec::TBytes& last, std::int64_t writtenSec) const;
    // The index that bytes hold when they were made for the journal in exactly this state, with this
    // last record and as many records as it has; none for anything else: another file or state, a torn
    // or foreign file, a journal changed within the same second on a file system that keeps only seconds.
    static std::optional<TJournalIndex> Decode(const QByteArray& bytes, const TFileState& journal,
                                               const std::optional<TConnectionRec::TBytes>& last);

    friend bool operator==(const TJournalIndex&, const TJournalIndex&) = default;

private:
    std::int64_t Count = 0;
    // Per block; a block of NaN dates only has none (earliest +inf, latest -inf) and is never read.
    std::vector<double> Earliest;
    std::vector<double> Latest;
};

// The bytes of the last whole record of the file open at fd, when it has one.
std::optional<TConnectionRec::TBytes> LastRecordAt(int fd, std::int64_t size);

// The index in the data folder, when it was made for the journal open at fd as the journal is now (and,
// with a length given, the journal is still that long).
std::optional<TJournalIndex> LoadJournalIndex(int journalFd, std::optional<std::int64_t> size = std::nullopt);
// Writes the index for the journal open at fd as it is now (the caller has just made it or brought it up
// to date). False when it could not be written; nothing is reported: the next scan reads the journal whole
// and tries again.
bool SaveJournalIndex(int journalFd, const TJournalIndex& index);

} // namespace dialmera
