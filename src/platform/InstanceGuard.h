#pragma once

#include <QString>

namespace dialmera {

// Lets one instance of the program run per user. The lock lives as long as the process: the kernel
// drops it when the process ends, however it ends.
class InstanceGuard {
public:
    static constexpr const char* LockName = "MYPROGRAM_CHECKEXIST";

    enum class TResult {
        Acquired,    // this process holds the lock now
        HeldByOther, // another instance holds it
        Unavailable, // the lock cannot be taken at all; Problem() says why
    };

    InstanceGuard();
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    TResult TryAcquire();
    // Why the lock is unavailable, in Russian, naming the lock file.
    QString Problem() const { return Why; }

    // $XDG_RUNTIME_DIR/MYPROGRAM_CHECKEXIST; without a runtime folder, the same name in a folder of the
    // user's own under the cache folder ($XDG_CACHE_HOME or ~/.cache), never in a folder shared with
    // other users.
    static QString LockPath();

private:
    TResult Refuse(const QString& path, const QString& why);

    int Fd = -1;
    QString Why;
};

} // namespace dialmera
