/*
 * Builds, stores and reloads the date bounds of the journal's blocks. Add grows the two lists
 * record by record, and RangesFor turns them into the record ranges worth reading.
 * SaveJournalIndex takes the journal's state and last record, lets Encode lay them out with the
 * bounds and renames the result into place. LoadJournalIndex takes the same two facts afresh, and
 * Decode accepts the stored bytes only when they agree. Encode and Decode share one byte layout,
 * so neither can change alone. Failures come back as false or an empty optional.
 */
#include "core/Interfase/JournalIndex.h"

#include "core/common/Paths.h"

#include <QFile>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace dialmera {

namespace {

// "Data.index": a header, the last record, two dates per block and a checksum of all before it; every
// number little-endian.
constexpr char Magic[4] = {'D', 'M', 'J', 'I'};
constexpr std::uint32_t Version = 1;
// Magic takes bytes 0 to 3, the version and block length 4 to 11, zeros 12 to 15; eight numbers of
// 8 bytes follow from 16 to 79. Decode reads them at these fixed offsets.
constexpr std::size_t HeaderSize = 80;
constexpr std::size_t BlocksAt = HeaderSize + TConnectionRec::Size;
constexpr std::size_t BlockSize = 16;
constexpr std::size_t SumSize = 8;
// A file system that keeps whole seconds can change the journal twice within one second and show the
// same times: an index made within this many seconds of the change is not trusted there.
constexpr std::int64_t CoarseSeconds = 2;

void PutU64(QByteArray& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.append(static_cast<char>(v >> (8 * i)));
}

// Does not check bounds: Decode calls it only after the length of the whole file has been found
// right.
std::uint64_t GetU64(const QByteArray& in, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t{static_cast<std::uint8_t>(in[static_cast<qsizetype>(at) + i])} << (8 * i);
    return v;
}

// Stores the bit pattern, so infinities and every last bit of a date survive the round trip.
void PutDouble(QByteArray& out, double v) {
    PutU64(out, std::bit_cast<std::uint64_t>(v));
}

double GetDouble(const QByteArray& in, std::size_t at) {
    return std::bit_cast<double>(GetU64(in, at));
}

// FNV-1a, 64 bits: enough to tell a torn or foreign file from the one we wrote.
std::uint64_t Checksum(const char* data, std::size_t size) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        // Without the cast, a negative char would be sign-extended and flip the upper bits of the
        // sum too.
        h ^= static_cast<std::uint8_t>(data[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

// Rounds up, so a partly filled last block counts: 4096 records make 1 block, 4097 make 2, none
// make 0.
std::size_t BlocksFor(std::int64_t records) {
    return static_cast<std::size_t>((records + TJournalIndex::BlockRecords - 1) / TJournalIndex::BlockRecords);
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// The whole of a regular file at path that is no longer than limit; none otherwise.
std::optional<QByteArray> ReadSmallFile(const QString& path, std::int64_t limit) {
    int fd;
    // O_NOFOLLOW makes a link at this name fail, and O_NONBLOCK keeps the open from waiting on a
    // pipe; the type is then checked on the open descriptor, so it is that of the very file being
    // read.
    do
        fd = ::open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    std::optional<QByteArray> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit) {
        QByteArray bytes(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(bytes.size())) {
            const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // The buffer starts uninitialized, so it is handed out only when every byte has been
        // filled; a file that shrank meanwhile gives none.
        if (done == static_cast<std::size_t>(bytes.size()))
            out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

} // namespace

std::optional<TFileState> TFileState::Of(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    TFileState s;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    s.Size = st.st_size;
    s.ModifiedSec = st.st_mtim.tv_sec;
    s.ModifiedNsec = st.st_mtim.tv_nsec;
    s.ChangedSec = st.st_ctim.tv_sec;
    s.ChangedNsec = st.st_ctim.tv_nsec;
    return s;
}

void TJournalIndex::Add(TDateTime date) {
    // Record 0 opens the first block, record 4096 the second. The reversed infinities let the
    // first date that is not NaN set both bounds.
    if (Count % BlockRecords == 0) {
        Earliest.push_back(std::numeric_limits<double>::infinity());
        Latest.push_back(-std::numeric_limits<double>::infinity());
    }
    ++Count;
    // A NaN date lies in no period: it widens nothing (both comparisons are false).
    if (date < Earliest.back())
        Earliest.back() = date;
    // Not an else of the test above: the first date of a block has to set both bounds.
    if (date > Latest.back())
        Latest.back() = date;
}

std::vector<TRecordRange> TJournalIndex::RangesFor(const TDatePeriod& period) const {
    std::vector<TRecordRange> ranges;
    for (std::size_t b = 0; b < Earliest.size(); ++b) {
        // Some date d of the block has Earliest <= d <= Latest; the period holds FirstDay <= d < EndDay.
        if (!(Latest[b] >= period.FirstDay && Earliest[b] < period.EndDay))
            continue;
        const std::int64_t first = static_cast<std::int64_t>(b) * BlockRecords;
        // The last block may be short: with 10000 records, block 2 is [8192, 10000).
        const std::int64_t end = std::min(Count, first + BlockRecords);
        // Neighbouring blocks join into one range: blocks 1 and 2 of 10000 records give [4096,
        // 10000), so a scan is not broken at each block.
        if (!ranges.empty() && ranges.back().End == first)
            ranges.back().End = end;
        else
            ranges.push_back({first, end});
    }
    return ranges;
}

QByteArray TJournalIndex::Encode(const TFileState& journal, const TConnectionRec::TBytes& last,
                                 std::int64_t writtenSec) const {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(BlocksAt + Earliest.size() * BlockSize + SumSize));
    out.append(Magic, sizeof Magic);
    // The version fills the low half and the block length the high half, so a change of either
    // makes Decode refuse older files.
    PutU64(out, Version | (std::uint64_t{BlockRecords} << 32));
    out.append(4, '\0');
    PutU64(out, journal.Device);
    PutU64(out, journal.Inode);
    PutU64(out, static_cast<std::uint64_t>(journal.Size));
    PutU64(out, static_cast<std::uint64_t>(journal.ModifiedSec));
    PutU64(out, static_cast<std::uint64_t>(journal.ModifiedNsec));
    PutU64(out, static_cast<std::uint64_t>(journal.ChangedSec));
    PutU64(out, static_cast<std::uint64_t>(journal.ChangedNsec));
    PutU64(out, static_cast<std::uint64_t>(writtenSec));
    out.append(reinterpret_cast<const char*>(last.data()), static_cast<qsizetype>(last.size()));
    for (std::size_t b = 0; b < Earliest.size(); ++b) {
        PutDouble(out, Earliest[b]);
        PutDouble(out, Latest[b]);
    }
    // The sum is computed before its own bytes are appended, so it covers exactly what precedes
    // it.
    PutU64(out, Checksum(out.constData(), static_cast<std::size_t>(out.size())));
    return out;
}

std::optional<TJournalIndex> TJournalIndex::Decode(const QByteArray& bytes, const TFileState& journal,
                                                   const std::optional<TConnectionRec::TBytes>& last) {
    // Integer division leaves a partial record at the end out of the count.
    const std::int64_t records = journal.Size / static_cast<std::int64_t>(TConnectionRec::Size);
    const std::size_t blocks = BlocksFor(records);
    // This exact length test comes first because every later read relies on it. A journal of 10000
    // records has 3 blocks, so the index must be 120 + 3 * 16 + 8 = 176 bytes.
    if (static_cast<std::size_t>(bytes.size()) != BlocksAt + blocks * BlockSize + SumSize ||
        std::memcmp(bytes.constData(), Magic, sizeof Magic) != 0)
        return std::nullopt;
    const std::size_t sumAt = static_cast<std::size_t>(bytes.size()) - SumSize;
    if (GetU64(bytes, sumAt) != Checksum(bytes.constData(), sumAt))
        return std::nullopt;
    TFileState made;
    made.Device = GetU64(bytes, 16);
    made.Inode = GetU64(bytes, 24);
    made.Size = static_cast<std::int64_t>(GetU64(bytes, 32));
    made.ModifiedSec = static_cast<std::int64_t>(GetU64(bytes, 40));
    made.ModifiedNsec = static_cast<std::int64_t>(GetU64(bytes, 48));
    made.ChangedSec = static_cast<std::int64_t>(GetU64(bytes, 56));
    made.ChangedNsec = static_cast<std::int64_t>(GetU64(bytes, 64));
    const auto writtenSec = static_cast<std::int64_t>(GetU64(bytes, 72));
    if (GetU64(bytes, 4) != (Version | (std::uint64_t{BlockRecords} << 32)) || made != journal)
        return std::nullopt;
    // Both nanosecond fields at zero suggest whole-second times. For a change at second 1000, an
    // index written at 1000 or 1001 is refused and one written at 1002 accepted.
    if (journal.ModifiedNsec == 0 && journal.ChangedNsec == 0 && writtenSec < journal.ChangedSec + CoarseSeconds)
        return std::nullopt;
    TConnectionRec::TBytes held;
    std::memcpy(held.data(), bytes.constData() + HeaderSize, held.size());
    // An empty journal has no last record, so the bytes held for it are not compared.
    if (records > 0 && (!last || *last != held))
        return std::nullopt;
    TJournalIndex index;
    index.Count = records;
    index.Earliest.resize(blocks);
    index.Latest.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        index.Earliest[b] = GetDouble(bytes, BlocksAt + b * BlockSize);
        index.Latest[b] = GetDouble(bytes, BlocksAt + b * BlockSize + 8);
    }
    return index;
}

std::optional<TConnectionRec::TBytes> LastRecordAt(int fd, std::int64_t size) {
    constexpr auto Size = static_cast<std::int64_t>(TConnectionRec::Size);
    const std::int64_t count = size / Size;
    if (count == 0)
        return std::nullopt;
    TConnectionRec::TBytes bytes{};
    ssize_t n;
    // Reads by position, so the descriptor's own offset, which the caller may be using, does not
    // move. With records of 40 bytes and a size of 100, the last whole record starts at 40.
    do
        n = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>((count - 1) * Size));
    while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(bytes.size()))
        return std::nullopt;
    return bytes;
}

std::optional<TJournalIndex> LoadJournalIndex(int journalFd, std::optional<std::int64_t> size) {
    const std::optional<TFileState> journal = TFileState::Of(journalFd);
    if (!journal || (size && journal->Size != *size))
        return std::nullopt;
    const std::int64_t records = journal->Size / static_cast<std::int64_t>(TConnectionRec::Size);
    // The largest index this journal can have; a longer file is turned away before memory is
    // allocated for it.
    const auto limit = static_cast<std::int64_t>(BlocksAt + BlocksFor(records) * BlockSize + SumSize);
    const std::optional<QByteArray> bytes = ReadSmallFile(DataFile(JournalIndexFileName), limit);
    if (!bytes)
        return std::nullopt;
    return TJournalIndex::Decode(*bytes, *journal, LastRecordAt(journalFd, journal->Size));
}

bool SaveJournalIndex(int journalFd, const TJournalIndex& index) {
    const std::optional<TFileState> journal = TFileState::Of(journalFd);
    // The index must cover just the whole records the file has now, or its block bounds would be
    // stored for a different journal.
    if (!journal || journal->Size / static_cast<std::int64_t>(TConnectionRec::Size) != index.Records())
        return false;
    const std::optional<TConnectionRec::TBytes> last = LastRecordAt(journalFd, journal->Size);
    if (index.Records() > 0 && !last)
        return false;
    // Zeros fill the place of the last record when the journal is empty. The current time is what
    // Decode later weighs against the time of change.
    const QByteArray bytes = index.Encode(*journal, last.value_or(TConnectionRec::TBytes{}), ::time(nullptr));

    const QByteArray temp = Native(DataFile(JournalIndexTempFileName));
    const QByteArray path = Native(DataFile(JournalIndexFileName));
    // Something else than a file of ours in either place is left alone, and no index is kept.
    struct stat st;
    // lstat looks at the name itself, so a link counts as something else and is not replaced.
    if (::lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
    // A regular file left by an earlier attempt has to go, because O_EXCL below refuses an
    // existing name.
    if (::lstat(temp.constData(), &st) == 0 && (!S_ISREG(st.st_mode) || ::unlink(temp.constData()) != 0))
        return false;
    int fd;
    do
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(bytes.size())) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // close stands first so that it runs even after a short write; its own failure also counts as
    // a failed write.
    const bool written = ::close(fd) == 0 && done == static_cast<std::size_t>(bytes.size());
    // The rename swaps the name in one step: a reader opens either the old index or the complete
    // new one. On failure the temporary file is removed and the old index stays.
    if (!written || ::rename(temp.constData(), path.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

} // namespace dialmera
