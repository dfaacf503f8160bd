#include "platform/InstanceGuard.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace dialmera {

InstanceGuard::InstanceGuard() = default;

InstanceGuard::~InstanceGuard() {
    if (Fd >= 0)
        ::close(Fd);
}

QString InstanceGuard::LockPath() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(QFile::decodeName(runtime)).filePath(QString::fromLatin1(LockName));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2").arg(QString::fromLatin1(LockName)).arg(::getuid()));
}

bool InstanceGuard::TryAcquire() {
    if (Fd >= 0)
        return true;
    // O_NOFOLLOW: in a shared temporary folder another user could plant a link under this name.
    const QByteArray path = QFile::encodeName(LockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    Fd = fd;
    return true;
}

} // namespace dialmera
