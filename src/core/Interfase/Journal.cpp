#include "core/Interfase/Journal.h"

#include "core/common/Errors.h"
#include "core/common/Files.h"
#include "core/common/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dialmera {

namespace {

TJournalStepHook& StepHook() {
    static TJournalStepHook hook = nullptr;
    return hook;
}

// False when a test makes this step fail; errno is then set as a failed system call would set it.
bool Step(TJournalStep step) {
    if (StepHook() && !StepHook()(step)) {
        errno = EIO;
        return false;
    }
    return true;
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

[[noreturn]] void Fail(const QString& what, const QString& path, int error) {
    TFileProblem problem;
    problem.Error = error;
    throw EInOutError(FileErrorText(what, path, problem));
}

[[noreturn]] void Fail(const QString& what, const QString& path, const TFileProblem& problem) {
    throw EInOutError(FileErrorText(what, path, problem));
}

// A new, empty file of our own at path, to be renamed over another later. Whatever held the name before
// (a file left by a failure, or a link: its target is never written) goes first; an entry of another
// kind is named and left alone. With keepMode the new file takes that mode, else the usual one.
int CreateFresh(const QString& path, TFileProblem& problem, std::optional<mode_t> keepMode = {}) {
    const QByteArray name = Native(path);
    problem = {};
    struct stat st;
    if (::lstat(name.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            problem.Mode = st.st_mode;
            return -1;
        }
        if (::unlink(name.constData()) != 0 && errno != ENOENT) {
            problem.Error = errno;
            return -1;
        }
    }
    int fd;
    do
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        problem.Error = errno;
        return -1;
    }
    if (keepMode)
        ::fchmod(fd, *keepMode);
    return fd;
}

// The mode of a regular file at path (through a link), if there is one.
std::optional<mode_t> ModeOf(const QString& path) {
    struct stat st;
    if (::stat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return st.st_mode & 07777;
}

// Where a rename replaces path: the file a link there points to, so that the link stays a link.
QString RenameTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? path : target;
}

// Refuses an entry at path that is not a regular file: a rename would silently replace it.
void RequireFileOrNothing(const QString& what, const QString& path) {
    struct stat st;
    if (::stat(Native(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        TFileProblem problem;
        problem.Mode = st.st_mode;
        Fail(what, path, problem);
    }
}

// A descriptor that is closed on every path.
class TFd {
public:
    explicit TFd(int fd = -1) : Fd(fd) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() { Close(); }
    void Reset(int fd) {
        Close();
        Fd = fd;
    }
    int Get() const { return Fd; }
    bool Valid() const { return Fd >= 0; }
    // Returns the result of close(2), so that a failed close of a written file is not missed.
    int Close() {
        int rc = 0;
        if (Fd >= 0)
            rc = ::close(std::exchange(Fd, -1));
        return rc;
    }

private:
    int Fd;
};

// Writes all of data at offset; false on any failure.
bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Reads up to size bytes at offset, fewer only at the end of the file; -1 on failure.
ssize_t ReadUpTo(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool SyncFile(int fd) {
    int rc;
    do
        rc = ::fsync(fd);
    while (rc < 0 && errno == EINTR);
    return rc == 0;
}

bool RenameFile(const QString& from, const QString& to) {
    return ::rename(Native(from).constData(), Native(to).constData()) == 0;
}

std::int64_t FileSize(int fd, const QString& path) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        Fail(QStringLiteral("Не удаётся прочитать файл"), path, errno);
    return st.st_size;
}

} // namespace

void SetJournalStepHook(TJournalStepHook hook) {
    StepHook() = hook;
}

// ---- TJournal

TJournal::TJournal(int fd, QString path)
    : Fd(fd), FilePath(std::move(path)), Scanner(FilePath, QStringLiteral("Не удаётся прочитать файл журнала")) {}

TJournal::TJournal(TJournal&& other) noexcept
    : Fd(std::exchange(other.Fd, -1)), FilePath(std::move(other.FilePath)), Position(other.Position),
      Scanner(std::move(other.Scanner)), Records(std::move(other.Records)), IndexLooked(other.IndexLooked),
      KnownIndex(std::move(other.KnownIndex)) {}

TJournal& TJournal::operator=(TJournal&& other) noexcept {
    if (this != &other) {
        Close();
        Fd = std::exchange(other.Fd, -1);
        FilePath = std::move(other.FilePath);
        Position = other.Position;
        Scanner = std::move(other.Scanner);
        Records = std::move(other.Records);
        IndexLooked = other.IndexLooked;
        KnownIndex = std::move(other.KnownIndex);
    }
    return *this;
}

TJournal::~TJournal() {
    Close();
}

void TJournal::Close() {
    if (Fd >= 0)
        ::close(std::exchange(Fd, -1));
}

void TJournal::CheckOpen() const {
    if (Fd < 0)
        throw EInOutError(QStringLiteral("Файл журнала \"%1\" не открыт.").arg(FilePath));
}

std::int64_t TJournal::RecordCount() const {
    return FileSize(Fd, FilePath) / static_cast<std::int64_t>(TConnectionRec::Size);
}

std::span<const std::uint8_t> TJournal::NextBytes() {
    CheckOpen();
    std::span<const std::uint8_t> block;
    // To the end of the chunk that holds Position: one read. A short read happens only at the end of the
    // file, and its partial record is never read.
    const std::int64_t end = Position - Position % TRecordScanner::AlignRecords + TRecordScanner::ChunkRecords;
    Position +=
        Scanner.Read(Fd, {Position, end}, [&](std::int64_t, std::span<const std::uint8_t> bytes) { block = bytes; });
    return block;
}

std::span<const TConnectionRec> TJournal::NextBlock() {
    const auto bytes = NextBytes();
    const std::size_t count = bytes.size() / TConnectionRec::Size;
    Records.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        Records[i] = TConnectionRec::Decode(bytes.data() + i * TConnectionRec::Size);
    return {Records.data(), count};
}

const std::optional<TJournalIndex>& TJournal::Index() {
    if (!IndexLooked && Fd >= 0) {
        IndexLooked = true;
        KnownIndex = LoadJournalIndex(Fd);
    }
    return KnownIndex;
}

void TJournal::IndexAppended(TDateTime date) {
    if (!KnownIndex)
        return;
    KnownIndex->Add(date);
    if (!SaveJournalIndex(Fd, *KnownIndex))
        KnownIndex.reset();
}

TJournal OpenJournal() {
    const QString path = DataFile(JournalFileName);
    // Only a regular file, never waited on; anything else is named and left as it is.
    TFileProblem problem;
    int fd = OpenRegular(path, O_RDWR, problem);
    if (fd < 0 && problem.Missing()) {
        // O_EXCL: a journal that appeared meanwhile is opened, never truncated.
        fd = OpenRegular(path, O_RDWR | O_CREAT | O_EXCL, problem);
        const bool created = fd >= 0;
        if (fd < 0 && problem.Error == EEXIST)
            fd = OpenRegular(path, O_RDWR, problem);
        if (fd < 0)
            Fail(QStringLiteral("Не удаётся создать файл журнала"), path, problem);
        // The new journal's entry reaches the disk, so that a power cut never takes back its creation.
        if (created) {
            SyncFile(fd);
            SyncFolder(DataFolder());
        }
    } else if (fd < 0) {
        Fail(QStringLiteral("Не удаётся открыть файл журнала"), path, problem);
    }
    return TJournal(fd, path);
}

std::vector<TConnectionRec> ReadAllRecords(TJournal& journal) {
    std::vector<TConnectionRec> all;
    ForEachRecord(journal, [&](const TConnectionRec& rec) { all.push_back(rec); });
    return all;
}

// ---- Checkpoint

void WriteCheckpoint(const TConnectionRec& rec) {
    const QString temp = DataFile(CheckpointTempFileName);
    const QString path = DataFile(CheckpointFileName);
    const QString what = QStringLiteral("Не удаётся записать файл");
    const auto failTemp = [&](int error) {
        ::unlink(Native(temp).constData());
        Fail(what, path, error);
    };

    TFd fd;
    TFileProblem problem;
    problem.Error = EIO;
    if (Step(TJournalStep::CheckpointCreateTemp))
        fd.Reset(CreateFresh(temp, problem, ModeOf(path)));
    if (!fd.Valid())
        Fail(what, temp, problem);
    const TConnectionRec::TBytes bytes = rec.Encode();
    if (!Step(TJournalStep::CheckpointWriteTemp) || !WriteAllAt(fd.Get(), bytes.data(), bytes.size(), 0))
        failTemp(errno);
    if (!Step(TJournalStep::CheckpointSyncTemp) || !SyncFile(fd.Get()) || fd.Close() != 0)
        failTemp(errno);
    if (!Step(TJournalStep::CheckpointRename))
        failTemp(errno);
    try {
        RequireFileOrNothing(what, path);
    } catch (...) {
        ::unlink(Native(temp).constData());
        throw;
    }
    if (!RenameFile(temp, path))
        failTemp(errno);
    if (Step(TJournalStep::CheckpointSyncFolder))
        SyncFolder(DataFolder());
}

bool CheckpointPending() {
    struct stat st;
    return ::stat(Native(DataFile(CheckpointFileName)).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_size >= static_cast<off_t>(TConnectionRec::Size);
}

QString CheckpointProblem() {
    const QString path = DataFile(CheckpointFileName);
    struct stat st;
    if (::stat(Native(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    TFileProblem problem;
    problem.Mode = st.st_mode;
    return FileErrorText(QStringLiteral("Не удаётся прочитать файл подключения"), path, problem);
}

QString CommitCheckpoint(TJournal& journal) {
    constexpr std::size_t Size = TConnectionRec::Size;
    const QString path = DataFile(CheckpointFileName);
    journal.Rewind();
    const auto failed = [](const QString& what, const QString& file) {
        TFileProblem problem;
        problem.Error = errno != 0 ? errno : EIO;
        return FileErrorText(what, file, problem);
    };

    // CommitOpenCheckpoint, CommitReadCheckpoint: the first record of "Process"; closed on every path.
    TConnectionRec::TBytes checkpoint{};
    {
        TFd fd;
        TFileProblem problem;
        const QString readWhat = QStringLiteral("Не удаётся прочитать файл подключения");
        problem.Error = EIO;
        if (Step(TJournalStep::CommitOpenCheckpoint))
            fd.Reset(OpenRegular(path, O_RDONLY, problem));
        if (!fd.Valid())
            return problem.Missing() ? QString() : FileErrorText(readWhat, path, problem); // mostly: none
        errno = 0;
        if (!Step(TJournalStep::CommitReadCheckpoint))
            return failed(readWhat, path);
        const ssize_t got = ReadUpTo(fd.Get(), checkpoint.data(), Size, 0);
        if (got < 0)
            return failed(readWhat, path);
        if (got != static_cast<ssize_t>(Size))
            return {}; // shorter than one record: nothing to commit
    }

    // CommitAppend and CommitSyncJournal before CommitRemoveCheckpoint: the record is in the journal and synced
    // before "Process" goes.
    const QString appendWhat = QStringLiteral("Не удаётся дописать запись в журнал");
    const int jfd = journal.Handle();
    struct stat st;
    errno = 0;
    if (jfd < 0 || ::fstat(jfd, &st) != 0)
        return failed(appendWhat, journal.Path());
    const std::int64_t count = st.st_size / static_cast<std::int64_t>(Size);
    TConnectionRec::TBytes last{};
    const bool committedAlready = count > 0 &&
                                  ReadUpTo(jfd, last.data(), Size, (count - 1) * Size) == static_cast<ssize_t>(Size) &&
                                  last == checkpoint;
    if (!committedAlready) {
        // The index of the journal as it is before the append, which then follows the record.
        journal.Index();
        // Written at the number of records: over a trailing partial record, never after it.
        if (!Step(TJournalStep::CommitAppend) || !WriteAllAt(jfd, checkpoint.data(), Size, count * Size))
            return failed(appendWhat, journal.Path());
        // Not known to be on disk: "Process" stays, and the next commit finds the record appended.
        if (!Step(TJournalStep::CommitSyncJournal) || !SyncFile(jfd))
            return failed(appendWhat, journal.Path());
        journal.IndexAppended(RecordDate(checkpoint.data()));
    }
    // "Process" stays; the next commit finds its record last in the journal and only removes it.
    if (!Step(TJournalStep::CommitRemoveCheckpoint) || ::unlink(Native(path).constData()) != 0)
        return failed(QStringLiteral("Не удаётся удалить файл"), path);
    if (Step(TJournalStep::CommitSyncFolder))
        SyncFolder(DataFolder());
    // Then the caller reads the journal from its first record (Rewind above).
    return {};
}

// ---- Deletion

void RemoveFromJournal(const std::function<bool(const TConnectionRec&)>& remove) {
    constexpr std::size_t Size = TConnectionRec::Size;
    const QString path = DataFile(JournalFileName);
    // The scratch file lies beside the file it replaces, on the same disk: a journal that is a link to
    // another disk is replaced there, and the link stays.
    const QString target = RenameTarget(path);
    const QString folder = QFileInfo(target).absolutePath();
    const QString scratch = QDir(folder).filePath(ScratchFileName);
    // A scratch file left by a failure would be harmless, but none is left: the next deletion would
    // truncate it anyway.
    struct TScratchGuard {
        QByteArray Name;
        bool Renamed = false;
        ~TScratchGuard() {
            if (!Renamed)
                ::unlink(Name.constData());
        }
    };

    // RemoveCreateScratch: the scratch file anew, also over one left by an earlier failure.
    TFd out;
    TFileProblem problem;
    problem.Error = EIO;
    if (Step(TJournalStep::RemoveCreateScratch))
        out.Reset(CreateFresh(scratch, problem));
    if (!out.Valid())
        Fail(QStringLiteral("Не удаётся создать файл"), scratch, problem);
    TScratchGuard guard{Native(scratch)};

    // RemoveWriteScratch, once per block, then RemoveSyncScratch: the kept records, in journal order, written in
    // large blocks. The new journal keeps the old one's mode.
    TJournal journal = OpenJournal();
    struct stat journalStat;
    if (::fstat(journal.Handle(), &journalStat) == 0)
        ::fchmod(out.Get(), journalStat.st_mode & 07777);
    std::vector<std::uint8_t> kept;
    kept.reserve(TJournal::BlockRecords * Size);
    // The new journal's index, made from the kept records as they are written.
    TJournalIndex index;
    off_t written = 0;
    const auto flush = [&] {
        if (!Step(TJournalStep::RemoveWriteScratch) || !WriteAllAt(out.Get(), kept.data(), kept.size(), written))
            Fail(QStringLiteral("Не удаётся записать файл"), scratch, errno);
        for (std::size_t at = 0; at < kept.size(); at += Size)
            index.Add(RecordDate(kept.data() + at));
        written += static_cast<off_t>(kept.size());
        kept.clear();
    };
    for (auto bytes = journal.NextBytes(); !bytes.empty(); bytes = journal.NextBytes()) {
        // Kept records are copied in runs, as they lie in the journal.
        std::size_t run = 0;
        for (std::size_t at = 0; at < bytes.size(); at += Size) {
            if (remove(TConnectionRec::Decode(bytes.data() + at))) {
                kept.insert(kept.end(), bytes.begin() + run, bytes.begin() + at);
                run = at + Size;
            }
        }
        kept.insert(kept.end(), bytes.begin() + run, bytes.end());
        if (kept.size() >= TJournal::BlockRecords * Size)
            flush();
    }
    if (!kept.empty())
        flush();
    journal.Close();
    if (!Step(TJournalStep::RemoveSyncScratch) || !SyncFile(out.Get()) || out.Close() != 0)
        Fail(QStringLiteral("Не удаётся записать файл"), scratch, errno);

    // RemoveRename, then RemoveSyncFolder: one atomic replacement, the synced scratch file becomes the journal.
    if (!Step(TJournalStep::RemoveRename) || !RenameFile(scratch, target))
        Fail(QStringLiteral("Не удаётся заменить файл журнала"), path, errno);
    guard.Renamed = true;
    if (Step(TJournalStep::RemoveSyncFolder))
        SyncFolder(folder);
    // The index names the new journal as the rename left it.
    TFileProblem unused;
    const TFd replaced(OpenRegular(target, O_RDONLY, unused));
    if (replaced.Valid())
        SaveJournalIndex(replaced.Get(), index);
}

void RemoveStaleJournalFiles() {
    const QByteArray temp = Native(CheckpointTempFileName);
    const QByteArray scratch = Native(ScratchFileName);
    const QByteArray indexTemp = Native(JournalIndexTempFileName);
    RemoveStaleFiles(DataFolder(),
                     [&](const QByteArray& name) { return name == temp || name == scratch || name == indexTemp; });
    const QString journal = DataFile(JournalFileName);
    if (QFileInfo(journal).isSymLink()) {
        const QString folder = QFileInfo(RenameTarget(journal)).absolutePath();
        RemoveStaleFiles(folder, [&](const QByteArray& name) { return name == scratch; });
    }
}

// ---- Periods

TDatePeriod DayOf(TDateTime date) {
    const TDateTime day = std::floor(date);
    return {day, day + 1};
}

TDatePeriod MonthOf(TDateTime date) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    return {EncodeDate(y, m, 1), m == 12 ? EncodeDate(y + 1, 1, 1) : EncodeDate(y, m + 1, 1)};
}

TDatePeriod YearOf(TDateTime date) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    return {EncodeDate(y, 1, 1), EncodeDate(y + 1, 1, 1)};
}

} // namespace dialmera
