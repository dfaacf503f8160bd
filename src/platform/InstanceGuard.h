#pragma once

#include <QString>

namespace dialmera {

// Lets one instance of the program run per user. The lock lives as long as the process: the kernel
// drops it when the process ends, however it ends.
class InstanceGuard {
public:
    static constexpr const char* LockName = "MYPROGRAM_CHECKEXIST";

    InstanceGuard();
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // True when this process holds the lock now (it takes it if free).
    bool TryAcquire();

    // $XDG_RUNTIME_DIR/MYPROGRAM_CHECKEXIST, or a per-user name in the temporary folder.
    static QString LockPath();

private:
    int Fd = -1;
};

} // namespace dialmera
