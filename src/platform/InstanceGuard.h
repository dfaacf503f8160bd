#pragma once

#include <QString>

namespace dialmera {

// Lets one instance of the program run per user session and per data folder: a lock in the session, and
// one in the data folder, which holds also when two starts see different sessions (a desktop and a
// terminal without XDG_RUNTIME_DIR) yet share one journal. The locks live as long as the process.
class InstanceGuard {
public:
    static constexpr const char* LockName = "MYPROGRAM_CHECKEXIST";
    static constexpr const char* DataLockName = ".dialmera.lock";

    enum class TResult {
        Acquired,    // this process holds the locks now
        HeldByOther, // another instance holds one of them
        Unavailable, // a lock cannot be taken at all; Problem() says why
    };

    virtual ~InstanceGuard() = default;

    virtual TResult TryAcquire() = 0;

    // Before a write into the data folder: the data lock must be held by then. A start that found the folder
    // read-only and no lock file in it went without the lock (nothing could be written); once the folder can
    // be written, the first write takes the lock, or learns that another instance holds it (HeldByOther: this
    // one must not write) or why it cannot be taken (Unavailable, Problem()). Acquired while it is held, or
    // while the folder still cannot be written. Cheap while it is held: one test of a flag.
    virtual TResult BeforeDataWrite() = 0;

    // Why a lock is unavailable, in Russian, naming the lock file.
    virtual QString Problem() const = 0;

    // BeforeDataWrite for a command the user gave (saving the settings, a deletion): empty when the write may
    // go ahead, otherwise the report, in Russian, ending with `unchanged` (what was left as it was).
    QString RefuseDataWrite(const QString& unchanged);

    // The report's first sentence when another instance holds the data lock.
    static QString DataFolderTakenText();
};

} // namespace dialmera
