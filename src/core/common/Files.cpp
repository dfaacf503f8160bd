/*
 * Opens, reads, replaces and clears away regular files, and turns failures into Russian messages.
 * A failure travels as a TFileProblem holding either an errno value or, when Error is 0, the mode
 * of something that is not a regular file. Replacing a file goes through a temporary one in the
 * same folder: it is filled, synced, closed and renamed over the target, and then the folder is
 * synced. Temporary files left behind can be recognised by name and removed by folder.
 */
#include "core/common/Files.h"

#include "core/common/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dialmera {

namespace {

QString KindText(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("это папка, а не файл");
    if (S_ISFIFO(mode))
        return QStringLiteral("это именованный канал, а не файл");
    if (S_ISSOCK(mode))
        return QStringLiteral("это сокет, а не файл");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("это устройство, а не файл");
    return QStringLiteral("это не обычный файл");
}

} // namespace

QString ReasonText(int error) {
    switch (error) {
    case ENOENT:
        return QStringLiteral("файл или папка не найдены");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет доступа");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("на диске нет места");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    case ENOTDIR:
        return QStringLiteral("в пути есть файл вместо папки");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case EXDEV:
        return QStringLiteral("новый файл и заменяемый лежат на разных дисках");
    default:
        return QStringLiteral("системная ошибка %1").arg(error);
    }
}

QString ProblemText(const TFileProblem& problem) {
    // An error number takes precedence; Mode is consulted only when Error is 0, so a problem of
    // the wrong kind must leave Error unset.
    return problem.Error != 0 ? ReasonText(problem.Error) : KindText(problem.Mode);
}

QString FileErrorText(const QString& what, const QString& path, const TFileProblem& problem) {
    return QStringLiteral("%1 «%2»: %3.").arg(what, QDir::toNativeSeparators(path), ProblemText(problem));
}

// Returns a descriptor the caller must close, or -1 with problem filled in. Problem is reset
// first, so nothing from an earlier call remains in it. A failed stat is not an error yet: the
// file may be about to be created, and open gives the final answer.
int OpenRegular(const QString& path, int flags, TFileProblem& problem, mode_t createMode) {
    const QByteArray native = QFile::encodeName(path);
    problem = {};
    // Looked at before it is opened: opening a device or a pipe can have effects of its own.
    struct stat st;
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        problem.Mode = st.st_mode;
        return -1;
    }
    int fd;
    do
        fd = ::open(native.constData(), flags | O_NONBLOCK | O_CLOEXEC, createMode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        problem.Error = errno;
        return -1;
    }
    // And again once open: the entry may have been replaced in between.
    if (::fstat(fd, &st) != 0) {
        problem.Error = errno;
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        problem.Mode = st.st_mode;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Returns at most limit bytes: a longer file gives its first limit bytes without an error, a
// shorter one just what it holds. Unlike TReadOnlyFile, a missing file throws here.
QByteArray ReadRegularFile(const QString& path, qint64 limit, const QString& what) {
    TFileProblem problem;
    const int fd = OpenRegular(path, O_RDONLY, problem);
    if (fd < 0)
        throw EInOutError(FileErrorText(what, path, problem));
    QByteArray bytes(static_cast<qsizetype>(limit), '\0');
    qint64 done = 0;
    while (done < limit) {
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(limit - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem.Error = errno;
            ::close(fd);
            throw EInOutError(FileErrorText(what, path, problem));
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(static_cast<qsizetype>(done));
    return bytes;
}

// Until the rename the old file stays untouched, so a failure before it leaves the former contents
// in place and removes the temporary file.
void WriteFileAtomically(const QString& linkOrPath, const QByteArray& bytes, const QString& what, mode_t mode) {
    // A link stays a link: the file it points to is the one replaced.
    const QFileInfo info(linkOrPath);
    // A link whose target does not exist has an empty canonical path; the link's own path is then
    // used, and the link itself is replaced.
    const QString path =
        info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath() : linkOrPath;
    TFileProblem problem;
    // Always throws, so the code after a call of fail or discard does not run.
    const auto fail = [&](int error) {
        problem.Error = error;
        throw EInOutError(FileErrorText(what, path, problem));
    };
    const QByteArray native = QFile::encodeName(path);
    // A new file gets the mode less the user's mask; a replaced one keeps its own.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // For example, 0666 with a mask of 022 gives 0644.
    mode &= ~mask;
    struct stat st;
    if (::stat(native.constData(), &st) == 0) {
        mode = st.st_mode & 07777;
        if (!S_ISREG(st.st_mode)) {
            problem.Mode = st.st_mode;
            throw EInOutError(FileErrorText(what, path, problem));
        }
        // A file its owner made read-only stays as it is, although its folder would let it be replaced.
        if (::access(native.constData(), W_OK) != 0)
            throw EInOutError(
                QStringLiteral("%1 «%2»: файл доступен только для чтения.").arg(what, QDir::toNativeSeparators(path)));
    }

    // Built from the target's full path, so it lies in the same folder and the rename does not
    // cross file systems. mkstemp writes the name it chose back into temp, which the later calls
    // rely on.
    QByteArray temp = native + TemporaryMarker + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        fail(errno);
    // The error is passed by value, so close and unlink cannot overwrite the errno being reported.
    const auto discard = [&](int error) {
        ::close(fd);
        ::unlink(temp.constData());
        fail(error);
    };
    // mkstemp creates the file for its owner alone, and fchmod is not subject to the mask, which
    // is why the mask was applied to mode beforehand.
    if (::fchmod(fd, mode) != 0)
        discard(errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            discard(n < 0 ? errno : EIO);
        done += n;
    }
    // The data must be on disk before the rename; otherwise a crash could leave the new name on an
    // incomplete file.
    if (::fsync(fd) != 0)
        discard(errno);
    // close can still report a delayed write error. The descriptor is not closed a second time, so
    // discard is not used from here on.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        fail(error);
    }
    if (::rename(temp.constData(), native.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        fail(error);
    }
    // Makes the rename itself durable. A failure here is not reported, as the new file is already
    // in place.
    SyncFolder(QFileInfo(path).absolutePath());
}

bool IsTemporaryOf(const QByteArray& name, const QByteArray& base) {
    const QByteArray head = base + TemporaryMarker;
    // The six extra characters are those mkstemp puts in place of the X's, and they must be
    // letters or digits. Any other length is refused, so a longer name that merely starts the same
    // does not match.
    if (name.size() != head.size() + 6 || !name.startsWith(head))
        return false;
    for (qsizetype i = head.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

namespace {
TFolderSyncHook FolderSyncHook = nullptr;
} // namespace

void SetFolderSyncHook(TFolderSyncHook hook) {
    FolderSyncHook = hook;
}

void SyncFolder(const QString& folder) {
    // The hook is called before the folder is opened, and so also for a folder that cannot be.
    if (FolderSyncHook)
        FolderSyncHook(folder);
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    // Only an interrupted call is repeated; any other error ends the loop and is ignored.
    while (::fsync(dir) != 0 && errno == EINTR) {
    }
    ::close(dir);
}

// Returns how many files were removed. A folder that cannot be opened gives 0, and an entry that
// cannot be examined or removed is passed over.
int RemoveStaleFiles(const QString& folder, const std::function<bool(const QByteArray& name)>& ours,
                     int minAgeSeconds) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // On success the stream takes over fd, and closedir closes it; only a failed fdopendir leaves
    // it to be closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    const uid_t me = ::geteuid();
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!ours(name))
            continue;
        // Looked at by name within the folder, never through a link; unlinkat removes the entry itself.
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        // With an age of 60 at time 1000, a file changed at 950 is kept and one changed at 940 may
        // go. An age of 0 turns the test off.
        if (minAgeSeconds > 0 && st.st_mtime > now - minAgeSeconds)
            continue; // possibly being written right now
        if (::unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace dialmera
