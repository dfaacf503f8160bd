/*
 * Tests the single-instance lock between real processes. A forked child takes the lock and reports
 * over a pipe; the parent then tries to start as a second instance and must be refused with one
 * notice. After a signal has ended the child and the parent has reaped it, a third guard must get
 * the lock with no notice. The runtime folder is set before the fork, so parent and child look for
 * the lock in the same place.
 */
#include "Dialmera/Program.h"
#include "platform/InstanceGuard.h"
#include "platform/fake/FakeDialogs.h"

#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dialmera;

namespace {

// Each test gets a runtime folder of its own, as each user session has.
class InstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", Dir.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", Saved); }

    // A first instance in another process: it takes the lock, tells the pipe, and waits to be ended.
    pid_t StartHolder() {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            // Built after the fork, so the lock is taken by the child alone. Neither the signal
            // nor _exit runs this guard's destructor: the lock has to come free through the end of
            // the process.
            InstanceGuard guard;
            const char ok = guard.TryAcquire() ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        // The read blocks until the child has tried the lock, so the second start cannot overtake
        // it. The parent's write end is closed by now, so a child that dies early gives 0 bytes
        // and a failure, not a hang.
        char ok = 0;
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(ok, '1');
        return pid;
    }

    static void End(pid_t pid, int signal) {
        ::kill(pid, signal);
        // Waiting for the child makes sure it is gone before the caller tries the lock again; kill
        // alone returns earlier.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

    QTemporaryDir Dir;
    QByteArray Saved;
};

} // namespace

TEST_F(InstanceGuardTest, LockLivesInTheRuntimeFolder) {
    EXPECT_EQ(InstanceGuard::LockPath(), Dir.filePath(QStringLiteral("MYPROGRAM_CHECKEXIST")));
}

struct EndCase {
    const char* name;
    int signal;
};

class InstanceGuardEndTest : public InstanceGuardTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(InstanceGuardEndTest, SecondStartIsRefusedWhileTheFirstRunsAndGoesAheadAfterItEnds) {
    const pid_t first = StartHolder();
    {
        InstanceGuard second;
        FakeDialogs dialogs;
        EXPECT_TRUE(RefuseSecondInstance(second, dialogs));
        ASSERT_EQ(dialogs.Notices.size(), 1);
        EXPECT_EQ(dialogs.Notices[0], QStringLiteral("Information|Dialmera уже запущен! Активизируйте его двойным "
                                                     "щелчком по его иконке в System Tray (в правом нижнем углу "
                                                     "экрана)."));
    }
    End(first, GetParam().signal);

    InstanceGuard third;
    FakeDialogs dialogs;
    EXPECT_FALSE(RefuseSecondInstance(third, dialogs));
    EXPECT_TRUE(dialogs.Notices.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ends, InstanceGuardEndTest,
                         ::testing::Values(EndCase{"Terminated", SIGTERM}, EndCase{"Killed", SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });
