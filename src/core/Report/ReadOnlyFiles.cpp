/*
 * Reads the journal and the checkpoint files through one read-only descriptor class. The length
 * taken at opening bounds what is derived from it: the record count, the position of the last
 * record and the test that a checkpoint is long enough. Reads go by absolute offset and can come
 * back short when a file has shrunk, so the callers compare the count returned with the count
 * asked for. A missing file surfaces as an empty result, while other failures to open or read
 * throw EInOutError.
 */
#include "core/Report/ReadOnlyFiles.h"

#include "core/Interfase/Journal.h"
#include "core/Interfase/TrafficFiles.h"
#include "core/common/Errors.h"
#include "core/common/Files.h"
#include "core/common/Paths.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dialmera {

TReadOnlyFile::TReadOnlyFile(const QString& path) : FilePath(path) {
    // Only a regular file, never waited on; a missing one is simply not open.
    TFileProblem problem;
    const int fd = OpenRegular(path, O_RDONLY | O_NOCTTY, problem);
    if (fd < 0) {
        if (problem.Missing())
            return;
        throw EInOutError(FileErrorText(QStringLiteral("Не удаётся прочитать файл"), path, problem));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // errno is kept before close can change it. The descriptor is closed by hand because a
        // constructor that throws never has its destructor run.
        problem.Error = errno;
        ::close(fd);
        throw EInOutError(FileErrorText(QStringLiteral("Не удаётся прочитать файл"), path, problem));
    }
    // Set only once nothing further can fail, so Fd >= 0 means that the object owns an open
    // descriptor.
    Fd = fd;
    FileSize = st.st_size;
}

TReadOnlyFile::~TReadOnlyFile() {
    if (Fd >= 0)
        ::close(Fd);
}

// pread may return less than asked: a request for 100 bytes answered with 60 goes on for 40 more
// at offset + 60. A file that is not open gives 0.
std::size_t TReadOnlyFile::ReadAt(std::uint8_t* data, std::size_t size, std::int64_t offset) const {
    std::size_t done = 0;
    while (Fd >= 0 && done < size) {
        const ssize_t n = ::pread(Fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            TFileProblem problem;
            problem.Error = errno;
            throw EInOutError(FileErrorText(QStringLiteral("Не удаётся прочитать файл"), FilePath, problem));
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// File is declared before Scanner in the class and therefore built first; Scanner's initialiser
// takes the path from it, so that order must stay.
TJournalReader::TJournalReader()
    : File(DataFile(JournalFileName)), Scanner(File.Path(), QStringLiteral("Не удаётся прочитать файл")) {}

std::optional<TJournalIndex> TJournalReader::MatchingIndex() const {
    return LoadJournalIndex(File.Handle(), File.Size());
}

std::optional<TConnectionRec::TBytes> TJournalReader::LastRecordBytes() const {
    // Whole records only: with three of them and a partial tail the read starts at 2 * Size, and
    // the tail is left out.
    const std::int64_t count = RecordCount();
    TConnectionRec::TBytes bytes{};
    if (count == 0 ||
        File.ReadAt(bytes.data(), bytes.size(), (count - 1) * std::int64_t{TConnectionRec::Size}) != bytes.size())
        return std::nullopt;
    return bytes;
}

std::optional<TConnectionRec::TBytes> ReadCheckpoint() {
    const TReadOnlyFile file(DataFile(CheckpointFileName));
    TConnectionRec::TBytes bytes{};
    if (file.Size() < static_cast<std::int64_t>(bytes.size()) ||
        file.ReadAt(bytes.data(), bytes.size(), 0) != bytes.size())
        return std::nullopt;
    return bytes;
}

std::optional<TTraffic> ReadCheckpointTraffic(const TConnectionRec& rec, const TTrafficFiles& files) {
    const TReadOnlyFile file(DataFile(QString::fromLatin1(files.Checkpoint)));
    TTrafficRec::TBytes bytes{};
    // A missing file has size 0 and ends here too, without a read.
    if (file.Size() < static_cast<std::int64_t>(bytes.size()) ||
        file.ReadAt(bytes.data(), bytes.size(), 0) != bytes.size())
        return std::nullopt;
    const std::optional<TTrafficRec> carried = TTrafficRec::Decode(bytes.data());
    // The traffic lies in a file apart from the record, so it is accepted only when it decodes and
    // names this very record.
    if (!carried || !carried->Names(rec))
        return std::nullopt;
    return carried->Traffic;
}

} // namespace dialmera
