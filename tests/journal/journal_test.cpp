/*
 * Checks how the connection journal is stored, read, appended to and cut down, by working on real
 * files in a temporary folder and comparing their bytes. The main fixture points the exe folder at
 * that temporary folder and installs a step hook, which records the steps of the journal code and
 * can make one of them fail. A new record travels from a checkpoint in "Process" into "Data.data"
 * when it is committed, and a deletion goes through the scratch file "DataCopy.data". Failure
 * tests fail one step at a time and then look at which files are left and what they hold. The
 * failing step, the seen steps and the synced folders are globals shared with the hooks, so the
 * fixtures clear them before each test body runs.
 */
#include "core/Interfase/Journal.h"

#include "core/common/Errors.h"
#include "core/common/Files.h"
#include "core/common/Paths.h"
#include "core/common/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dialmera;

namespace {

// Makes a record that depends only on n, so a test can rebuild the expected one instead of storing
// it. The remainders keep day and hour valid for large n, while Duration and Cost keep growing, so
// records stay distinct after the dates repeat. Rec(30) is on day 1 + 2 = 3, starts in hour 6 and
// costs 7.5.
TConnectionRec Rec(int n) {
    return {EncodeDate(2004, 12, 1 + n % 28), EncodeTime(n % 24, 1, 2), EncodeTime(n % 24, 30, 0),
            EncodeTime(0, 28, 58) + n * OneSecond, 0.25 * n};
}

// Builds expected file contents with Encode itself, so comparisons against it prove which records
// are stored and in what order. The byte layout is pinned separately by the record tests.
QByteArray Bytes(const TConnectionRec& rec) {
    const auto b = rec.Encode();
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// Joins the 40-byte images with no header or separator between them, which is the form the tests
// expect of "Data.data".
QByteArray Bytes(std::initializer_list<TConnectionRec> recs) {
    QByteArray out;
    for (const auto& r : recs)
        out += Bytes(r);
    return out;
}

// The step that the hook makes fail, if any, and the steps it saw.
std::optional<TJournalStep> FailingStep;
// Kept in call order, so that a test can compare the whole sequence and not only the presence of a
// step.
std::vector<TJournalStep> SeenSteps;

// Returning false makes the step fail. The step is noted before that decision, so a failed step is
// also listed.
bool TestHook(TJournalStep step) {
    SeenSteps.push_back(step);
    return !(FailingStep && *FailingStep == step);
}

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp and keeps the test body from running, so no test works
        // on a folder that was not created.
        ASSERT_TRUE(Dir.isValid());
        SetExeFolder(Dir.path());
        FailingStep.reset();
        SeenSteps.clear();
        // Installed after the reset above, so a step chosen by an earlier test cannot fail
        // anything in this one.
        SetJournalStepHook(TestHook);
    }
    void TearDown() override {
        // The hook is global to the process and would otherwise stay active in tests that do not
        // use this fixture.
        SetJournalStepHook(nullptr);
        SetExeFolder(QString());
    }

    QString PathOf(const QString& name) const { return QDir(Dir.path()).filePath(name); }
    bool Exists(const QString& name) const { return QFile::exists(PathOf(name)); }
    // The file is closed, and so flushed, when f goes out of scope; the journal code then sees all
    // the bytes. A failed ASSERT leaves only this helper, not the calling test.
    void Put(const QString& name, const QByteArray& bytes) const {
        QFile f(PathOf(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // Gives an empty array for a missing file as well as for an empty one. Tests that must tell
    // the two apart also call Exists.
    QByteArray Get(const QString& name) const {
        QFile f(PathOf(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opens the journal anew on each call, so the result is what the file holds now and not what
    // an earlier TJournal had read.
    std::vector<TConnectionRec> Journal() {
        TJournal j = OpenJournal();
        return ReadAllRecords(j);
    }
    void Commit() {
        TJournal j = OpenJournal();
        CommitCheckpoint(j);
    }

    // gtest builds a new fixture object for each test, so each one gets its own folder, which is
    // deleted with the object.
    QTemporaryDir Dir;
};

} // namespace

// ---- The record

struct FieldCase {
    const char* Name;
    // A pointer to member lets one test body set whichever field the case names.
    double TConnectionRec::*Field;
    int Offset;
};

class RecordFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(RecordFieldTest, EachFieldIsALittleEndianDoubleAtItsOffset) {
    const FieldCase c = GetParam();
    TConnectionRec rec;
    // In 1.5 only the top two bytes are not zero. Little-endian order puts 0xF8 at Offset + 6 and
    // 0x3F at Offset + 7; for EndTime at 16 these are bytes 22 and 23. All other bytes must be
    // zero, which also relies on a default record having zero in its other fields.
    rec.*c.Field = 1.5; // 0x3FF8000000000000
    const auto bytes = rec.Encode();
    for (int i = 0; i < 40; ++i) {
        const std::uint8_t expected = i == c.Offset + 7 ? 0x3F : i == c.Offset + 6 ? 0xF8 : 0x00;
        EXPECT_EQ(bytes[i], expected) << "byte " << i;
    }
    EXPECT_EQ(TConnectionRec::Decode(bytes.data()), rec);
}

// Five doubles of 8 bytes fill the 40-byte record without gaps. Changing an offset here means that
// existing journals can no longer be read.
INSTANTIATE_TEST_SUITE_P(Fields, RecordFieldTest,
                         ::testing::Values(FieldCase{"Date", &TConnectionRec::Date, 0},
                                           FieldCase{"StartTime", &TConnectionRec::StartTime, 8},
                                           FieldCase{"EndTime", &TConnectionRec::EndTime, 16},
                                           FieldCase{"Duration", &TConnectionRec::Duration, 24},
                                           FieldCase{"Cost", &TConnectionRec::Cost, 32}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RecordTest, RoundTripsEveryBitPattern) {
    // The values are chosen to expose any conversion through text or a narrower type: a negative
    // zero, a very small number and fractions with no exact binary form.
    const TConnectionRec rec{38335.0, 0.123456789, -0.0, 1e-300, -12345.678};
    const auto bytes = rec.Encode();
    const TConnectionRec back = TConnectionRec::Decode(bytes.data());
    // Compared as bytes because -0.0 == 0.0 is true, so operator== would not notice a lost sign.
    EXPECT_EQ(std::memcmp(&back.EndTime, &rec.EndTime, 8), 0); // the sign of -0 survives
    EXPECT_EQ(back.Encode(), bytes);
    // 14.12.2004 (38335) starts 00 00 00 00 E0 B7 E2 40.
    const std::uint8_t date[8] = {0x00, 0x00, 0x00, 0x00, 0xE0, 0xB7, 0xE2, 0x40};
    // 38335 is 0x95BF, which as a double is 0x40E2B7E000000000. Checking against literal bytes
    // catches an error that Encode and Decode share and that a round trip would hide.
    EXPECT_EQ(std::memcmp(bytes.data(), date, 8), 0);
}

// ---- Opening and reading

TEST_F(JournalTest, FirstOpenCreatesAnEmptyJournalAndNothingElse) {
    {
        // The inner scope closes the journal before the files are checked.
        TJournal j = OpenJournal();
        EXPECT_EQ(j.RecordCount(), 0);
        EXPECT_TRUE(j.NextBlock().empty());
        EXPECT_EQ(j.Path(), PathOf("Data.data"));
    }
    EXPECT_TRUE(Exists("Data.data"));
    // A new journal has no header, so no records means no bytes.
    EXPECT_EQ(QFileInfo(PathOf("Data.data")).size(), 0);
    EXPECT_FALSE(Exists("Process"));
    EXPECT_FALSE(Exists("DataCopy.data"));
}

TEST_F(JournalTest, AJournalThatCannotBeOpenedIsNeverReplaced) {
    // A folder in the journal's place cannot be opened as a file, even by root.
    ASSERT_TRUE(QDir(Dir.path()).mkdir("Data.data"));
    // The file inside shows whether the folder was removed or replaced, since either would take it
    // away.
    Put("Data.data/inside", "keep");
    try {
        OpenJournal();
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(PathOf("Data.data"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Не удаётся открыть файл журнала")));
    }
    EXPECT_TRUE(QFileInfo(PathOf("Data.data")).isDir());
    EXPECT_EQ(Get("Data.data/inside"), "keep");
    // The predicate matches every record, so this would empty the journal if the deletion went on
    // after failing to open it.
    EXPECT_THROW(RemoveFromJournal([](const TConnectionRec&) { return true; }), EInOutError);
    EXPECT_EQ(Get("Data.data/inside"), "keep");
    EXPECT_FALSE(Exists("DataCopy.data"));
}

TEST_F(JournalTest, AMissingFolderGivesAnErrorNamingTheFile) {
    // The folder itself does not exist, so neither the journal nor the checkpoint can be created
    // in it; both must report that instead of making the folder.
    SetExeFolder(PathOf("gone"));
    try {
        OpenJournal();
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(PathOf("gone/Data.data"))) << e.Message().toStdString();
    }
    EXPECT_THROW(WriteCheckpoint(Rec(1)), EInOutError);
    EXPECT_FALSE(CheckpointPending());
}

struct SizeCase {
    int Records;
    // From 0 to 39; with 40 it would be another whole record.
    int ExtraBytes; // a trailing partial record
};

// WithParamInterface adds a parameter to a fixture that already derives from Test. The
// parameterised fixtures further down are built the same way.
class JournalScanTest : public JournalTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(JournalScanTest, ReadsWholeRecordsInOrderAndNeverAPartialOne) {
    const SizeCase c = GetParam();
    QByteArray file;
    for (int i = 0; i < c.Records; ++i)
        file += Bytes(Rec(i));
    file += QByteArray(c.ExtraBytes, '\x7f');
    Put("Data.data", file);

    TJournal j = OpenJournal();
    EXPECT_EQ(j.RecordCount(), c.Records);
    int n = 0;
    bool inOrder = true;
    // After the first mismatch && no longer evaluates Rec(n++), so n stops there. If records
    // remain after that one, the count check fails too.
    ForEachRecord(j, [&](const TConnectionRec& r) { inOrder = inOrder && r == Rec(n++); });
    EXPECT_EQ(n, c.Records);
    EXPECT_TRUE(inOrder);
    // A second scan starts from the first record again.
    EXPECT_EQ(ReadAllRecords(j).size(), static_cast<std::size_t>(c.Records));
}

// The sizes sit around the block boundaries: an empty file, exactly one block, one record more,
// and two blocks plus three. A tail of 39 bytes is the longest that must still be ignored.
INSTANTIATE_TEST_SUITE_P(Sizes, JournalScanTest,
                         ::testing::Values(SizeCase{0, 0}, SizeCase{0, 39}, SizeCase{1, 0}, SizeCase{2, 5},
                                           SizeCase{int(TJournal::BlockRecords), 0},
                                           SizeCase{int(TJournal::BlockRecords) + 1, 39},
                                           SizeCase{2 * int(TJournal::BlockRecords) + 3, 1}));

// ---- The checkpoint

TEST_F(JournalTest, WriteCheckpointReplacesTheWholeFileWithOneRecord) {
    // The old content is longer than a 40-byte record, so writing over it without truncation would
    // leave 60 bytes behind.
    Put("Process", QByteArray(100, 'x'));
    WriteCheckpoint(Rec(7));
    EXPECT_EQ(Get("Process"), Bytes(Rec(7)));
    WriteCheckpoint(Rec(8));
    EXPECT_EQ(Get("Process"), Bytes(Rec(8)));
    EXPECT_FALSE(Exists("Process.tmp"));
    EXPECT_TRUE(CheckpointPending());
}

class CheckpointFailureTest : public JournalTest, public ::testing::WithParamInterface<TJournalStep> {};

TEST_P(CheckpointFailureTest, AFailedWriteKeepsThePreviousCheckpointAndReportsIt) {
    // Succeeds because no failing step is set yet; it provides the previous checkpoint that must
    // survive.
    WriteCheckpoint(Rec(1));
    FailingStep = GetParam();
    try {
        WriteCheckpoint(Rec(2));
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(PathOf("Process"))) << e.Message().toStdString();
    }
    EXPECT_EQ(Get("Process"), Bytes(Rec(1)));
    EXPECT_FALSE(Exists("Process.tmp"));
}

// Each of these steps comes before "Process" has been replaced, the rename being the step that
// replaces it. That is why the old record must still be there whichever of them fails.
INSTANTIATE_TEST_SUITE_P(Steps, CheckpointFailureTest,
                         ::testing::Values(TJournalStep::CheckpointCreateTemp, TJournalStep::CheckpointWriteTemp,
                                           TJournalStep::CheckpointSyncTemp, TJournalStep::CheckpointRename));

TEST_F(JournalTest, CheckpointPendingOnlyForAWholeRecord) {
    EXPECT_FALSE(CheckpointPending());
    // One byte short of a record, the largest size that must not count as pending.
    Put("Process", QByteArray(39, 'x'));
    EXPECT_FALSE(CheckpointPending());
    Put("Process", Bytes(Rec(1)));
    EXPECT_TRUE(CheckpointPending());
    Commit();
    EXPECT_FALSE(CheckpointPending());
}

// ---- The commit

TEST_F(JournalTest, CommitAppendsTheCheckpointOverATrailingPartialRecord) {
    const QByteArray two = Bytes({Rec(1), Rec(2)});
    Put("Data.data", two + QByteArray(5, 'z')); // 85 bytes
    WriteCheckpoint(Rec(3));
    Commit();
    // The new record has to start at byte 80, the end of the last whole record, and not at 85, the
    // end of the file. Appended at 85, it would be read 5 bytes out of step, as would all later
    // ones. The size is therefore 3 * 40 = 120.
    const QByteArray after = Get("Data.data");
    ASSERT_EQ(after.size(), 120);
    EXPECT_EQ(after.left(80), two);
    EXPECT_EQ(after.mid(80, 40), Bytes(Rec(3)));
    EXPECT_FALSE(Exists("Process"));
    // Nothing pending: the next commit appends nothing.
    Commit();
    EXPECT_EQ(Get("Data.data"), after);
}

TEST_F(JournalTest, CommitLeavesTheJournalAtItsFirstRecord) {
    Put("Data.data", Bytes({Rec(1), Rec(2)}));
    WriteCheckpoint(Rec(3));
    TJournal j = OpenJournal();
    // Reads to the end first, so the commit has to move the reading position back for the next
    // block to start at Rec(1).
    while (!j.NextBlock().empty()) {
    }
    CommitCheckpoint(j);
    const auto first = j.NextBlock();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], Rec(1));
    EXPECT_EQ(first[2], Rec(3));
}

TEST_F(JournalTest, CommitTakesOnlyTheFirstRecordOfALongCheckpoint) {
    // Holds 84 bytes, of which the first 40 are committed; the rest goes when the file is removed.
    Put("Process", Bytes({Rec(4), Rec(5)}) + "tail");
    Commit();
    EXPECT_EQ(Journal(), std::vector<TConnectionRec>{Rec(4)});
    EXPECT_FALSE(Exists("Process"));
}

class ShortCheckpointTest : public JournalTest, public ::testing::WithParamInterface<int> {};

TEST_P(ShortCheckpointTest, ACheckpointShorterThanARecordCommitsNothing) {
    const QByteArray journal = Bytes({Rec(1)});
    Put("Data.data", journal);
    Put("Process", Bytes(Rec(2)).left(GetParam()));
    Commit();
    EXPECT_EQ(Get("Data.data"), journal);
}

// 0 is a checkpoint file that exists but is empty, and 39 is the longest one that is still
// incomplete.
INSTANTIATE_TEST_SUITE_P(Lengths, ShortCheckpointTest, ::testing::Values(0, 1, 20, 39));

TEST_F(JournalTest, ACheckpointEqualToTheLastRecordCountsAsCommitted) {
    Put("Data.data", Bytes({Rec(1), Rec(2)}));
    // This is the state left when a commit stops after appending the record but before removing
    // "Process". Comparing the checkpoint with the last journal record is what keeps the retry
    // from storing it twice.
    Put("Process", Bytes(Rec(2)));
    Commit();
    EXPECT_EQ(Journal(), (std::vector<TConnectionRec>{Rec(1), Rec(2)}));
    EXPECT_FALSE(Exists("Process"));
    // Equal to an earlier record only: a new connection, appended.
    Put("Process", Bytes(Rec(1)));
    Commit();
    EXPECT_EQ(Journal(), (std::vector<TConnectionRec>{Rec(1), Rec(2), Rec(1)}));
}

struct CommitFailureCase {
    TJournalStep Step;
    // True from the journal sync onwards, because the bytes have been written by then even though
    // the commit is not complete.
    bool AppendedAlready; // the record is in the journal after the failed commit
};

class CommitFailureTest : public JournalTest, public ::testing::WithParamInterface<CommitFailureCase> {};

TEST_P(CommitFailureTest, AFailedCommitKeepsTheCheckpointAndTheRetryCommitsItOnce) {
    Put("Data.data", Bytes({Rec(1)}));
    WriteCheckpoint(Rec(2));
    FailingStep = GetParam().Step;
    // A failed commit raises nothing to its caller; the checkpoint that stays in "Process" is what
    // allows another attempt.
    EXPECT_NO_THROW(Commit()); // swallowed
    EXPECT_EQ(Get("Process"), Bytes(Rec(2))) << "the checkpoint must stay until it is safely committed";
    EXPECT_EQ(Journal().size(), GetParam().AppendedAlready ? 2u : 1u);

    FailingStep.reset();
    Commit();
    // Holds for both kinds of case. If the append had not happened, the retry does it; if it had,
    // the retry finds Rec(2) already last and only removes the checkpoint.
    EXPECT_EQ(Journal(), (std::vector<TConnectionRec>{Rec(1), Rec(2)}));
    EXPECT_FALSE(Exists("Process"));
}

INSTANTIATE_TEST_SUITE_P(Steps, CommitFailureTest,
                         ::testing::Values(CommitFailureCase{TJournalStep::CommitOpenCheckpoint, false},
                                           CommitFailureCase{TJournalStep::CommitReadCheckpoint, false},
                                           CommitFailureCase{TJournalStep::CommitAppend, false},
                                           CommitFailureCase{TJournalStep::CommitSyncJournal, true},
                                           CommitFailureCase{TJournalStep::CommitRemoveCheckpoint, true}));

TEST_F(JournalTest, TheCommitSyncsTheRecordBeforeItRemovesTheCheckpoint) {
    WriteCheckpoint(Rec(1));
    // Drops the steps that WriteCheckpoint reported, so only those of the commit are compared.
    SeenSteps.clear();
    Commit();
    // A checkpoint without traffic: the traffic's part only makes sure no "Process.traffic" is left.
    const std::vector<TJournalStep> expected{TJournalStep::CommitOpenCheckpoint,
                                             TJournalStep::CommitReadCheckpoint,
                                             TJournalStep::CommitAppend,
                                             TJournalStep::CommitSyncJournal,
                                             TJournalStep::CommitRemoveCheckpointTraffic,
                                             TJournalStep::CommitRemoveCheckpoint,
                                             TJournalStep::CommitSyncFolder};
    // The order is the guarantee. If "Process" were removed before the journal was synced, a power
    // cut between the two could lose the record from both files. The folder is synced last because
    // it is the folder that holds the removal of the name.
    EXPECT_EQ(SeenSteps, expected);
    // With traffic, it is appended and synced after the record and before "Process" goes.
    WriteCheckpoint(Rec(2), TTraffic{5, 6});
    SeenSteps.clear();
    Commit();
    const std::vector<TJournalStep> withTraffic{TJournalStep::CommitOpenCheckpoint,
                                                TJournalStep::CommitReadCheckpoint,
                                                TJournalStep::CommitAppend,
                                                TJournalStep::CommitSyncJournal,
                                                TJournalStep::CommitAppendTraffic,
                                                TJournalStep::CommitSyncTraffic,
                                                TJournalStep::CommitRemoveCheckpointTraffic,
                                                TJournalStep::CommitRemoveCheckpoint,
                                                TJournalStep::CommitSyncFolder};
    EXPECT_EQ(SeenSteps, withTraffic);
}

// ---- Deletion

TEST_F(JournalTest, RemoveKeepsTheOtherRecordsInOrderAndLeavesNoScratchFile) {
    // The trailing "xyz" is a partial record, which the rewritten journal must not carry over.
    Put("Data.data", Bytes({Rec(1), Rec(2), Rec(3), Rec(4), Rec(5)}) + "xyz");
    Put("Process", Bytes(Rec(9)));
    // Much longer than the 120 bytes that will be kept, so reusing it without truncation would
    // leave old bytes in the new journal.
    Put("DataCopy.data", QByteArray(1000, 'g')); // left by an earlier failure
    RemoveFromJournal([](const TConnectionRec& r) { return r == Rec(2) || r == Rec(4); });
    EXPECT_EQ(Get("Data.data"), Bytes({Rec(1), Rec(3), Rec(5)}));
    EXPECT_FALSE(Exists("DataCopy.data"));
    // A deletion concerns only committed records; a pending checkpoint must come through it
    // unchanged.
    EXPECT_EQ(Get("Process"), Bytes(Rec(9)));
}

TEST_F(JournalTest, RemoveMatchingNothingKeepsTheSameRecordsAndDropsAPartialOne) {
    QByteArray whole;
    // Two full blocks and 7 records make the copy cross block boundaries and end on a block that
    // is not full.
    for (int i = 0; i < int(TJournal::BlockRecords) * 2 + 7; ++i)
        whole += Bytes(Rec(i));
    Put("Data.data", whole + QByteArray(13, 'p'));
    RemoveFromJournal([](const TConnectionRec&) { return false; });
    EXPECT_EQ(Get("Data.data"), whole);
    EXPECT_FALSE(Exists("DataCopy.data"));
}

TEST_F(JournalTest, RemoveOnAMissingJournalLeavesAnEmptyOne) {
    // Deleting goes through opening, which creates the missing journal, so this is not an error.
    RemoveFromJournal([](const TConnectionRec&) { return true; });
    EXPECT_TRUE(Exists("Data.data"));
    EXPECT_EQ(Get("Data.data").size(), 0);
    EXPECT_FALSE(Exists("DataCopy.data"));
}

class RemoveFailureTest : public JournalTest, public ::testing::WithParamInterface<TJournalStep> {};

TEST_P(RemoveFailureTest, AFailedRemoveLeavesTheOldJournalWhole) {
    const QByteArray old = Bytes({Rec(1), Rec(2), Rec(3)}) + "ab";
    // The partial tail is included to show that a failed deletion does not even trim the journal.
    Put("Data.data", old);
    FailingStep = GetParam();
    // Unlike a commit, a deletion reports its failure, since nothing is left behind that would
    // repeat it later.
    EXPECT_THROW(RemoveFromJournal([](const TConnectionRec& r) { return r == Rec(2); }), EInOutError);
    EXPECT_EQ(Get("Data.data"), old);
    EXPECT_FALSE(Exists("DataCopy.data"));
}

// All four come before the scratch file has taken the journal's place, so until then the old file
// is the only complete copy and must stay untouched.
INSTANTIATE_TEST_SUITE_P(Steps, RemoveFailureTest,
                         ::testing::Values(TJournalStep::RemoveCreateScratch, TJournalStep::RemoveWriteScratch,
                                           TJournalStep::RemoveSyncScratch, TJournalStep::RemoveRename));

// ---- Durability of creations and of linked journals

std::vector<QString> SyncedFolders;
// Stores the canonical path, so a folder reached through a link or written differently still
// matches in Synced.
void RecordFolderSync(const QString& folder) {
    SyncedFolders.push_back(QFileInfo(folder).canonicalFilePath());
}

class FolderSyncTest : public JournalTest {
protected:
    void SetUp() override {
        // The base goes first because it sets the exe folder; the sync hook then sees only what
        // the test body does.
        JournalTest::SetUp();
        SyncedFolders.clear();
        SetFolderSyncHook(RecordFolderSync);
    }
    void TearDown() override {
        SetFolderSyncHook(nullptr);
        JournalTest::TearDown();
    }
    bool Synced(const QString& folder) const {
        return std::count(SyncedFolders.begin(), SyncedFolders.end(), QFileInfo(folder).canonicalFilePath()) > 0;
    }
};

TEST_F(FolderSyncTest, TheJournalCreatedEmptyHasItsFolderSyncedAndAnOpenedOneDoesNot) {
    // The returned journal is a temporary and is closed at once. Creating a file adds a name to
    // its folder, and that name survives a power cut only once the folder itself is synced.
    OpenJournal();
    EXPECT_TRUE(Synced(Dir.path())) << "a power cut could take the new journal back";
    SyncedFolders.clear();
    OpenJournal();
    EXPECT_TRUE(SyncedFolders.empty()) << "nothing was created";
}

// Deletes from a journal linked to a file in `elsewhere`; says what went wrong, or nothing.
std::string DeleteFromLinkedJournal(const QString& dataFolder, const QString& elsewhere) {
    // Problems are returned as text and not reported through gtest, because one caller runs this
    // in a forked child whose gtest failures the parent would never see.
    const QString target = QDir(elsewhere).filePath(QStringLiteral("journal.bin"));
    {
        QFile f(target);
        if (!f.open(QIODevice::WriteOnly))
            return "cannot write " + target.toStdString();
        f.write(Bytes({Rec(1), Rec(2), Rec(3)}));
    }
    const QString link = QDir(dataFolder).filePath(JournalFileName);
    // The real file lies in `elsewhere`, and the data folder holds only the link under the
    // journal's name.
    if (!QFile::link(target, link))
        return "cannot link";
    // Cleared just before the deletion, so that a sync found below belongs to it.
    SyncedFolders.clear();
    try {
        RemoveFromJournal([](const TConnectionRec& r) { return r == Rec(2); });
    } catch (const EInOutError& e) {
        return std::string("the deletion failed: ") + e.what();
    }
    std::string failures;
    QFile f(target);
    // Reads the target directly and not through the link, so a new file put in the link's place
    // would not pass.
    if (!f.open(QIODevice::ReadOnly) || f.readAll() != Bytes({Rec(1), Rec(3)}))
        failures += "the target does not hold the kept records; ";
    if (!QFileInfo(link).isSymLink())
        failures += "the link was replaced; ";
    // Looks in both folders, since a scratch file could have been made next to the link or next to
    // the target.
    for (const QString& folder : {dataFolder, elsewhere})
        if (QFile::exists(QDir(folder).filePath(ScratchFileName)))
            failures += "a scratch file stays in " + folder.toStdString() + "; ";
    // The replacement changes a name in the target's folder, so syncing only the folder of the
    // link would not make it durable.
    if (std::count(SyncedFolders.begin(), SyncedFolders.end(), QFileInfo(elsewhere).canonicalFilePath()) == 0)
        failures += "the target's folder was not synced; ";
    return failures;
}

TEST_F(FolderSyncTest, ADeletionFromALinkedJournalSyncsTheFolderOfTheFileItReplaced) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    EXPECT_EQ(DeleteFromLinkedJournal(Dir.path(), elsewhere.path()), "");
}

// A folder on another file system than the data folder: /dev/shm where it is one.
QString OtherFileSystem(const QString& than) {
    struct stat a, b;
    // Different st_dev values mean different file systems. An empty result covers a folder that is
    // missing, not writable or on the same file system, and the caller then takes another way.
    if (::stat("/dev/shm", &a) != 0 || ::access("/dev/shm", W_OK) != 0 ||
        ::stat(QFile::encodeName(than).constData(), &b) != 0 || a.st_dev == b.st_dev)
        return {};
    return QStringLiteral("/dev/shm");
}

TEST_F(FolderSyncTest, AJournalLinkedToAnotherDiskCanBeDeletedFrom) {
    // The scratch file must end up on the target's own disk, because a rename cannot cross file
    // systems and fails with EXDEV.
    if (const QString other = OtherFileSystem(Dir.path()); !other.isEmpty()) {
        QTemporaryDir elsewhere(other + QStringLiteral("/dialmera-XXXXXX"));
        ASSERT_TRUE(elsewhere.isValid());
        EXPECT_EQ(DeleteFromLinkedJournal(Dir.path(), elsewhere.path()), "");
        return;
    }
    // Else a memory file system of a private mount namespace, in a child process.
    const QString mountPoint = Dir.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkdir(mountPoint));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Read before the fork, because in a new user namespace that has no mapping yet these calls
    // would return the overflow ids.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t pid = ::fork();
    // The work is done in a child so that the namespaces and the mount vanish with it and the test
    // process keeps its own view. unshare with CLONE_NEWUSER also needs a process with a single
    // thread, which a forked child is. The child leaves by _exit, which skips destructors and exit
    // handlers, so it does not run gtest's own shutdown.
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string result;
        // Writes the text in a single call, as the kernel requires for the id maps, and counts a
        // short write as a failure.
        const auto put = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        // The order matters: a process without privileges may write gid_map only after setgroups
        // is denied. The maps make the user root inside the namespace, for example "0 1000 1" for
        // uid 1000, which gives the right to mount. If a step is refused, || stops there and the
        // child asks for a skip.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny") ||
            !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
            ::mount("none", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "mode=0700") != 0)
            result = std::string("skip: ") + std::strerror(errno);
        else
            result = DeleteFromLinkedJournal(Dir.path(), mountPoint);
        (void)!::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // The parent has closed its own writing end by now; otherwise the loop below would wait for an
    // end of file that never comes.
    std::string result;
    char chunk[256];
    // A pipe can hand over the text in pieces, so it is read until the child's end closes.
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;)
        result.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // rfind with position 0 tests only for a prefix. Systems that forbid user namespaces end up
    // here, and that is not a failure of the journal.
    if (result.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << "no second file system here: " << result;
    EXPECT_EQ(result, "");
}

// EXDEV is the error of a rename between file systems. The expected text says that the new file
// and the one it replaces lie on different disks.
TEST(ReasonTextTest, ACrossDiskRenameHasAReadableReason) {
    EXPECT_EQ(ReasonText(EXDEV), QStringLiteral("новый файл и заменяемый лежат на разных дисках"));
}

// ---- Periods

TEST(DatePeriodTest, AgreesWithTheShortDateTexts) {
    // Picked dates over more than a year against every record date within 400 days of them.
    for (TDateTime picked = EncodeDate(2003, 12, 1); picked < EncodeDate(2005, 3, 1); picked += 13) {
        const QString p = ShortDateText(picked);
        const TDatePeriod day = DayOf(picked), month = MonthOf(picked), year = YearOf(picked);
        // 400 days each way reaches the same day and month of the neighbouring years, so a period
        // that ignored the year would be caught: December 2003 must not count as December 2004.
        for (TDateTime d = picked - 400; d < picked + 400; d += 1) {
            const QString t = ShortDateText(d);
            // ASSERT stops at the first disagreement and so avoids thousands of repeated messages.
            ASSERT_EQ(day.Holds(d), t == p) << t.toStdString();
            // Cutting the text from the left widens the period: 14.12.2004 becomes 12.2004 with
            // mid(3) and 2004 with mid(6).
            ASSERT_EQ(month.Holds(d), t.mid(3) == p.mid(3)) << t.toStdString();
            ASSERT_EQ(year.Holds(d), t.mid(6) == p.mid(6)) << t.toStdString();
        }
    }
}
