// Something else than a regular file in the place of a file beside the program: each is named with what
// it is, and none is ever waited on (a pipe that nobody writes would hold the program up for good).

#include "core/Interfase/Journal.h"
#include "core/ReadOption/Option.h"
#include "core/common/Errors.h"
#include "core/common/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dialmera;

namespace {

// Puts a named pipe or a folder where the program expects one of its files, runs the operation
// that uses the file, and expects an error naming both the file and what it is. SpecialCase holds
// one such pairing and SpecialFileTest sets up a folder of its own for each. The tests after it
// cover a checkpoint that is passed by without an error, and symbolic links in the places of files
// that get rewritten. The program's folder is a setting of the whole process, so each test points
// it at its temporary folder first and clears it at the end.
enum class Kind { Fifo, Folder };

// The file is a name within the test's folder, and the reason is the part of the message that
// tells the kind. Both are looked for inside the message, so the rest of its wording is free.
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
        // An alarm left running would strike a later test of the same process.
        alarm(0);
        SetExeFolder({});
    }
    QTemporaryDir Dir;
};

const TConnectionRec Record{46000, 0.5, 0.51, 0.01, 1.5};

} // namespace

TEST_P(SpecialFileTest, IsNamedWithWhatItIsAndNeverWaitedOn) {
    const SpecialCase& c = GetParam();
    const QString path = Dir.filePath(QString::fromUtf8(c.file));
    if (c.kind == Kind::Fifo) {
        // A plain open of a pipe waits until the other end is opened too, and nobody here opens
        // it: this is the wait that the alarm cuts short.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0);
    } else {
        ASSERT_TRUE(QDir(Dir.path()).mkdir(QString::fromUtf8(c.file)));
    }
    try {
        c.operation();
        // Reached only when the operation returns. An exception of another type is not caught
        // below, and GoogleTest reports it as a failure.
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.file))) << e.what();
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.reason))) << e.what();
    }
    // Left as it was.
    struct stat st;
    // lstat does not follow links, so a link put in the object's place would not pass for it.
    ASSERT_EQ(::lstat(QFile::encodeName(path), &st), 0);
    EXPECT_EQ(c.kind == Kind::Fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode), true);
}

// The scratch case picks no record for deletion and still expects the error. The settings case and
// the scheme case run the same Load with a different file occupied, so Load must report either of
// them.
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

// WriteCheckpoint throws for a pipe in this place, while CommitCheckpoint must go on without an
// exception; the trouble is told by CheckpointProblem instead. This is a plain TEST, so it sets
// and clears the alarm and the folder itself.
TEST(CheckpointProblemTest, ACheckpointThatIsNotAFileIsPassedByAndNamed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetExeFolder(dir.path());
    alarm(20);
    EXPECT_TRUE(CheckpointProblem().isEmpty()) << "missing is no problem";
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("Process"))), 0600), 0);
    TJournal journal = OpenJournal();
    CommitCheckpoint(journal); // returns at once
    EXPECT_EQ(journal.RecordCount(), 0);
    const QString problem = CheckpointProblem();
    EXPECT_TRUE(problem.contains(QStringLiteral("Process"))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("именованный канал"))) << problem.toStdString();
    // A pipe in the checkpoint's place does not count as a checkpoint waiting to be committed.
    EXPECT_FALSE(CheckpointPending());
    alarm(0);
    SetExeFolder({});
}

TEST(FreshFilesTest, ALinkInTheScratchOrTemporaryFilesPlaceNeverReachesItsTarget) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetExeFolder(dir.path());
    const TConnectionRec kept{46001, 0.1, 0.2, 0.1, 2};
    {
        // The block closes the file, so the record's 40 bytes are written out before the journal
        // is read.
        QFile f(dir.filePath(QStringLiteral("Data.data")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const auto bytes = kept.Encode();
        f.write(reinterpret_cast<const char*>(bytes.data()), 40);
    }
    // Links in the places of the checkpoint's temporary file and of the deletion's scratch file, both to a
    // file that must keep its bytes.
    const QString victim = dir.filePath(QStringLiteral("victim"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    ASSERT_TRUE(QFile::link(victim, dir.filePath(QStringLiteral("Process.tmp"))));
    ASSERT_TRUE(QFile::link(victim, dir.filePath(QStringLiteral("DataCopy.data"))));
    // Writing through either link would replace the target's bytes. The deletion picks no record,
    // so the journal must also come out as it went in.
    WriteCheckpoint(Record);
    RemoveFromJournal([](const TConnectionRec&) { return false; });
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
    TJournal journal = OpenJournal();
    EXPECT_EQ(ReadAllRecords(journal), std::vector<TConnectionRec>({kept}));
    SetExeFolder({});
}

TEST(FreshFilesTest, TheJournalKeepsItsModeAndItsLinkThroughADeletion) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetExeFolder(dir.path());
    // The journal lives elsewhere, reached through a link, readable by its owner only.
    const QString real = dir.filePath(QStringLiteral("elsewhere.data"));
    const TConnectionRec a{46001, 0.1, 0.2, 0.1, 2}, b{46002, 0.3, 0.4, 0.1, 3};
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const TConnectionRec& r : {a, b}) {
            const auto bytes = r.Encode();
            f.write(reinterpret_cast<const char*>(bytes.data()), 40);
        }
    }
    ASSERT_EQ(::chmod(QFile::encodeName(real), 0600), 0);
    ASSERT_TRUE(QFile::link(real, dir.filePath(QStringLiteral("Data.data"))));
    // Only the first record matches, so the journal has to be rewritten and not merely looked
    // through.
    RemoveFromJournal([&](const TConnectionRec& r) { return r == a; });
    // A new file renamed onto the link's own path would take the link's place and leave both
    // records in elsewhere.data.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Data.data"))).isSymLink()) << "the link stays";
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(real), &st), 0);
    // The mask drops the file type bits and keeps the permissions. A rewritten journal gets 0600
    // only if the old mode is carried over.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TJournal journal = OpenJournal();
    EXPECT_EQ(ReadAllRecords(journal), std::vector<TConnectionRec>({b}));
    SetExeFolder({});
}
