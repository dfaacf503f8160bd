/*
 * Lets one running copy of the program exclude another by holding an exclusive flock on a single
 * file. TryAcquire gets the path from LockPath, prepares the fallback folder if there is no
 * runtime folder, then opens, checks and locks the file. The open descriptor in Fd carries the
 * lock from a successful TryAcquire until the destructor. A lock held elsewhere comes back as
 * HeldByOther; other failures go through Refuse, which keeps the reason in Why.
 */
#include "platform/InstanceGuard.h"

#include "common/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dialmera {

namespace {

QString FallbackFolder() {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative value would make the path depend on the working directory, and two starts could
    // lock different files: "cache" is passed over for ~/.cache/dialmera, while /var/c gives
    // /var/c/dialmera.
    if (cache.isEmpty() || QDir::isRelativePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return QDir(cache).filePath(QStringLiteral("dialmera"));
}

} // namespace

InstanceGuard::InstanceGuard() = default;

InstanceGuard::~InstanceGuard() {
    // Closing drops the lock. The file itself stays: were it removed, a later start could lock a
    // new file while another still held the old one.
    if (Fd >= 0)
        ::close(Fd);
}

namespace {
// The runtime folder, unless it is unset or (against the base directory rules) relative.
QString RuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() || QDir::isRelativePath(runtime) ? QString() : runtime;
}
} // namespace

QString InstanceGuard::LockPath() {
    const QString runtime = RuntimeFolder();
    return QDir(runtime.isEmpty() ? FallbackFolder() : runtime).filePath(QString::fromLatin1(LockName));
}

InstanceGuard::TResult InstanceGuard::Refuse(const QString& path, const QString& why) {
    Why = QStringLiteral("Не удаётся занять файл «%1», по которому Dialmera узнаёт, что он уже запущен: %2. "
                         "Удалите или исправьте его и запустите Dialmera снова.")
              .arg(QDir::toNativeSeparators(path), why);
    return TResult::Unavailable;
}

InstanceGuard::TResult InstanceGuard::TryAcquire() {
    // A second open of the file would conflict with this object's own flock and report
    // HeldByOther.
    if (Fd >= 0)
        return TResult::Acquired;
    const QString path = LockPath();
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    const uid_t me = ::geteuid();

    // The fallback folder is the user's own: made private, and refused when it is anyone else's.
    if (RuntimeFolder().isEmpty()) {
        // Only the parents are made here; mkdir makes the last folder, so that it is private from
        // the start.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        if (::mkdir(folderName.constData(), 0700) != 0 && errno != EEXIST)
            return Refuse(path, ReasonText(errno));
        struct stat st;
        // lstat does not follow a link, so a link in the folder's place fails the directory check.
        if (::lstat(folderName.constData(), &st) != 0)
            return Refuse(path, ReasonText(errno));
        if (!S_ISDIR(st.st_mode))
            return Refuse(path, QStringLiteral("на месте папки «%1» не папка").arg(folder));
        if (st.st_uid != me)
            return Refuse(path, QStringLiteral("папка «%1» принадлежит другому пользователю").arg(folder));
        // 0755 & 077 is 055, so the mode is narrowed; 0700 gives 0 and is left alone.
        if (st.st_mode & 077)
            ::chmod(folderName.constData(), 0700);
    }

    // O_NOFOLLOW: a link in the lock's place is never followed to somebody else's file.
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    while (fd < 0 && errno == EINTR);
    TFileProblem problem;
    struct stat st {};
    if (fd < 0) {
        problem.Error = errno;
        if (problem.Error == ELOOP)
            return Refuse(path, QStringLiteral("это символическая ссылка, а не файл"));
        // A directory or socket fails to open with a less telling error, so its file type is
        // reported instead.
        if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            problem = {0, st.st_mode};
        return Refuse(path, ProblemText(problem));
    }
    if (::fstat(fd, &st) != 0)
        problem.Error = errno;
    else if (!S_ISREG(st.st_mode))
        problem.Mode = st.st_mode;
    if (problem.Error != 0 || problem.Mode != 0 || st.st_uid != me) {
        ::close(fd);
        if (problem.Error != 0 || problem.Mode != 0)
            return Refuse(path, ProblemText(problem));
        return Refuse(path, QStringLiteral("файл принадлежит другому пользователю"));
    }
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, as close may change errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return TResult::HeldByOther;
        return Refuse(path, ReasonText(error));
    }
    // Set only once locked, so a failed attempt can be repeated.
    Fd = fd;
    return TResult::Acquired;
}

} // namespace dialmera
