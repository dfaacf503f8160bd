#include "core/Interfase/Journal.h"
#include "core/Interfase/TrafficFiles.h"
#include "core/common/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace dialmera;

// The traffic beside the journal: its records, the checkpoint's, the commit and the deletions, each through
// a kill at every one of its steps.

namespace {

TConnectionRec Rec(int n) {
    return {EncodeDate(2026, 12, 1 + n % 28), EncodeTime(n % 24, 1, 2), EncodeTime(n % 24, 30, 0),
            EncodeTime(0, 28, 58) + n * OneSecond, 0.25 * n};
}

TTraffic TrafficOf(int n) {
    return {1000000ull * static_cast<std::uint64_t>(n + 1) + 7, 1000ull * static_cast<std::uint64_t>(n + 1) + 3};
}

QByteArray Bytes(const auto& array) {
    return QByteArray(reinterpret_cast<const char*>(array.data()), static_cast<qsizetype>(array.size()));
}

// The share of free hours of record n.
TTraffic FreeOf(int n) {
    return {1000ull * static_cast<std::uint64_t>(n + 1) + 5, 10ull * static_cast<std::uint64_t>(n + 1) + 1};
}

std::optional<TJournalStep> KillAt;
int KillAtTime = 1; // the kill comes the KillAtTime-th time the step is reached: the free share's files go second
std::optional<TJournalStep> FailAt;

bool Hook(TJournalStep step) {
    if (KillAt && *KillAt == step && --KillAtTime == 0)
        _exit(0); // as a kill -9 at this step: nothing after it runs
    return !(FailAt && *FailAt == step);
}

class TrafficFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetExeFolder(Dir.path());
        KillAt.reset();
        KillAtTime = 1;
        FailAt.reset();
        SetJournalStepHook(Hook);
    }
    void TearDown() override {
        SetJournalStepHook(nullptr);
        SetExeFolder(QString());
    }

    QString PathOf(const QString& name) const { return QDir(Dir.path()).filePath(name); }
    bool Exists(const QString& name) const { return QFile::exists(PathOf(name)); }
    QByteArray Get(const QString& name) const {
        QFile f(PathOf(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Put(const QString& name, const QByteArray& bytes) const {
        QFile f(PathOf(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    void Commit() {
        TJournal j = OpenJournal();
        CommitCheckpoint(j);
    }
    // A connection timed and committed as the monitor does it: a checkpoint with its traffic, then the commit.
    void Connection(int n, bool withTraffic = true, bool withFree = false) {
        WriteCheckpoint(Rec(n), withTraffic ? std::optional(TrafficOf(n)) : std::nullopt,
                        withFree ? std::optional(FreeOf(n)) : std::nullopt);
        Commit();
    }
    std::vector<TConnectionRec> Journal() {
        TJournal j = OpenJournal();
        return ReadAllRecords(j);
    }
    // Each journal record's traffic, as the views read it.
    std::vector<std::optional<TTraffic>> TrafficOfJournal(const TTrafficFiles& files = MovedTraffic) {
        std::vector<std::optional<TTraffic>> out;
        TTrafficLookup lookup(files);
        const std::vector<TConnectionRec> records = Journal();
        for (std::size_t i = 0; i < records.size(); ++i)
            out.push_back(lookup.Of(static_cast<std::int64_t>(i), records[i]));
        return out;
    }
    // Runs `body` in a child that the hook kills at `step` (the time-th time it comes); false when the child did
    // not end as killed.
    bool KilledAt(TJournalStep step, const std::function<void()>& body, int time = 1) {
        const pid_t pid = fork();
        if (pid == 0) {
            KillAt = step;
            KillAtTime = time;
            try {
                body();
            } catch (...) {
            }
            _exit(2); // the step was never reached
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    QTemporaryDir Dir;
};

} // namespace

TEST(TrafficRecTest, FieldsAreLittleEndianAtTheirOffsetsWithACheckOfThem) {
    TTrafficRec rec;
    rec.Position = 0x0102030405060708ull;
    rec.Date = 1.5; // 0x3FF8000000000000
    rec.StartTime = 0.5;
    rec.Traffic = {0x1122334455667788ull, 0x99ull};
    const TTrafficRec::TBytes b = rec.Encode();
    EXPECT_EQ(b[0], 0x08);
    EXPECT_EQ(b[7], 0x01);
    EXPECT_EQ(b[15], 0x3F);
    EXPECT_EQ(b[14], 0xF8);
    EXPECT_EQ(b[23], 0x3F); // 0.5 is 0x3FE0000000000000
    EXPECT_EQ(b[22], 0xE0);
    EXPECT_EQ(b[24], 0x88);
    EXPECT_EQ(b[31], 0x11);
    EXPECT_EQ(b[32], 0x99);
    EXPECT_EQ(b[33], 0x00);
    ASSERT_EQ(TTrafficRec::Decode(b.data()), rec);
    // Any byte changed, and a record of zeros, fail the check: never read as traffic.
    for (std::size_t i = 0; i < TTrafficRec::Size; ++i) {
        TTrafficRec::TBytes changed = b;
        changed[i] ^= 0x10;
        EXPECT_FALSE(TTrafficRec::Decode(changed.data())) << "byte " << i;
    }
    const TTrafficRec::TBytes zeros{};
    EXPECT_FALSE(TTrafficRec::Decode(zeros.data()));
}

TEST_F(TrafficFilesTest, CheckpointAndCommitKeepTheJournalsBytesAndPutTheTrafficBesideThem) {
    WriteCheckpoint(Rec(1), TrafficOf(1));
    EXPECT_EQ(Get(CheckpointFileName), Bytes(Rec(1).Encode())) << "the checkpoint is the 40-byte record alone";
    TTrafficRec carried;
    carried.Date = Rec(1).Date;
    carried.StartTime = Rec(1).StartTime;
    carried.Traffic = TrafficOf(1);
    EXPECT_EQ(Get(CheckpointTrafficFileName), Bytes(carried.Encode()));

    Commit();
    EXPECT_EQ(Get(JournalFileName), Bytes(Rec(1).Encode()));
    carried.Position = 0;
    EXPECT_EQ(Get(TrafficFileName), Bytes(carried.Encode()));
    EXPECT_FALSE(Exists(CheckpointFileName));
    EXPECT_FALSE(Exists(CheckpointTrafficFileName));

    Connection(2);
    Connection(3, false); // its counters could not be read
    Connection(4);
    const std::vector<std::optional<TTraffic>> expected{TrafficOf(1), TrafficOf(2), std::nullopt, TrafficOf(4)};
    EXPECT_EQ(TrafficOfJournal(), expected);
    EXPECT_EQ(Get(TrafficFileName).size(), 3 * 48);
}

TEST_F(TrafficFilesTest, AJournalWithoutItsTrafficShowsEveryRecordAsUnknown) {
    QByteArray journal;
    for (int n = 0; n < 3; ++n)
        journal += Bytes(Rec(n).Encode());
    Put(JournalFileName, journal);
    EXPECT_EQ(TrafficOfJournal(), (std::vector<std::optional<TTraffic>>(3)));
    // Traffic that names other records (a journal copied from elsewhere) is never theirs.
    Connection(5);
    Put(JournalFileName, journal + Bytes(Rec(6).Encode()));
    EXPECT_EQ(TrafficOfJournal(), (std::vector<std::optional<TTraffic>>(4)));
}

TEST_F(TrafficFilesTest, ACheckpointOfTheSameRecordReplacesItsTrafficAndOneWithoutTrafficRemovesIt) {
    WriteCheckpoint(Rec(1), TTraffic{10, 1});
    WriteCheckpoint(Rec(1), TTraffic{20, 2});
    Commit();
    EXPECT_EQ(TrafficOfJournal(), (std::vector<std::optional<TTraffic>>{TTraffic{20, 2}}));
    WriteCheckpoint(Rec(2), TTraffic{30, 3});
    WriteCheckpoint(Rec(2), std::nullopt);
    EXPECT_FALSE(Exists(CheckpointTrafficFileName));
    Commit();
    EXPECT_EQ(TrafficOfJournal(), (std::vector<std::optional<TTraffic>>{TTraffic{20, 2}, std::nullopt}));
}

TEST_F(TrafficFilesTest, AHalfWrittenLastRecordIsUnknownAndTheNextCommitWritesOverIt) {
    Connection(0);
    Connection(1);
    QByteArray traffic = Get(TrafficFileName);
    traffic[48 + 30] = static_cast<char>(traffic[48 + 30] ^ 0x01); // the power went while it was written
    Put(TrafficFileName, traffic + QByteArray(20, '\0'));          // and a partial record after it
    EXPECT_EQ(TrafficOfJournal(), (std::vector<std::optional<TTraffic>>{TrafficOf(0), std::nullopt}));
    Connection(2);
    EXPECT_EQ(TrafficOfJournal(), (std::vector<std::optional<TTraffic>>{TrafficOf(0), std::nullopt, TrafficOf(2)}));
    EXPECT_EQ(Get(TrafficFileName).size(), 2 * 48);
}

TEST_F(TrafficFilesTest, AJournalPutBackFromAnOlderCopyGetsTheTrafficOfItsNewRecordsInOrder) {
    Connection(0);
    const QByteArray olderJournal = Get(JournalFileName);
    Connection(1);
    Connection(2);
    Put(JournalFileName, olderJournal); // the user put back a copy of one record
    Connection(3);
    EXPECT_EQ(TrafficOfJournal(), (std::vector<std::optional<TTraffic>>{TrafficOf(0), TrafficOf(3)}));
    EXPECT_EQ(Get(TrafficFileName).size(), 2 * 48) << "the records after it, of no record now, are dropped";
}

// ---- A kill at every step of the commit

class CommitKillTest : public TrafficFilesTest, public ::testing::WithParamInterface<TJournalStep> {};

TEST_P(CommitKillTest, TheRecordAndItsTrafficAreInOnceOrTheTrafficIsUnknown) {
    Connection(0);
    WriteCheckpoint(Rec(1), TrafficOf(1));
    ASSERT_TRUE(KilledAt(GetParam(), [&] { Commit(); }));
    // The next start commits what is left, and later connections go on.
    Commit();
    Connection(2);
    const std::vector<TConnectionRec> expectedJournal{Rec(0), Rec(1), Rec(2)};
    EXPECT_EQ(Journal(), expectedJournal);
    const std::vector<std::optional<TTraffic>> traffic = TrafficOfJournal();
    EXPECT_EQ(traffic, (std::vector<std::optional<TTraffic>>{TrafficOf(0), TrafficOf(1), TrafficOf(2)}));
    EXPECT_EQ(Get(TrafficFileName).size(), 3 * 48) << "none counted twice";
    EXPECT_FALSE(Exists(CheckpointFileName));
    EXPECT_FALSE(Exists(CheckpointTrafficFileName));
}

INSTANTIATE_TEST_SUITE_P(Steps, CommitKillTest,
                         ::testing::Values(TJournalStep::CommitOpenCheckpoint, TJournalStep::CommitAppend,
                                           TJournalStep::CommitSyncJournal, TJournalStep::CommitAppendTraffic,
                                           TJournalStep::CommitSyncTraffic, TJournalStep::CommitRemoveCheckpointTraffic,
                                           TJournalStep::CommitRemoveCheckpoint, TJournalStep::CommitSyncFolder));

// A kill while the checkpoint is written: the commit then finds the earlier checkpoint of the same record
// (with its traffic, or the new traffic) or the new one, never another's.
class CheckpointKillTest : public TrafficFilesTest, public ::testing::WithParamInterface<TJournalStep> {};

TEST_P(CheckpointKillTest, TheCommittedRecordHasItsOwnTrafficOfThisOrTheLastCheckpoint) {
    Connection(0);
    WriteCheckpoint(Rec(1), TTraffic{100, 10});
    TConnectionRec later = Rec(1);
    later.Duration += OneSecond;
    ASSERT_TRUE(KilledAt(GetParam(), [&] { WriteCheckpoint(later, TTraffic{150, 15}); }));
    Commit();
    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 2u);
    const std::optional<TTraffic> traffic = TrafficOfJournal()[1];
    ASSERT_TRUE(traffic);
    EXPECT_TRUE(*traffic == (TTraffic{100, 10}) || *traffic == (TTraffic{150, 15}));
    EXPECT_EQ(TrafficOfJournal()[0], TrafficOf(0));
}

INSTANTIATE_TEST_SUITE_P(Steps, CheckpointKillTest,
                         ::testing::Values(TJournalStep::CheckpointWriteTraffic, TJournalStep::CheckpointCreateTemp,
                                           TJournalStep::CheckpointWriteTemp, TJournalStep::CheckpointRename,
                                           TJournalStep::CheckpointSyncFolder));

TEST_F(TrafficFilesTest, ACommitWhoseTrafficCannotBeWrittenStillCommitsTheRecordWithItsTrafficUnknown) {
    Connection(0);
    FailAt = TJournalStep::CommitAppendTraffic;
    Connection(1);
    FailAt.reset();
    Connection(2);
    EXPECT_EQ(Journal(), (std::vector<TConnectionRec>{Rec(0), Rec(1), Rec(2)}));
    EXPECT_EQ(TrafficOfJournal(), (std::vector<std::optional<TTraffic>>{TrafficOf(0), std::nullopt, TrafficOf(2)}));
}

// ---- Deletions

namespace {
bool OddDays(const TConnectionRec& r) {
    int y, m, d;
    DecodeDate(r.Date, y, m, d);
    return d % 2 == 0; // Rec(n) falls on day n + 1: the odd n go
}
} // namespace

TEST_F(TrafficFilesTest, ADeletionTakesTheTrafficOfWhatItDeletesAndRenumbersTheRest) {
    for (int n = 0; n < 6; ++n)
        Connection(n, n != 2);
    RemoveFromJournal(OddDays);
    EXPECT_EQ(Journal(), (std::vector<TConnectionRec>{Rec(0), Rec(2), Rec(4)}));
    EXPECT_EQ(TrafficOfJournal(), (std::vector<std::optional<TTraffic>>{TrafficOf(0), std::nullopt, TrafficOf(4)}));
    EXPECT_EQ(Get(TrafficFileName).size(), 2 * 48);
    EXPECT_FALSE(Exists(TrafficScratchFileName));
    // A journal without traffic gets none from a deletion.
    QFile::remove(PathOf(TrafficFileName));
    RemoveFromJournal(OddDays);
    EXPECT_FALSE(Exists(TrafficFileName));
}

class DeletionKillTest : public TrafficFilesTest, public ::testing::WithParamInterface<TJournalStep> {};

TEST_P(DeletionKillTest, EveryRecordLeftHasItsOwnTraffic) {
    for (int n = 0; n < 6; ++n)
        Connection(n);
    ASSERT_TRUE(KilledAt(GetParam(), [&] { RemoveFromJournal(OddDays); }));
    RemoveStaleJournalFiles(); // the next start
    const std::vector<TConnectionRec> journal = Journal();
    const bool done = journal.size() == 3;
    ASSERT_TRUE(done || journal.size() == 6);
    const std::vector<std::optional<TTraffic>> traffic = TrafficOfJournal();
    for (std::size_t i = 0; i < journal.size(); ++i) {
        const int n = done ? static_cast<int>(2 * i) : static_cast<int>(i);
        EXPECT_EQ(journal[i], Rec(n));
        // Whether the journal was replaced or not, each record's traffic is there: none lost.
        EXPECT_EQ(traffic[i], TrafficOf(n)) << "record " << i;
    }
    EXPECT_FALSE(Exists(TrafficScratchFileName));
}

INSTANTIATE_TEST_SUITE_P(Steps, DeletionKillTest,
                         ::testing::Values(TJournalStep::RemoveCreateScratch, TJournalStep::RemoveCreateTrafficScratch,
                                           TJournalStep::RemoveWriteScratch, TJournalStep::RemoveWriteTrafficScratch,
                                           TJournalStep::RemoveSyncScratch, TJournalStep::RemoveSyncTrafficScratch,
                                           TJournalStep::RemoveRename, TJournalStep::RemoveSyncFolder,
                                           TJournalStep::RemoveRenameTraffic));

TEST_F(TrafficFilesTest, TheFreeShareGoesWithItsRecordThroughCheckpointCommitAndDeletion) {
    // Records 1 and 4 have none (no free hours were set): a share is never taken from another record.
    for (int n = 0; n < 6; ++n)
        Connection(n, true, n != 1 && n != 4);
    const QString freeData = QString::fromLatin1(FreeTraffic.Data);
    EXPECT_EQ(Get(freeData).size(), 4 * 48);
    EXPECT_FALSE(Exists(QString::fromLatin1(FreeTraffic.Checkpoint)));
    EXPECT_EQ(
        TrafficOfJournal(FreeTraffic),
        (std::vector<std::optional<TTraffic>>{FreeOf(0), std::nullopt, FreeOf(2), FreeOf(3), std::nullopt, FreeOf(5)}));
    RemoveFromJournal(OddDays);
    EXPECT_EQ(TrafficOfJournal(FreeTraffic),
              (std::vector<std::optional<TTraffic>>{FreeOf(0), FreeOf(2), std::nullopt}));
    EXPECT_EQ(TrafficOfJournal(), (std::vector<std::optional<TTraffic>>{TrafficOf(0), TrafficOf(2), TrafficOf(4)}));
    EXPECT_FALSE(Exists(QString::fromLatin1(FreeTraffic.Scratch)));
    // A checkpoint without traffic has no free share either.
    WriteCheckpoint(Rec(7), std::nullopt, FreeOf(7));
    EXPECT_FALSE(Exists(QString::fromLatin1(FreeTraffic.Checkpoint)));
}

TEST_F(TrafficFilesTest, AKilledDeletionLeavesEveryRecordItsOwnFreeShare) {
    // Each step of the free share's files comes the second time the step is reached, after the traffic's.
    const TJournalStep steps[] = {TJournalStep::RemoveCreateTrafficScratch, TJournalStep::RemoveWriteTrafficScratch,
                                  TJournalStep::RemoveSyncTrafficScratch, TJournalStep::RemoveRenameTraffic};
    for (const TJournalStep step : steps)
        for (const int time : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step) << ", time " << time);
            for (const TTrafficFiles* files : TrafficFileSets)
                QFile::remove(PathOf(QString::fromLatin1(files->Data)));
            QFile::remove(PathOf(JournalFileName));
            for (int n = 0; n < 6; ++n)
                Connection(n, true, true);
            ASSERT_TRUE(KilledAt(
                step, [&] { RemoveFromJournal(OddDays); }, time));
            RemoveStaleJournalFiles(); // the next start
            const std::vector<TConnectionRec> journal = Journal();
            const bool done = journal.size() == 3;
            ASSERT_TRUE(done || journal.size() == 6);
            const std::vector<std::optional<TTraffic>> traffic = TrafficOfJournal(),
                                                       free = TrafficOfJournal(FreeTraffic);
            for (std::size_t i = 0; i < journal.size(); ++i) {
                const int n = done ? static_cast<int>(2 * i) : static_cast<int>(i);
                EXPECT_EQ(traffic[i], TrafficOf(n)) << "record " << i;
                EXPECT_EQ(free[i], FreeOf(n)) << "record " << i;
            }
            EXPECT_FALSE(Exists(QString::fromLatin1(FreeTraffic.Scratch)));
        }
}

TEST_F(TrafficFilesTest, ACheckpointKilledBetweenItsFreeShareAndItsTrafficNeverCountsMoreTowardAQuota) {
    // The record at its first checkpoint, all of it in free hours so far; at its second, more has moved in
    // free hours and more out of them.
    const TTraffic first{5000, 500}, firstFree{5000, 500};
    const TTraffic second{9000, 900}, secondFree{8000, 800};
    WriteCheckpoint(Rec(0), first, firstFree);
    for (const int time : {1, 2}) {
        SCOPED_TRACE(time);
        ASSERT_TRUE(KilledAt(
            TJournalStep::CheckpointWriteTraffic, [&] { WriteCheckpoint(Rec(0), second, secondFree); }, time));
        // What the commit takes: the traffic of one checkpoint, and the free share read as at most it.
        const auto held = [&](const TTrafficFiles& files) -> std::optional<TTraffic> {
            const QByteArray bytes = Get(QString::fromLatin1(files.Checkpoint));
            if (bytes.size() != static_cast<qsizetype>(TTrafficRec::Size))
                return std::nullopt;
            const auto rec = TTrafficRec::Decode(reinterpret_cast<const std::uint8_t*>(bytes.constData()));
            return rec ? std::optional(rec->Traffic) : std::nullopt;
        };
        const std::optional<TTraffic> kept = held(MovedTraffic);
        const std::optional<TTraffic> keptFree = held(FreeTraffic);
        ASSERT_TRUE(kept && keptFree);
        EXPECT_LE(CountedOf(kept->Total(), FreeShareOf(*keptFree, *kept)), CountedOf(first.Total(), firstFree))
            << "never more than the first checkpoint counted: none of it was out of free hours";
    }
}
