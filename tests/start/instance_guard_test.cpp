/*
 * Checks who may start when a lock guards the user's session and another guards the data folder.
 * Each test runs on a fresh temporary folder: the fixture points the session's runtime folder and
 * the program's data folder into it, and puts the environment back afterwards. A first instance is
 * played by a forked child that holds the locks, or by a second guard in the same process; other
 * tests put an obstacle in a lock's place. The outcome is read from the guard's result or from
 * RefuseSecondInstance, whose true means that the start must stop, and from what the fake dialogs
 * recorded. Lock paths follow the environment at the time of the call, so a test changes the
 * variables before it makes a guard.
 */
#include "Dialmera/Program.h"
#include "core/common/Paths.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/linux/FlockInstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace dialmera;

namespace {

// The variables that pick a folder: a start from a terminal (su, ssh, cron) may differ in each.
const char* const FolderVariables[] = {"XDG_RUNTIME_DIR", "HOME",  "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                       "XDG_CONFIG_HOME", "TMPDIR"};

// Each test gets a runtime folder of its own, as each user session has, and a data folder of its own.
class InstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // Taken before the first change below. Whether the variable was set is kept apart from its
        // value, because qgetenv gives an empty value for an unset one, and TearDown must unset it
        // again rather than leave it empty.
        for (const char* name : FolderVariables)
            Saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv("XDG_RUNTIME_DIR", Dir.path().toLocal8Bit());
        ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("data")));
        SetExeFolder(Dir.filePath(QStringLiteral("data")));
    }
    void TearDown() override {
        // The data folder is a setting of the whole process, so it is cleared before Dir deletes
        // the folder it names.
        SetExeFolder({});
        for (const auto& [name, set, value] : Saved)
            set ? qputenv(name, value) : qunsetenv(name);
    }

    // A first instance in another process: it takes the lock, tells the pipe, and waits to be ended.
    pid_t StartHolder() {
        // The pipe makes the start orderly: the read below blocks until the child has tried the
        // lock, so a test cannot run ahead of its holder. The parent closes its own write end
        // first; a child that dies without a word then gives a read of 0 bytes and a failed check,
        // not a hang.
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            // Made after the fork, so the test process has no part in this guard. It stays alive
            // while the child sleeps in pause, and the lock with it.
            FlockInstanceGuard guard;
            const char ok = guard.TryAcquire() == InstanceGuard::TResult::Acquired ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char ok = 0;
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(ok, '1');
        return pid;
    }

    static void End(pid_t pid, int signal) {
        ::kill(pid, signal);
        // The wait is part of the release: once waitpid returns, the process is gone and the
        // kernel has closed its files, so the next guard does not race with a dying holder.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

    QTemporaryDir Dir;
    std::vector<std::tuple<const char*, bool, QByteArray>> Saved;
};

} // namespace

TEST_F(InstanceGuardTest, LockLivesInTheRuntimeFolder) {
    EXPECT_EQ(FlockInstanceGuard::LockPath(), Dir.filePath(QStringLiteral("MYPROGRAM_CHECKEXIST")));
}

struct EndCase {
    const char* name;
    int signal;
};

// Runs the same story for each way of ending the holder. SIGKILL cannot be caught, so the lock has
// to go with the process and not by any cleanup code.
class InstanceGuardEndTest : public InstanceGuardTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(InstanceGuardEndTest, SecondStartIsRefusedWhileTheFirstRunsAndGoesAheadAfterItEnds) {
    const pid_t first = StartHolder();
    {
        FlockInstanceGuard second;
        FakeDialogs dialogs;
        EXPECT_TRUE(RefuseSecondInstance(second, dialogs));
        ASSERT_EQ(dialogs.Notices.size(), 1);
        // Spelled out in full instead of taken from AlreadyRunningText, so a change of the wording
        // shows up here. The fake puts the title before the bar.
        EXPECT_EQ(dialogs.Notices[0], QStringLiteral("Information|Dialmera уже запущен! Активизируйте его двойным "
                                                     "щелчком по его иконке в System Tray (в правом нижнем углу "
                                                     "экрана)."));
    }
    End(first, GetParam().signal);

    FlockInstanceGuard third;
    FakeDialogs dialogs;
    EXPECT_FALSE(RefuseSecondInstance(third, dialogs));
    EXPECT_TRUE(dialogs.Notices.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ends, InstanceGuardEndTest,
                         ::testing::Values(EndCase{"Terminated", SIGTERM}, EndCase{"Killed", SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

// One obstacle in a lock's place: plant puts it at the path it is given, and reason is a piece of
// the text that the error must contain beside that path.
struct LockPlaceCase {
    const char* name;
    void (*plant)(const QString& lockPath);
    const char* reason;
    bool dataLock = false; // the lock in the data folder, not the session's
};

class LockPlaceTest : public InstanceGuardTest, public ::testing::WithParamInterface<LockPlaceCase> {};

TEST_P(LockPlaceTest, ALockThatCannotBeTakenIsExplainedAndNeverTakenForARunningInstance) {
    const LockPlaceCase c = GetParam();
    const QString lock = c.dataLock ? FlockInstanceGuard::DataLockPath() : FlockInstanceGuard::LockPath();
    c.plant(lock);
    // An ASSERT or GTEST_SKIP inside plant returns from the lambda alone. Without this check the
    // test would go on with no obstacle planted and fail for the wrong reason.
    if (HasFatalFailure() || IsSkipped())
        return;
    FlockInstanceGuard guard;
    FakeDialogs dialogs;
    // A running instance refuses the start with true as well, so the result alone cannot tell the
    // two apart; the lists of notices and fatal errors below do.
    EXPECT_TRUE(RefuseSecondInstance(guard, dialogs)) << "the program does not start";
    EXPECT_TRUE(dialogs.Notices.isEmpty()) << "never the notice of a running instance";
    ASSERT_EQ(dialogs.FatalErrors.size(), 1);
    EXPECT_TRUE(dialogs.FatalErrors[0].contains(lock)) << dialogs.FatalErrors[0].toStdString();
    EXPECT_TRUE(dialogs.FatalErrors[0].contains(QString::fromUtf8(c.reason))) << dialogs.FatalErrors[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Places, LockPlaceTest,
    ::testing::Values(
        LockPlaceCase{"Folder", [](const QString& lock) { ASSERT_TRUE(QDir().mkdir(lock)); }, "это папка"},
        LockPlaceCase{"DanglingSymlink",
                      [](const QString& lock) { ASSERT_TRUE(QFile::link(lock + QStringLiteral(".gone"), lock)); },
                      "символическая ссылка"},
        LockPlaceCase{"Fifo", [](const QString& lock) { ASSERT_EQ(::mkfifo(QFile::encodeName(lock), 0600), 0); },
                      "именованный канал"},
        LockPlaceCase{"AnotherUsersFile",
                      [](const QString& lock) {
                          if (::geteuid() != 0)
                              GTEST_SKIP() << "only the superuser can give a file to another user";
                          QFile f(lock);
                          ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                          f.close();
                          ASSERT_EQ(::chown(QFile::encodeName(lock), 65534, 65534), 0);
                      },
                      "другому пользователю"},
        LockPlaceCase{"DataFolderFolder", [](const QString& lock) { ASSERT_TRUE(QDir().mkdir(lock)); }, "это папка",
                      true},
        LockPlaceCase{"DataFolderSymlink",
                      [](const QString& lock) { ASSERT_TRUE(QFile::link(lock + QStringLiteral(".gone"), lock)); },
                      "символическая ссылка", true},
        LockPlaceCase{"DataFolderFifo",
                      [](const QString& lock) { ASSERT_EQ(::mkfifo(QFile::encodeName(lock), 0600), 0); },
                      "именованный канал", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstanceGuardTest, WithoutARuntimeFolderTheLockLivesInAPrivateFolderOfTheUsersOwn) {
    qunsetenv("XDG_RUNTIME_DIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", Dir.filePath(QStringLiteral("cache")).toLocal8Bit());
    const QString folder = Dir.filePath(QStringLiteral("cache/dialmera"));
    EXPECT_EQ(FlockInstanceGuard::LockPath(), folder + QStringLiteral("/MYPROGRAM_CHECKEXIST"));
    {
        FlockInstanceGuard guard;
        EXPECT_EQ(guard.TryAcquire(), InstanceGuard::TResult::Acquired);
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(folder), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask drops the file type bits: a folder's mode of 040700 gives 0700, meaning that
        // group and others have no access.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    // A folder of that name that belongs to somebody else is never used.
    if (::geteuid() == 0) {
        // The superuser could still write into the folder after this, so the refusal has to come
        // from a look at its owner and not from a failed open.
        ASSERT_EQ(::chown(QFile::encodeName(folder), 65534, 65534), 0);
        FlockInstanceGuard guard;
        EXPECT_EQ(guard.TryAcquire(), InstanceGuard::TResult::Unavailable);
        EXPECT_TRUE(guard.Problem().contains(QStringLiteral("другому пользователю")));
    }
    // A relative runtime folder counts as none: the same private folder, checked as carefully.
    qputenv("XDG_RUNTIME_DIR", "relative/runtime");
    EXPECT_EQ(FlockInstanceGuard::LockPath(), folder + QStringLiteral("/MYPROGRAM_CHECKEXIST"));
    // The folder still belongs to the other user from the step above, and that is what refuses
    // this guard. Without the superuser's rights nothing was changed there, so there is nothing to
    // check.
    if (::geteuid() == 0) {
        FlockInstanceGuard guard;
        EXPECT_EQ(guard.TryAcquire(), InstanceGuard::TResult::Unavailable) << "the folder is another user's";
    }
    qputenv("XDG_CACHE_HOME", savedCache);
}

TEST_F(InstanceGuardTest, ASecondStartThatSeesAnotherSessionIsStoppedByTheDataFolder) {
    pid_t first = StartHolder();
    // Ended also when an assertion ends the test early: a holder left behind would hang the run.
    const auto ender = [](pid_t* pid) {
        if (*pid > 0)
            End(*pid, SIGKILL);
    };
    // Owns no memory: it points at the local variable and uses the deleter as a scope exit. The
    // deleter reads the variable's value at that time, so the test can call it off by changing
    // first.
    const std::unique_ptr<pid_t, decltype(ender)> holder(&first, ender);
    // Another session: no runtime folder, another home, other cache, data, config and temporary folders.
    // Only the data folder is the same.
    qunsetenv("XDG_RUNTIME_DIR");
    for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
        const QString folder = Dir.filePath(QStringLiteral("other-") + QString::fromLatin1(name));
        ASSERT_TRUE(QDir().mkpath(folder));
        qputenv(name, QFile::encodeName(folder));
    }
    {
        FlockInstanceGuard second;
        FakeDialogs dialogs;
        EXPECT_TRUE(RefuseSecondInstance(second, dialogs));
        ASSERT_EQ(dialogs.Notices.size(), 1);
        EXPECT_EQ(dialogs.Notices[0], QStringLiteral("Information|") + QString::fromUtf8(AlreadyRunningText));
        EXPECT_TRUE(dialogs.FatalErrors.isEmpty());
        // Its own session's lock was free: it went to the other session's folder.
        EXPECT_TRUE(FlockInstanceGuard::LockPath().startsWith(Dir.filePath(QStringLiteral("other-XDG_CACHE_HOME"))));
        // The file is there although the start was refused: the guard had got as far as this
        // session's own lock, and the data folder's lock stopped it.
        EXPECT_TRUE(QFile::exists(FlockInstanceGuard::LockPath()));
    }
    End(first, SIGKILL);
    // The process is already reaped, so its number may be given to another one. The deleter skips
    // values that are not positive, which matters here, as kill with -1 would signal every process
    // it may.
    first = -1;
    FlockInstanceGuard third;
    // The environment is still that of the other session, so this start shares just the data
    // folder with the ended one; its lock there must be free again.
    EXPECT_EQ(third.TryAcquire(), InstanceGuard::TResult::Acquired);
    EXPECT_EQ(FlockInstanceGuard::DataLockPath(), Dir.filePath(QStringLiteral("data/.dialmera.lock")));
}

TEST_F(InstanceGuardTest, ADataFolderThatIsNotThereIsNoReasonToRefuseTheStart) {
    // Nothing can be written there, so nothing there can be billed twice; the journal names the problem.
    SetExeFolder(Dir.filePath(QStringLiteral("gone")));
    FlockInstanceGuard guard;
    FakeDialogs dialogs;
    EXPECT_FALSE(RefuseSecondInstance(guard, dialogs));
    EXPECT_TRUE(dialogs.FatalErrors.isEmpty());
    // The guard must not make the missing folder itself in order to place its lock.
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("gone"))));
}

TEST_F(InstanceGuardTest, WithoutARuntimeFolderOrAWritableHomeTheLockLivesInAPrivateTemporaryFolder) {
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_CACHE_HOME");
    // A home that is a file: no cache folder can be made under it, whoever runs the test.
    const QString home = Dir.filePath(QStringLiteral("home-file"));
    {
        QFile f(home);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    qputenv("HOME", QFile::encodeName(home));
    const QString temp = Dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    qputenv("TMPDIR", QFile::encodeName(temp));
    // The user's number is part of the name, so users who share a temporary folder get separate
    // ones: user 1000 gets dialmera-1000.
    const QString folder = temp + QStringLiteral("/dialmera-%1").arg(::geteuid());
    {
        FlockInstanceGuard guard;
        FakeDialogs dialogs;
        EXPECT_FALSE(RefuseSecondInstance(guard, dialogs));
        EXPECT_TRUE(dialogs.FatalErrors.isEmpty()) << dialogs.FatalErrors.join(QLatin1Char('\n')).toStdString();
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(folder), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/MYPROGRAM_CHECKEXIST")));
        FlockInstanceGuard second;
        // Both guards live in one process, so the lock must belong to the guard that took it and
        // not to the process as a whole.
        EXPECT_EQ(second.TryAcquire(), InstanceGuard::TResult::HeldByOther);
    }
    // A link in the folder's place, to a folder of the user's own, is never used.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The target is a real folder of the same user, so a check that followed the link would find
    // nothing wrong with it; the link itself has to be noticed.
    ASSERT_TRUE(QDir().mkpath(Dir.filePath(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(Dir.filePath(QStringLiteral("elsewhere")), folder));
    FlockInstanceGuard guard;
    EXPECT_EQ(guard.TryAcquire(), InstanceGuard::TResult::Unavailable);
    EXPECT_TRUE(guard.Problem().contains(folder)) << guard.Problem().toStdString();
    // Refusing is not enough: no lock file may have been made through the link before the refusal.
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("elsewhere/MYPROGRAM_CHECKEXIST"))));
}
