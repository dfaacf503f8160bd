#include "platform/linux/FlockInstanceGuard.h"

#include "core/common/Files.h"
#include "core/common/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dialmera {

namespace {

// The runtime folder, unless it is unset or (against the base directory rules) relative.
QString RuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() || QDir::isRelativePath(runtime) ? QString() : runtime;
}

QString CacheFolder() {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || QDir::isRelativePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return QDir(cache).filePath(QStringLiteral("dialmera"));
}

QString TempFolder() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("dialmera-%1").arg(::geteuid()));
}

// A private folder of the user's own at folder, made when missing.
struct TFolderCheck {
    int MakeError = 0; // it could not be made: the next place may do
    QString Refusal;   // it is there, but not ours: never used
};

TFolderCheck PrepareFolder(const QString& folder) {
    TFolderCheck check;
    const QByteArray name = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        check.MakeError = errno;
        return check;
    }
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        check.MakeError = errno;
    else if (!S_ISDIR(st.st_mode))
        check.Refusal = QStringLiteral("на месте папки «%1» не папка").arg(QDir::toNativeSeparators(folder));
    else if (st.st_uid != ::geteuid())
        check.Refusal =
            QStringLiteral("папка «%1» принадлежит другому пользователю").arg(QDir::toNativeSeparators(folder));
    else if (st.st_mode & 077)
        ::chmod(name.constData(), 0700);
    return check;
}

QString InFolder(const QString& folder, const char* name) {
    return QDir(folder).filePath(QString::fromLatin1(name));
}

} // namespace

FlockInstanceGuard::FlockInstanceGuard() = default;

FlockInstanceGuard::~FlockInstanceGuard() {
    Release();
}

void FlockInstanceGuard::Release() {
    for (int* fd : {&Fd, &DataFd})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    Held = false;
}

QStringList FlockInstanceGuard::LockFolders() {
    const QString runtime = RuntimeFolder();
    if (!runtime.isEmpty())
        return {runtime};
    return {CacheFolder(), TempFolder()};
}

QString FlockInstanceGuard::LockPath() {
    return InFolder(LockFolders().front(), LockName);
}

QString FlockInstanceGuard::DataLockPath() {
    return DataFile(QString::fromLatin1(DataLockName));
}

FlockInstanceGuard::TResult FlockInstanceGuard::Refuse(const QString& path, const QString& why) {
    Why = QStringLiteral("Не удаётся занять файл «%1», по которому Dialmera узнаёт, что он уже запущен: %2. "
                         "Удалите или исправьте его и запустите Dialmera снова.")
              .arg(QDir::toNativeSeparators(path), why);
    return TResult::Unavailable;
}

FlockInstanceGuard::TResult FlockInstanceGuard::TryAcquire() {
    if (Held)
        return TResult::Acquired;
    TResult result = TakeSessionLock();
    // The session lock alone lets two starts that see different sessions share one journal.
    if (result == TResult::Acquired)
        result = Take(DataLockPath(), DataFd, true);
    if (result != TResult::Acquired)
        Release();
    Held = result == TResult::Acquired;
    return result;
}

FlockInstanceGuard::TResult FlockInstanceGuard::BeforeDataWrite() {
    // Held since the start, or no start that went ahead: nothing to take.
    if (!Held || DataFd >= 0)
        return TResult::Acquired;
    // Missing and still not to be made: the folder is read-only yet, and nothing in it can be written.
    return Take(DataLockPath(), DataFd, true);
}

FlockInstanceGuard::TResult FlockInstanceGuard::TakeSessionLock() {
    const QString runtime = RuntimeFolder();
    if (!runtime.isEmpty())
        return Take(InFolder(runtime, LockName), Fd, false);
    // The fallback folders are the user's own: made private, and refused when they are anyone else's.
    const QStringList folders = LockFolders();
    for (const QString& folder : folders) {
        const TFolderCheck check = PrepareFolder(folder);
        const QString path = InFolder(folder, LockName);
        if (!check.Refusal.isEmpty())
            return Refuse(path, check.Refusal);
        if (check.MakeError == 0)
            return Take(path, Fd, false);
        if (folder == folders.back())
            return Refuse(path, ReasonText(check.MakeError));
    }
    return TResult::Unavailable; // not reached: the list is never empty
}

FlockInstanceGuard::TResult FlockInstanceGuard::Take(const QString& path, int& fd, bool mayGoWithout) {
    // O_NOFOLLOW: a link in the lock's place is never followed to somebody else's file.
    const QByteArray name = QFile::encodeName(path);
    constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    do
        fd = ::open(name.constData(), O_RDWR | O_CREAT | Flags, 0600);
    while (fd < 0 && errno == EINTR);
    // A lock file that cannot be written (read-only media) locks all the same.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        const int error = errno;
        do
            fd = ::open(name.constData(), O_RDONLY | Flags);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == ENOENT)
            errno = error;
    }
    TFileProblem problem;
    struct stat st {};
    if (fd < 0) {
        problem.Error = errno;
        // Missing, and the folder takes no new file (read-only, or not there at all): nothing there can be
        // written, so nothing there can be billed twice either.
        if (mayGoWithout && ::lstat(name.constData(), &st) != 0 && errno == ENOENT)
            return TResult::Acquired;
        if (problem.Error == ELOOP)
            return Refuse(path, QStringLiteral("это символическая ссылка, а не файл"));
        if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            problem = {0, st.st_mode};
        return Refuse(path, ProblemText(problem));
    }
    if (::fstat(fd, &st) != 0)
        problem.Error = errno;
    else if (!S_ISREG(st.st_mode))
        problem.Mode = st.st_mode;
    if (problem.Error != 0 || problem.Mode != 0 || st.st_uid != ::geteuid()) {
        ::close(std::exchange(fd, -1));
        if (problem.Error != 0 || problem.Mode != 0)
            return Refuse(path, ProblemText(problem));
        return Refuse(path, QStringLiteral("файл принадлежит другому пользователю"));
    }
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(std::exchange(fd, -1));
        if (error == EWOULDBLOCK)
            return TResult::HeldByOther;
        return Refuse(path, ReasonText(error));
    }
    return TResult::Acquired;
}

} // namespace dialmera
