#include "core/Interfase/TrafficFiles.h"

#include "core/Interfase/JournalFiles.h"
#include "core/common/Paths.h"

#include <QDir>
#include <algorithm>
#include <bit>

namespace dialmera {

using namespace journalfiles;

namespace {

constexpr std::size_t CheckedSize = 40;

void PutU64(std::uint8_t* out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t GetU64(const std::uint8_t* in) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t{in[i]} << (8 * i);
    return v;
}

// FNV-1a over the record's fields, begun from a value of our own: a record of zeros (a file extended by a
// crash) never passes.
std::uint64_t CheckOf(const std::uint8_t* data) {
    std::uint64_t h = 0xcbf29ce484222325ull ^ 0x5472616666696321ull;
    for (std::size_t i = 0; i < CheckedSize; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

std::int64_t RecordsIn(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    return st.st_size / static_cast<std::int64_t>(TTrafficRec::Size);
}

std::optional<TTrafficRec> ReadRecordAt(int fd, std::int64_t index) {
    TTrafficRec::TBytes bytes;
    if (ReadUpTo(fd, bytes.data(), bytes.size(), static_cast<off_t>(index * TTrafficRec::Size)) !=
        static_cast<ssize_t>(bytes.size()))
        return std::nullopt;
    return TTrafficRec::Decode(bytes.data());
}

// The first readable record whose number is `position` or more (or `count`), in a file in the journal's
// order. Where the search meets a record that cannot be read (its check fails), it goes on record by
// record through what is left of the range: such a record tells nothing of where the others lie.
std::int64_t FirstFrom(int fd, std::int64_t count, std::uint64_t position) {
    std::int64_t lo = 0;
    std::int64_t hi = count;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        const std::optional<TTrafficRec> rec = ReadRecordAt(fd, mid);
        if (!rec) {
            for (std::int64_t i = lo; i < hi; ++i)
                if (const auto r = ReadRecordAt(fd, i); r && r->Position >= position)
                    return i;
            return hi;
        }
        if (rec->Position < position)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

QString Problem(const QString& what, const QString& path) {
    TFileProblem problem;
    problem.Error = errno != 0 ? errno : EIO;
    return FileErrorText(what, path, problem);
}

} // namespace

// ---- The record

TTrafficRec::TBytes TTrafficRec::Encode() const {
    TBytes out{};
    PutU64(out.data() + 0, Position);
    detail::PutLittleEndian(out.data() + 8, Date);
    detail::PutLittleEndian(out.data() + 16, StartTime);
    PutU64(out.data() + 24, Traffic.Received);
    PutU64(out.data() + 32, Traffic.Sent);
    PutU64(out.data() + 40, CheckOf(out.data()));
    return out;
}

std::optional<TTrafficRec> TTrafficRec::Decode(const std::uint8_t* in) {
    if (GetU64(in + 40) != CheckOf(in))
        return std::nullopt;
    TTrafficRec rec;
    rec.Position = GetU64(in + 0);
    rec.Date = detail::GetLittleEndian(in + 8);
    rec.StartTime = detail::GetLittleEndian(in + 16);
    rec.Traffic = {GetU64(in + 24), GetU64(in + 32)};
    return rec;
}

// ---- Reading

TTrafficLookup::TTrafficLookup(const TTrafficFiles& files) {
    TFileProblem problem;
    Fd = OpenRegular(DataFile(QString::fromLatin1(files.Data)), O_RDONLY, problem);
    Count = Fd >= 0 ? std::max<std::int64_t>(0, RecordsIn(Fd)) : 0;
}

TTrafficLookup::TTrafficLookup(TTrafficLookup&& other) noexcept
    : Fd(std::exchange(other.Fd, -1)), Count(std::exchange(other.Count, 0)), Shift(std::exchange(other.Shift, 0)) {}

TTrafficLookup::~TTrafficLookup() {
    if (Fd >= 0)
        ::close(Fd);
}

std::optional<TTrafficRec> TTrafficLookup::At(std::int64_t index) {
    return index < Count ? ReadRecordAt(Fd, index) : std::nullopt;
}

std::optional<TTraffic> TTrafficLookup::Of(std::int64_t position, const TConnectionRec& rec) {
    if (Fd < 0 || position < 0)
        return std::nullopt;
    const auto wanted = static_cast<std::uint64_t>(position);
    // A day's or a month's records come one after another, and their traffic records too: where the last
    // one was found is where the next one lies, in one read instead of a search.
    std::int64_t index = position + Shift;
    std::optional<TTrafficRec> found = index >= 0 ? At(index) : std::nullopt;
    if (!found || found->Position != wanted) {
        index = FirstFrom(Fd, Count, wanted);
        found = At(index);
    }
    if (!found || found->Position != wanted || !found->Names(rec))
        return std::nullopt;
    Shift = index - position;
    return found->Traffic;
}

// ---- Deletions

namespace {
constexpr std::size_t BlockRecords = 4096;
}

TTrafficScan::TTrafficScan(const TTrafficFiles& files) : Path(DataFile(QString::fromLatin1(files.Data))) {
    TFileProblem problem;
    Fd = OpenRegular(Path, O_RDONLY, problem);
    Count = Fd >= 0 ? std::max<std::int64_t>(0, RecordsIn(Fd)) : 0;
}

TTrafficScan::~TTrafficScan() {
    if (Fd >= 0)
        ::close(Fd);
}

std::optional<TTrafficRec> TTrafficScan::Next() {
    for (;;) {
        if (InAt + TTrafficRec::Size <= In.size()) {
            const std::uint8_t* at = In.data() + InAt;
            InAt += TTrafficRec::Size;
            if (auto rec = TTrafficRec::Decode(at))
                return rec;
            continue; // unreadable: its record's traffic is unknown
        }
        if (Read >= Count)
            return std::nullopt;
        const std::int64_t n = std::min<std::int64_t>(BlockRecords, Count - Read);
        In.resize(static_cast<std::size_t>(n) * TTrafficRec::Size);
        const ssize_t got = ReadUpTo(Fd, In.data(), In.size(), static_cast<off_t>(Read * TTrafficRec::Size));
        if (got != static_cast<ssize_t>(In.size()))
            Fail(QStringLiteral("Не удаётся прочитать файл"), Path, got < 0 ? errno : EIO);
        Read += n;
        InAt = 0;
    }
}

std::optional<TTrafficRec> TTrafficScan::RecordOf(std::int64_t position, const TConnectionRec& rec) {
    if (Fd < 0 || position < 0)
        return std::nullopt;
    const auto wanted = static_cast<std::uint64_t>(position);
    while (!Pending || Pending->Position < wanted) {
        Pending = Next();
        if (!Pending)
            return std::nullopt;
    }
    if (Pending->Position != wanted || !Pending->Names(rec))
        return std::nullopt;
    return Pending;
}

void TTrafficScan::SkipTo(std::int64_t position) {
    if (Fd < 0 || position < 0 || (Pending && Pending->Position >= static_cast<std::uint64_t>(position)))
        return;
    const std::int64_t at = FirstFrom(Fd, Count, static_cast<std::uint64_t>(position));
    const std::int64_t next = Read - static_cast<std::int64_t>((In.size() - InAt) / TTrafficRec::Size);
    if (at <= next)
        return; // nothing to skip: the next record read lies at or after it
    Read = at;
    In.clear();
    InAt = 0;
    Pending.reset();
}

TTrafficRewrite::TTrafficRewrite(const TTrafficFiles& files) : Old(files) {
    if (!Old.IsOpen())
        return; // no traffic kept: none to rewrite
    const QString path = DataFile(QString::fromLatin1(files.Data));
    Target = RenameTarget(path);
    Scratch = QFileInfo(Target).absoluteDir().filePath(QString::fromLatin1(files.Scratch));
    TFileProblem problem;
    problem.Error = EIO;
    if (Step(TJournalStep::RemoveCreateTrafficScratch))
        Out = CreateFresh(Scratch, problem, ModeOf(Target));
    if (Out < 0) {
        const QString scratch = std::exchange(Scratch, QString());
        Fail(QStringLiteral("Не удаётся создать файл"), scratch, problem);
    }
}

TTrafficRewrite::~TTrafficRewrite() {
    if (Out >= 0)
        ::close(Out);
    if (!Renamed && !Scratch.isEmpty())
        ::unlink(Native(Scratch).constData());
}

void TTrafficRewrite::Keep(std::int64_t from, std::int64_t to, const TConnectionRec& rec) {
    if (Out < 0)
        return;
    std::optional<TTrafficRec> kept = Old.RecordOf(from, rec);
    if (!kept)
        return;
    kept->Position = static_cast<std::uint64_t>(to);
    const TTrafficRec::TBytes bytes = kept->Encode();
    Kept.insert(Kept.end(), bytes.begin(), bytes.end());
    if (Kept.size() >= BlockRecords * TTrafficRec::Size)
        Flush();
}

void TTrafficRewrite::Flush() {
    if (!Step(TJournalStep::RemoveWriteTrafficScratch) || !WriteAllAt(Out, Kept.data(), Kept.size(), Written))
        Fail(QStringLiteral("Не удаётся записать файл"), Scratch, errno);
    Written += static_cast<off_t>(Kept.size());
    Kept.clear();
}

void TTrafficRewrite::Finish() {
    if (Out < 0)
        return;
    if (!Kept.empty())
        Flush();
    if (!Step(TJournalStep::RemoveSyncTrafficScratch) || !SyncFile(Out) || ::close(std::exchange(Out, -1)) != 0)
        Fail(QStringLiteral("Не удаётся записать файл"), Scratch, errno);
}

bool TTrafficRewrite::Replace() {
    if (Scratch.isEmpty() || Out >= 0)
        return Scratch.isEmpty();
    if (!Step(TJournalStep::RemoveRenameTraffic) || !RenameFile(Scratch, Target)) {
        // The journal is replaced already: the scratch file stays, for the next start to put in place.
        Renamed = true;
        return false;
    }
    Renamed = true;
    SyncFolder(QFileInfo(Target).absolutePath());
    return true;
}

// ---- The checkpoint's traffic

void WriteCheckpointTraffic(const TConnectionRec& rec, const TTraffic& traffic, const TTrafficFiles& files) {
    const QString path = DataFile(QString::fromLatin1(files.Checkpoint));
    TTrafficRec t;
    t.Date = rec.Date;
    t.StartTime = rec.StartTime;
    t.Traffic = traffic;
    const TTrafficRec::TBytes bytes = t.Encode();
    if (!Step(TJournalStep::CheckpointWriteTraffic)) {
        Fail(QStringLiteral("Не удаётся записать файл"), path, errno);
    }
    WriteFileAtomically(path,
                        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                        QStringLiteral("Не удаётся записать файл"));
}

void RemoveCheckpointTraffic(const TTrafficFiles& files) {
    const QString path = DataFile(QString::fromLatin1(files.Checkpoint));
    if (::unlink(Native(path).constData()) != 0 && errno != ENOENT)
        Fail(QStringLiteral("Не удаётся удалить файл"), path, errno);
}

// ---- The commit's part

QString CommitCheckpointTraffic(std::int64_t position, const TConnectionRec& rec, const TTrafficFiles& files) {
    const QString checkpointPath = DataFile(QString::fromLatin1(files.Checkpoint));
    std::optional<TTrafficRec> carried;
    {
        TFileProblem problem;
        const TFd fd(OpenRegular(checkpointPath, O_RDONLY, problem));
        if (!fd.Valid() && !problem.Missing())
            return FileErrorText(QStringLiteral("Не удаётся прочитать файл"), checkpointPath, problem);
        if (fd.Valid())
            carried = ReadRecordAt(fd.Get(), 0);
    }
    if (carried && carried->Names(rec)) {
        const QString path = DataFile(QString::fromLatin1(files.Data));
        const QString what = QStringLiteral("Не удаётся дописать запись в файл трафика");
        TFileProblem problem;
        const TFd fd(OpenRegular(path, O_RDWR | O_CREAT, problem));
        if (!fd.Valid())
            return FileErrorText(what, path, problem);
        errno = 0;
        const std::int64_t count = RecordsIn(fd.Get());
        if (count < 0)
            return Problem(what, path);
        const auto pos = static_cast<std::uint64_t>(position);
        // Mostly after the last record. Over a last record that cannot be read (half written when the power
        // went); not again when the last one is this record's (a commit that did not end); and, when records
        // name this number or later ones (a journal put back from an older copy), in place of them, so that
        // the file stays in the journal's order.
        std::int64_t at = count;
        const std::optional<TTrafficRec> last = count > 0 ? ReadRecordAt(fd.Get(), count - 1) : std::nullopt;
        if (count > 0 && !last)
            at = count - 1;
        else if (last && last->Position == pos && last->Names(rec))
            at = -1;
        else if (last && last->Position >= pos)
            at = FirstFrom(fd.Get(), count, pos);
        if (at >= 0) {
            carried->Position = pos;
            const TTrafficRec::TBytes bytes = carried->Encode();
            const off_t offset = static_cast<off_t>(at * TTrafficRec::Size);
            if (!Step(TJournalStep::CommitAppendTraffic) || (at < count && ::ftruncate(fd.Get(), offset) != 0) ||
                !WriteAllAt(fd.Get(), bytes.data(), bytes.size(), offset))
                return Problem(what, path);
            if (!Step(TJournalStep::CommitSyncTraffic) || !SyncFile(fd.Get()))
                return Problem(what, path);
        }
    }
    // Of this record, or of none that is still to be committed: its part is done.
    if (!Step(TJournalStep::CommitRemoveCheckpointTraffic) ||
        (::unlink(Native(checkpointPath).constData()) != 0 && errno != ENOENT))
        return Problem(QStringLiteral("Не удаётся удалить файл"), checkpointPath);
    return {};
}

} // namespace dialmera
