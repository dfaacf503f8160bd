// Something else than a regular file in the place of a file beside the program: each is named with what
// it is, and none is ever waited on (a pipe that nobody writes would hold the program up for good).

#include "Interfase/Journal.h"
#include "ReadOption/Option.h"
#include "common/Errors.h"
#include "common/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dialmera;

namespace {

enum class Kind { Fifo, Folder };

// operation runs inside the test body, after the fixture has set the folder and the entry has been
// made, so the lambdas in the table may rely on both.
struct SpecialCase {
    const char* name;
    const char* file;
    Kind kind;
    std::function<void()> operation;
    const char* reason;
};

class SpecialFileTest : public ::testing::TestWithParam<SpecialCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetExeFolder(Dir.path());
        // A call that waits ends the test process here, and the test fails instead of hanging.
        alarm(20);
    }
    void TearDown() override {
        // Cancels the pending alarm; otherwise its signal could end the process later, in the
        // middle of some other test.
        alarm(0);
        SetExeFolder({});
    }
    QTemporaryDir Dir;
};

// Content for the checkpoint cases. The write has to fail, so the values are never looked at.
const TConnectionRec Record{46000, 0.5, 0.51, 0.01, 1.5};

} // namespace

TEST_P(SpecialFileTest, IsNamedWithWhatItIsAndNeverWaitedOn) {
    const SpecialCase& c = GetParam();
    const QString path = Dir.filePath(QString::fromUtf8(c.file));
    if (c.kind == Kind::Fifo) {
        // Nobody opens the other end, so a plain blocking open of this pipe would wait until the
        // alarm ends the process after 20 seconds.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0);
    } else {
        ASSERT_TRUE(QDir(Dir.path()).mkdir(QString::fromUtf8(c.file)));
    }
    try {
        c.operation();
        // Records the failure without leaving the test, so the check of the entry below still
        // runs.
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.file))) << e.what();
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.reason))) << e.what();
    }
    // Left as it was.
    struct stat st;
    // lstat does not open the entry, so a pipe cannot hold it up, and it does not follow links, so
    // a link put in the entry's place would be noticed.
    ASSERT_EQ(::lstat(QFile::encodeName(path), &st), 0);
    EXPECT_EQ(c.kind == Kind::Fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode), true);
}

// The Process.tmp case leaves Process itself missing, so WriteCheckpoint has to judge its
// temporary file as well as the target.
INSTANTIATE_TEST_SUITE_P(
    Files, SpecialFileTest,
    ::testing::Values(
        SpecialCase{"JournalFifo", "Data.data", Kind::Fifo, [] { OpenJournal(); }, "именованный канал"},
        SpecialCase{"JournalFolder", "Data.data", Kind::Folder, [] { OpenJournal(); }, "это папка"},
        SpecialCase{"CheckpointFifo", "Process", Kind::Fifo, [] { WriteCheckpoint(Record); }, "именованный канал"},
        SpecialCase{"CheckpointFolder", "Process", Kind::Folder, [] { WriteCheckpoint(Record); }, "это папка"},
        SpecialCase{"CheckpointTempFifo", "Process.tmp", Kind::Fifo, [] { WriteCheckpoint(Record); },
                    "именованный канал"},
        SpecialCase{"ScratchFifo", "DataCopy.data", Kind::Fifo,
                    [] { RemoveFromJournal([](const TConnectionRec&) { return false; }); }, "именованный канал"},
        SpecialCase{"SettingsFifo", "Option.opt", Kind::Fifo,
                    [] {
                        TOption option;
                        option.Load();
                    },
                    "именованный канал"},
        SpecialCase{"SchemeFifo", "Кирпич.color", Kind::Fifo,
                    [] {
                        TOption option;
                        option.Load();
                    },
                    "именованный канал"}),
    [](const auto& info) { return std::string(info.param.name); });

// There is no fixture here, so the test sets the folder and the alarm itself and undoes both at
// the end.
TEST(CheckpointProblemTest, ACheckpointThatIsNotAFileIsPassedByAndNamed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetExeFolder(dir.path());
    alarm(20);
    EXPECT_TRUE(CheckpointProblem().isEmpty()) << "missing is no problem";
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("Process"))), 0600), 0);
    TJournal journal = OpenJournal();
    CommitCheckpoint(journal); // returns at once
    // Nothing was taken from the pipe and nothing was thrown: unlike WriteCheckpoint, the commit
    // passes over such an entry and leaves it to CheckpointProblem to report.
    EXPECT_EQ(journal.RecordCount(), 0);
    const QString problem = CheckpointProblem();
    EXPECT_TRUE(problem.contains(QStringLiteral("Process"))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("именованный канал"))) << problem.toStdString();
    // An entry called Process exists, yet it does not count as a checkpoint waiting to be
    // committed.
    EXPECT_FALSE(CheckpointPending());
    alarm(0);
    SetExeFolder({});
}
