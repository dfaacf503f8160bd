// A start that found its data folder unwritable ran without the data lock. When the folder can be written
// later, the user's own writes (a deletion, the settings) take the lock first, as the monitor's do; while
// another instance holds it they write nothing and say why.

#include "GuiFixture.h"

#include "core/Interfase/Journal.h"
#include "core/ReadOption/Option.h"
#include "core/common/Paths.h"
#include "gui/ReadOption/Apply.h"
#include "gui/controls/TSpinEdit.h"
#include "gui/controls/TStringGrid.h"
#include "platform/linux/FlockInstanceGuard.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace dialmera;

namespace {

class DataLockWritesTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        SavedRuntime = qgetenv("XDG_RUNTIME_DIR");
        ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("run")));
        qputenv("XDG_RUNTIME_DIR", Dir.filePath(QStringLiteral("run")).toLocal8Bit());
    }
    void TearDown() override {
        if (OtherFd >= 0)
            ::close(OtherFd);
        GuiFixture::TearDown();
        qputenv("XDG_RUNTIME_DIR", SavedRuntime);
    }

    // The start: the data folder is not there yet, so nothing can be written and the start goes without its
    // lock. Then the folder is there.
    void StartWithoutTheDataLock() {
        SetExeFolder(Dir.filePath(QStringLiteral("not-yet")));
        ASSERT_EQ(RealGuard.TryAcquire(), InstanceGuard::TResult::Acquired);
        SetExeFolder(Dir.path());
    }

    // Another instance's hold on the data lock (a lock of its own open file, as another process has).
    bool OtherHolds() {
        OtherFd = ::open(QFile::encodeName(DataFile(QStringLiteral(".dialmera.lock"))).constData(),
                         O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        return OtherFd >= 0 && ::flock(OtherFd, LOCK_EX | LOCK_NB) == 0;
    }
    void OtherEnds() { ::close(std::exchange(OtherFd, -1)); }
    // True while somebody (this run's guard) holds the data lock.
    bool LockHeld() {
        const int fd =
            ::open(QFile::encodeName(DataFile(QStringLiteral(".dialmera.lock"))).constData(), O_RDONLY | O_CLOEXEC);
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0)
            ::close(fd);
        return held;
    }

    QByteArray Bytes(const QString& name) const {
        QFile f(DataFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }

    TSaveResult Save() {
        return SaveFromWindow({Form1.get(), Form2.get(), Form3.get()}, Autostart, Dialogs, RealGuard);
    }

    static TConnectionRec Rec(int hour) {
        const TDateTime start = EncodeTime(hour, 0, 0), duration = EncodeTime(0, 10, 0);
        return {EncodeDate(2026, 12, 15), start, start + duration, duration, 1};
    }

    QByteArray SavedRuntime;
    int OtherFd = -1;
    // The program's own guard, which the windows ask before they write.
    FlockInstanceGuard RealGuard;
    Services Live{Clock, Probe, Dialogs, Desktop, Tray, Autostart, Notifications, Windowing, RealGuard, Counters};
};

} // namespace

TEST_F(DataLockWritesTest, WhileAnotherInstanceHoldsTheLockNothingIsDeletedOrSavedAndThenBothGoAhead) {
    WriteJournal({Rec(1), Rec(2)});
    ASSERT_NO_FATAL_FAILURE(StartWithoutTheDataLock());
    CreateWindows(Live);
    // The settings window filled as its showing fills it.
    Apply({Form1.get(), Form2.get(), Form3.get()}, Autostart);
    Settings->ConfirmActions = 0;
    ASSERT_TRUE(OtherHolds());
    const QByteArray journal = Bytes(QStringLiteral("Data.data"));
    const QByteArray settings = Bytes(QStringLiteral("Option.opt"));

    Form2->Table->setCurrentCell(1, 0);
    Form2->DeleteSelectedRow();
    EXPECT_EQ(Bytes(QStringLiteral("Data.data")), journal);
    Form1->Spin->setValue(7);
    EXPECT_EQ(Save(), TSaveResult::Failed);
    EXPECT_EQ(Bytes(QStringLiteral("Option.opt")), settings);
    const QString taken = QStringLiteral("Папку данных «%1» занял другой запущенный экземпляр Dialmera. ")
                              .arg(QDir::toNativeSeparators(Dir.path()));
    EXPECT_EQ(Dialogs.Errors, QStringList({taken + QStringLiteral("Ничего не удалено."),
                                           taken + QStringLiteral("Настройки не изменены.")}));

    // The other instance ends: the next write takes the lock and goes ahead.
    OtherEnds();
    Form2->Table->setCurrentCell(1, 0);
    Form2->DeleteSelectedRow();
    const std::vector<TConnectionRec> rest = {Rec(2)};
    TJournal j = OpenJournal();
    EXPECT_EQ(ReadAllRecords(j), rest);
    EXPECT_TRUE(LockHeld());
    EXPECT_EQ(Save(), TSaveResult::Saved);
    EXPECT_EQ(TOptionRec::Decode(Bytes(QStringLiteral("Option.opt"))).SaveInterval, 7);
    EXPECT_EQ(Dialogs.Errors.size(), 2);
}
