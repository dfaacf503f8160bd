#pragma once

#include <QString>
#include <QStringList>

namespace dialmera {

// Lets one instance of the program run per user session and per data folder. Two locks: one in the
// session's runtime folder, and one in the data folder, which holds also when two starts see different
// sessions (a desktop and a terminal without XDG_RUNTIME_DIR) yet share one journal. The locks live as long
// as the process: the kernel drops them when the process ends, however it ends.
class InstanceGuard {
public:
    static constexpr const char* LockName = "MYPROGRAM_CHECKEXIST";
    static constexpr const char* DataLockName = ".dialmera.lock";

    enum class TResult {
        Acquired,    // this process holds the locks now
        HeldByOther, // another instance holds one of them
        Unavailable, // a lock cannot be taken at all; Problem() says why
    };

    InstanceGuard();
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    TResult TryAcquire();

    // Before a write into the data folder: the data lock must be held by then. A start that found the folder
    // read-only and no lock file in it went without the lock (nothing could be written); once the folder can
    // be written, the first write takes the lock, or learns that another instance holds it (HeldByOther: this
    // one must not write) or why it cannot be taken (Unavailable, Problem()). Acquired while it is held, or
    // while the folder still cannot be written. Cheap while it is held: one test of a flag.
    static TResult BeforeDataWrite() { return Running ? Running->TakeDataLockLate() : TResult::Acquired; }
    // Why BeforeDataWrite found the lock unavailable.
    static QString DataLockProblem() { return Running ? Running->Why : QString(); }
    // BeforeDataWrite for a command the user gave (saving the settings, a deletion): empty when the write may
    // go ahead, otherwise the report, in Russian, ending with `unchanged` (what was left as it was).
    static QString RefuseDataWrite(const QString& unchanged);
    // The report's first sentence when another instance holds the data lock.
    static QString DataFolderTakenText();
    // Why a lock is unavailable, in Russian, naming the lock file.
    QString Problem() const { return Why; }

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
    TResult TakeDataLockLate();
    // The guard of this process that holds the session lock but not yet the data lock.
    static inline InstanceGuard* Running = nullptr;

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
