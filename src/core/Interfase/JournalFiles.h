#pragma once

// What the writes of the journal's files share: each step behind the tests' hook, files made fresh, written
// whole, synced and renamed. For the files' own operations only (Journal.cpp, TrafficFiles.cpp).

#include "core/Interfase/Journal.h"
#include "core/common/Errors.h"
#include "core/common/Files.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dialmera::journalfiles {

inline TJournalStepHook& StepHook() {
    static TJournalStepHook hook = nullptr;
    return hook;
}

// False when a test makes this step fail; errno is then set as a failed system call would set it.
inline bool Step(TJournalStep step) {
    if (StepHook() && !StepHook()(step)) {
        errno = EIO;
        return false;
    }
    return true;
}

inline QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

[[noreturn]] inline void Fail(const QString& what, const QString& path, int error) {
    TFileProblem problem;
    problem.Error = error;
    throw EInOutError(FileErrorText(what, path, problem));
}

[[noreturn]] inline void Fail(const QString& what, const QString& path, const TFileProblem& problem) {
    throw EInOutError(FileErrorText(what, path, problem));
}

// A new, empty file of our own at path, to be renamed over another later. Whatever held the name before
// (a file left by a failure, or a link: its target is never written) goes first; an entry of another
// kind is named and left alone. With keepMode the new file takes that mode, else the usual one.
inline int CreateFresh(const QString& path, TFileProblem& problem, std::optional<mode_t> keepMode = {}) {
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
inline std::optional<mode_t> ModeOf(const QString& path) {
    struct stat st;
    if (::stat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return st.st_mode & 07777;
}

// Where a rename replaces path: the file a link there points to, so that the link stays a link.
inline QString RenameTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? path : target;
}

// Refuses an entry at path that is not a regular file: a rename would silently replace it.
inline void RequireFileOrNothing(const QString& what, const QString& path) {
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
inline bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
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
inline ssize_t ReadUpTo(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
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

inline bool SyncFile(int fd) {
    int rc;
    do
        rc = ::fsync(fd);
    while (rc < 0 && errno == EINTR);
    return rc == 0;
}

inline bool RenameFile(const QString& from, const QString& to) {
    return ::rename(Native(from).constData(), Native(to).constData()) == 0;
}

inline std::int64_t FileSize(int fd, const QString& path) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        Fail(QStringLiteral("Не удаётся прочитать файл"), path, errno);
    return st.st_size;
}

} // namespace dialmera::journalfiles
