#include "core/Interfase/Journal.h"

#include "core/Interfase/JournalFiles.h"
#include "core/Interfase/TrafficFiles.h"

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

using namespace journalfiles;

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

void WriteCheckpoint(const TConnectionRec& rec, const std::optional<TTraffic>& traffic,
                     const std::optional<TTraffic>& free) {
    // The traffic first: a "Process" that a crash left newer than its traffic would show it as of an
    // earlier checkpoint of the same record, never another record's. Its free share before it, so that
    // the two as a crash leaves them are of one checkpoint or the free share is the newer (read as at most
    // the traffic): what counts toward a quota is never more than was counted.
    if (traffic && free)
        WriteCheckpointTraffic(rec, *free, FreeTraffic);
    else
        RemoveCheckpointTraffic(FreeTraffic);
    if (traffic)
        WriteCheckpointTraffic(rec, *traffic);
    else
        RemoveCheckpointTraffic();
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
    // Its traffic follows it while "Process" still says which record it is; what fails there is only the
    // traffic's, and the record goes on.
    const std::int64_t position = committedAlready ? count - 1 : count;
    CommitCheckpointTraffic(position, TConnectionRec::Decode(checkpoint.data()));
    // The free share only where there is one: a journal without free hours goes as it always went.
    if (QFileInfo::exists(DataFile(QString::fromLatin1(FreeTraffic.Checkpoint))))
        CommitCheckpointTraffic(position, TConnectionRec::Decode(checkpoint.data()), FreeTraffic);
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
    // The kept records' traffic, renumbered as they are written.
    TTrafficRewrite traffic;
    TTrafficRewrite free(FreeTraffic);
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
    std::int64_t from = 0;
    std::int64_t to = 0;
    for (auto bytes = journal.NextBytes(); !bytes.empty(); bytes = journal.NextBytes()) {
        // Kept records are copied in runs, as they lie in the journal.
        std::size_t run = 0;
        for (std::size_t at = 0; at < bytes.size(); at += Size, ++from) {
            const TConnectionRec rec = TConnectionRec::Decode(bytes.data() + at);
            if (remove(rec)) {
                kept.insert(kept.end(), bytes.begin() + run, bytes.begin() + at);
                run = at + Size;
            } else {
                traffic.Keep(from, to, rec);
                free.Keep(from, to++, rec);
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
    // RemoveWriteTrafficScratch, RemoveSyncTrafficScratch.
    traffic.Finish();
    free.Finish();

    // RemoveRename, then RemoveSyncFolder: one atomic replacement, the synced scratch file becomes the journal.
    if (!Step(TJournalStep::RemoveRename) || !RenameFile(scratch, target))
        Fail(QStringLiteral("Не удаётся заменить файл журнала"), path, errno);
    guard.Renamed = true;
    if (Step(TJournalStep::RemoveSyncFolder))
        SyncFolder(folder);
    // RemoveRenameTraffic: a failure leaves the kept records' traffic unknown, never another's.
    traffic.Replace();
    free.Replace();
    // The index names the new journal as the rename left it.
    TFileProblem unused;
    const TFd replaced(OpenRegular(target, O_RDONLY, unused));
    if (replaced.Valid())
        SaveJournalIndex(replaced.Get(), index);
}

void RemoveStaleJournalFiles() {
    // A deletion that replaced the journal and ended before the kept records' traffic followed it: that
    // traffic, synced before the journal was replaced, takes its place now. The journal's scratch file,
    // made before the traffic's and gone only by its rename, tells that the replacement happened.
    const QString journalTarget = RenameTarget(DataFile(JournalFileName));
    const bool replaced = !QFileInfo::exists(QFileInfo(journalTarget).absoluteDir().filePath(ScratchFileName));
    for (const TTrafficFiles* files : TrafficFileSets) {
        const QString trafficTarget = RenameTarget(DataFile(QString::fromLatin1(files->Data)));
        const QString trafficScratch =
            QFileInfo(trafficTarget).absoluteDir().filePath(QString::fromLatin1(files->Scratch));
        if (replaced && QFileInfo(trafficScratch).isFile() && RenameFile(trafficScratch, trafficTarget))
            SyncFolder(QFileInfo(trafficTarget).absolutePath());
    }
    const QByteArray temp = Native(CheckpointTempFileName);
    const QByteArray scratch = Native(ScratchFileName);
    const QByteArray indexTemp = Native(JournalIndexTempFileName);
    RemoveStaleFiles(DataFolder(), [&](const QByteArray& name) {
        return name == temp || name == scratch || name == indexTemp ||
               std::any_of(std::begin(TrafficFileSets), std::end(TrafficFileSets), [&](const TTrafficFiles* files) {
                   return name == files->Scratch || IsTemporaryOf(name, QByteArray(files->Checkpoint));
               });
    });
    const QString journal = DataFile(JournalFileName);
    if (QFileInfo(journal).isSymLink()) {
        const QString folder = QFileInfo(RenameTarget(journal)).absolutePath();
        RemoveStaleFiles(folder, [&](const QByteArray& name) { return name == scratch; });
    }
    for (const TTrafficFiles* files : TrafficFileSets) {
        const QString traffic = DataFile(QString::fromLatin1(files->Data));
        if (QFileInfo(traffic).isSymLink()) {
            const QString folder = QFileInfo(RenameTarget(traffic)).absolutePath();
            const QByteArray scratchName(files->Scratch);
            RemoveStaleFiles(folder, [&](const QByteArray& name) { return name == scratchName; });
        }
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
