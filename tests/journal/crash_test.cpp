// Crash safety of the journal files. A child process runs the file operations on a real folder and is
// killed with SIGKILL inside them: either just before a chosen step (through the step hook) or after a
// random delay. The parent then runs the commit path, as the first rebuild after a restart does, and
// checks that every committed record is in the journal exactly once, in order, and that the checkpoint
// was neither lost nor doubled.

#include "core/Interfase/Journal.h"
#include "core/Interfase/TrafficFiles.h"

#include "core/common/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace dialmera;

namespace {

enum TOp : int { OpNone, OpWrite, OpCommit, OpRemove };
const char* const OpNames[] = {"between operations", "WriteCheckpoint", "CommitCheckpoint", "RemoveFromJournal"};

// Shared between the parent and its child; survives the child's death.
struct TShared {
    std::atomic<int> Current;   // the operation the child is inside
    std::atomic<int> Written;   // the last checkpoint version WriteCheckpoint returned from, -1 none
    std::atomic<long> Steps;    // steps the child has reached
    std::atomic<long> KillAt;   // the step before which the child dies, 0 never
    std::atomic<int> Completed; // the child ran to its end
};
TShared* Shared = nullptr;
long LastChildMicros = 0; // how long the last child lived

bool KillHook(TJournalStep) {
    const long step = ++Shared->Steps;
    if (step == Shared->KillAt.load())
        ::raise(SIGKILL);
    return true;
}

QByteArray Bytes(const TConnectionRec& rec) {
    const auto b = rec.Encode();
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

QByteArray Bytes(const std::vector<TConnectionRec>& recs) {
    QByteArray out;
    for (const auto& r : recs)
        out += Bytes(r);
    return out;
}

// The checkpoint versions of connection c: its duration grows by a minute per checkpoint.
TConnectionRec Version(int c, int v) {
    const TDateTime start = (c % 1000) / 1000.0 + 0.0001;
    const TDateTime duration = (v + 1) * 60 * OneSecond;
    return {EncodeDate(2004, 12, 1) + c / 8, start, start + duration, duration, c + (v + 1) / 100.0};
}

// The traffic of that checkpoint version: it grows with each one, and tells every connection apart.
TTraffic TrafficOfVersion(int c, int v) {
    return {1000000ull * static_cast<std::uint64_t>(c) + 1000ull * static_cast<std::uint64_t>(v + 1),
            static_cast<std::uint64_t>(c * 10 + v)};
}

// Runs body in a child process with the kill hook. KillAt 0 lets it run; delay, when given, kills it
// from outside after that many microseconds. Returns the operation the child died in, or -1 when it
// was not killed.
int RunChild(long killAt, const std::function<void()>& body, std::optional<int> delayMicros = std::nullopt) {
    Shared->Current = OpNone;
    Shared->Written = -1;
    Shared->Steps = 0;
    Shared->KillAt = killAt;
    Shared->Completed = 0;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        SetJournalStepHook(KillHook);
        body();
        Shared->Completed = 1;
        ::_exit(0);
    }
    EXPECT_GT(pid, 0);
    if (delayMicros) {
        std::this_thread::sleep_for(std::chrono::microseconds(*delayMicros));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    LastChildMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(Shared->Completed.load(), 1);
        return -1;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return Shared->Current.load();
}

class CrashTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        void* memory = ::mmap(nullptr, sizeof(TShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(memory, MAP_FAILED);
        Shared = new (memory) TShared{};
    }
    static void TearDownTestSuite() {
        ::munmap(Shared, sizeof(TShared));
        Shared = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetExeFolder(Dir.path());
    }
    void TearDown() override {
        SetExeFolder(QString());
        std::cout << "[ kills    ] " << ::testing::UnitTest::GetInstance()->current_test_info()->name() << ":";
        for (const auto& [op, n] : Kills)
            std::cout << "  " << OpNames[op] << " " << n;
        std::cout << "  (runs that finished: " << Finished << ")" << std::endl;
    }

    QByteArray Get(const QString& name) const {
        QFile f(QDir(Dir.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool Exists(const QString& name) const { return QFile::exists(QDir(Dir.path()).filePath(name)); }
    // The commit path of the first rebuild after a restart.
    std::vector<TConnectionRec> Recover() {
        TJournal journal = OpenJournal();
        CommitCheckpoint(journal);
        return ReadAllRecords(journal);
    }
    void Count(int op) {
        if (op < 0)
            ++Finished;
        else
            ++Kills[op];
    }

    // One connection per run: two checkpoints, then the commit of the rebuild that ends it. Checks what
    // the kill left and what the recovery makes of it.
    void CheckpointRun(int c, long killAt, std::optional<int> delay) {
        constexpr int Versions = 2;
        const int op = RunChild(
            killAt,
            [c] {
                for (int v = 0; v < Versions; ++v) {
                    Shared->Current = OpWrite;
                    WriteCheckpoint(Version(c, v), TrafficOfVersion(c, v));
                    Shared->Written = v;
                    Shared->Current = OpNone;
                }
                Shared->Current = OpCommit;
                TJournal journal = OpenJournal();
                CommitCheckpoint(journal);
                journal.Close();
                Shared->Current = OpNone;
            },
            delay);
        Count(op);
        const int written = Shared->Written;

        // The checkpoint on disk is whole: the last one written or the one being written.
        if (Exists("Process")) {
            const QByteArray process = Get("Process");
            const bool known = (written >= 0 && process == Bytes(Version(c, written))) ||
                               (written + 1 < Versions && process == Bytes(Version(c, written + 1)));
            ASSERT_TRUE(known) << "connection " << c << ": a checkpoint of " << process.size() << " bytes";
        }

        const std::vector<TConnectionRec> after = Recover();
        ASSERT_FALSE(Exists("Process"));
        ASSERT_GE(after.size(), Journal.size());
        ASSERT_TRUE(std::equal(Journal.begin(), Journal.end(), after.begin()))
            << "connection " << c << ": an earlier record changed";
        const std::size_t added = after.size() - Journal.size();
        ASSERT_LE(added, 1u) << "connection " << c << ": the checkpoint was doubled";
        if (written >= 0 || op < 0) {
            ASSERT_EQ(added, 1u) << "connection " << c << ": the checkpoint was lost";
        }
        if (added == 1) {
            const TConnectionRec last = after.back();
            const bool expected = (written >= 0 && last == Version(c, written)) ||
                                  (written + 1 < Versions && last == Version(c, written + 1));
            ASSERT_TRUE(expected) << "connection " << c << ": not the last checkpoint written";
        }
        // Every record's traffic is that of one of its own checkpoints, once: none lost, doubled or another's.
        TTrafficLookup traffic;
        for (std::size_t i = 0; i < after.size(); ++i) {
            const int id = static_cast<int>(after[i].Cost);
            const std::optional<TTraffic> t = traffic.Of(static_cast<std::int64_t>(i), after[i]);
            ASSERT_TRUE(t) << "connection " << c << ": record " << i << " lost its traffic";
            ASSERT_TRUE(*t == TrafficOfVersion(id, 0) || *t == TrafficOfVersion(id, 1))
                << "connection " << c << ": record " << i << " has another's traffic";
        }
        ASSERT_EQ(Get(TrafficFileName).size(), static_cast<qsizetype>(after.size() * TTrafficRec::Size))
            << "connection " << c << ": traffic doubled";
        // A kill between the traffic's checkpoint and the record's leaves the traffic of a record that never
        // reached "Process": it names no record of the journal, and the next checkpoint replaces it.
        if (Exists(CheckpointTrafficFileName)) {
            const QByteArray left = Get(CheckpointTrafficFileName);
            ASSERT_EQ(left.size(), static_cast<qsizetype>(TTrafficRec::Size));
            const std::optional<TTrafficRec> rec =
                TTrafficRec::Decode(reinterpret_cast<const std::uint8_t*>(left.constData()));
            ASSERT_TRUE(rec);
            ASSERT_TRUE(
                std::none_of(after.begin(), after.end(), [&](const TConnectionRec& r) { return rec->Names(r); }))
                << "connection " << c << ": a committed record's traffic left behind";
        }
        Journal = after;
    }

    // A deletion while a connection's checkpoint is pending: the journal is the old one or the new one,
    // whole, and the checkpoint is committed once afterwards.
    void RemoveRun(int run, long killAt, std::optional<int> delay) {
        while (Journal.size() < 30) {
            TConnectionRec rec = Version(NextId, 0);
            rec.Cost = NextId++;
            Journal.push_back(rec);
        }
        QFile f(QDir(Dir.path()).filePath("Data.data"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(Bytes(Journal)), qint64(Journal.size() * 40));
        f.close();
        TConnectionRec pending = Version(NextId, 1);
        pending.Cost = NextId++;
        WriteCheckpoint(pending);

        const int residue = run % 3;
        const auto remove = [residue](const TConnectionRec& r) { return static_cast<long>(r.Cost) % 3 == residue; };
        std::vector<TConnectionRec> kept;
        std::copy_if(Journal.begin(), Journal.end(), std::back_inserter(kept), std::not_fn(remove));

        const int op = RunChild(
            killAt,
            [&] {
                Shared->Current = OpRemove;
                RemoveFromJournal(remove);
                Shared->Current = OpNone;
            },
            delay);
        Count(op);

        const QByteArray journal = Get("Data.data");
        const bool isNew = journal == Bytes(kept);
        ASSERT_TRUE(isNew || (op >= 0 && journal == Bytes(Journal))) << "run " << run << ": a broken journal";
        ASSERT_EQ(Get("Process"), Bytes(pending)) << "run " << run << ": the deletion touched the checkpoint";

        std::vector<TConnectionRec> expected = isNew ? kept : Journal;
        expected.push_back(pending);
        ASSERT_EQ(Recover(), expected) << "run " << run;
        Journal = expected;
    }

    QTemporaryDir Dir;
    std::vector<TConnectionRec> Journal; // as verified after the last run
    std::map<int, int> Kills;
    int Finished = 0;
    int NextId = 0;
    std::mt19937 Random{20041214};
};

// A process under AddressSanitizer forks some twenty times slower: fewer runs there keep the test short.
#if defined(__SANITIZE_ADDRESS__)
constexpr int Scale = 5;
#else
constexpr int Scale = 1;
#endif

// Steps a run reaches: two checkpoints of six steps each (the traffic's, then the record's five), then a
// commit of nine (the record's, the traffic's three between its sync and the removal of "Process").
constexpr long CheckpointSteps = 12;
constexpr long CommitSteps = 9;
constexpr long RemoveSteps = 5; // one block of kept records

TEST_F(CrashTest, KilledBeforeEveryStepOfCheckpointAndCommit) {
    // Every kill point many times over, on a journal that grows by one connection per run.
    int c = 0;
    for (int round = 0; round < 30 / Scale; ++round) {
        for (long k = 1; k <= CheckpointSteps + CommitSteps + 1; ++k) {
            ASSERT_NO_FATAL_FAILURE(CheckpointRun(c++, k, std::nullopt));
            if (k > CheckpointSteps && k <= CheckpointSteps + CommitSteps) {
                ASSERT_NO_FATAL_FAILURE(CheckpointRun(c++, k, std::nullopt)); // as many in the commit
            }
        }
    }
    EXPECT_GE(Kills[OpWrite], 300 / Scale);
    EXPECT_GE(Kills[OpCommit], 300 / Scale);
    EXPECT_GT(Finished, 0);
}

TEST_F(CrashTest, KilledAtRandomMomentsOfCheckpointAndCommit) {
    // How long a whole run takes, to spread the kills over it.
    int c = 0;
    long span = 0;
    for (int i = 0; i < 5; ++i) {
        ASSERT_NO_FATAL_FAILURE(CheckpointRun(c++, 0, std::nullopt));
        span += LastChildMicros;
    }
    span /= 5;
    std::uniform_int_distribution<int> delay(0, static_cast<int>(span));
    for (int i = 0; i < 500 / Scale; ++i)
        ASSERT_NO_FATAL_FAILURE(CheckpointRun(c++, 0, delay(Random)));
    EXPECT_GT(Kills[OpWrite] + Kills[OpCommit], 0);
}

TEST_F(CrashTest, KilledBeforeEveryStepOfRemove) {
    int run = 0;
    for (int round = 0; round < 70 / Scale; ++round)
        for (long k = 1; k <= RemoveSteps + 1; ++k)
            ASSERT_NO_FATAL_FAILURE(RemoveRun(run++, k, std::nullopt));
    EXPECT_GE(Kills[OpRemove], 300 / Scale);
    EXPECT_GT(Finished, 0);
}

TEST_F(CrashTest, KilledAtRandomMomentsOfRemove) {
    int run = 0;
    long span = 0;
    for (int i = 0; i < 5; ++i) {
        ASSERT_NO_FATAL_FAILURE(RemoveRun(run++, 0, std::nullopt));
        span += LastChildMicros;
    }
    span /= 5;
    std::uniform_int_distribution<int> delay(0, static_cast<int>(span));
    for (int i = 0; i < 400 / Scale; ++i)
        ASSERT_NO_FATAL_FAILURE(RemoveRun(run++, 0, delay(Random)));
    EXPECT_GT(Kills[OpRemove], 0);
}

} // namespace
