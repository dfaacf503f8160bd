#include "Report/ReadOnlyFiles.h"

#include "Interfase/Journal.h"
#include "common/Errors.h"
#include "common/Paths.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dialmera {

namespace {

QString ReasonText(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("нет доступа");
    case ENOTDIR:
        return QStringLiteral("в пути есть файл вместо папки");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString KindText(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("это папка, а не файл");
    if (S_ISFIFO(mode))
        return QStringLiteral("это канал (FIFO), а не обычный файл");
    if (S_ISSOCK(mode))
        return QStringLiteral("это сокет, а не обычный файл");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("это устройство, а не обычный файл");
    return QStringLiteral("это не обычный файл");
}

[[noreturn]] void Fail(const QString& what, const QString& path, const QString& reason) {
    throw EInOutError(QStringLiteral("%1 «%2»: %3.").arg(what, path, reason));
}

} // namespace

TReadOnlyFile::TReadOnlyFile(const QString& path) : FilePath(path) {
    const QString what = QStringLiteral("Не удаётся прочитать файл");
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer; the type is checked next.
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT)
            return;
        Fail(what, path, ReasonText(errno));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        Fail(what, path, ReasonText(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail(what, path, KindText(st.st_mode));
    }
    Fd = fd;
    FileSize = st.st_size;
}

TReadOnlyFile::~TReadOnlyFile() {
    if (Fd >= 0)
        ::close(Fd);
}

std::size_t TReadOnlyFile::ReadAt(std::uint8_t* data, std::size_t size, std::int64_t offset) const {
    std::size_t done = 0;
    while (Fd >= 0 && done < size) {
        const ssize_t n = ::pread(Fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(QStringLiteral("Не удаётся прочитать файл"), FilePath, ReasonText(errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

TJournalReader::TJournalReader() : File(ExeFile(JournalFileName)) {}

std::size_t TJournalReader::ReadBlock(std::int64_t first, std::int64_t count) {
    constexpr std::size_t Size = TConnectionRec::Size;
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count - first, BlockRecords));
    Buffer.resize(n * Size);
    const std::size_t got = File.ReadAt(Buffer.data(), n * Size, first * static_cast<std::int64_t>(Size));
    return got / Size;
}

std::optional<TConnectionRec::TBytes> TJournalReader::LastRecordBytes() const {
    const std::int64_t count = RecordCount();
    TConnectionRec::TBytes bytes{};
    if (count == 0 ||
        File.ReadAt(bytes.data(), bytes.size(), (count - 1) * std::int64_t{TConnectionRec::Size}) != bytes.size())
        return std::nullopt;
    return bytes;
}

std::optional<TConnectionRec::TBytes> ReadCheckpoint() {
    const TReadOnlyFile file(ExeFile(CheckpointFileName));
    TConnectionRec::TBytes bytes{};
    if (file.Size() < static_cast<std::int64_t>(bytes.size()) ||
        file.ReadAt(bytes.data(), bytes.size(), 0) != bytes.size())
        return std::nullopt;
    return bytes;
}

} // namespace dialmera
