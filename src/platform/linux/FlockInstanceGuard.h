#pragma once

#include "platform/InstanceGuard.h"

#include <QStringList>

namespace dialmera {

// The two locks as flock(2) locks on files: the kernel drops them when the process ends, however it ends,
// so a crashed instance never blocks the next start.
class FlockInstanceGuard : public InstanceGuard {
public:
    FlockInstanceGuard();
    ~FlockInstanceGuard() override;
    FlockInstanceGuard(const FlockInstanceGuard&) = delete;
    FlockInstanceGuard& operator=(const FlockInstanceGuard&) = delete;

    TResult TryAcquire() override;
    TResult BeforeDataWrite() override;
    QString Problem() const override { return Why; }

    // Where the session lock may live, in the order tried: $XDG_RUNTIME_DIR; without a runtime folder, a
    // folder of the user's own under the cache folder ($XDG_CACHE_HOME or ~/.cache), or, when that cannot
    // be made (no home, or one that cannot be written), one in the temporary folder with the user's id in
    // its name. Never a folder shared with other users.
    static QStringList LockFolders();
    // The session lock in the first of them.
    static QString LockPath();
    // The lock in the data folder.
    static QString DataLockPath();

private:
    TResult Refuse(const QString& path, const QString& why);
    TResult TakeSessionLock();
    // Opens and locks path: a regular file of this user's, never through a link, never waited on. With
    // mayGoWithout, a lock file that is missing and cannot be made there (a folder nothing can be written
    // to) counts as taken.
    TResult Take(const QString& path, int& fd, bool mayGoWithout);
    void Release();

    int Fd = -1;
    int DataFd = -1;
    bool Held = false;
    QString Why;
};

} // namespace dialmera
