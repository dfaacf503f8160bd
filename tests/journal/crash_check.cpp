// Power cuts in the middle of every operation that writes files. Each operation runs once in a child
// process with fsrec.c recording its file-system calls; from the record every tree that a power cut could
// leave on disk is built (FsModel.h: each point of the record, four models), and each different tree is
// recovered by the program's own start-up: the windows are created, whose first rebuild commits a left
// checkpoint, and shown, which loads the settings and the scheme. Then:
// - the journal is what recovering the tree before the operation gives, or what recovering the tree after
//   it gives: no record committed before is lost or doubled, the record being committed is there at most
//   once, a deletion is whole or not done at all;
// - "Option.opt", every scheme file and the start-at-login entry hold their old bytes or their new ones
//   (or are missing where they were missing before), never a mix and never empty, and load without error;
// - once the operation has returned, every model leaves the tree it left: what the user was told is done
//   survives a power cut. The journal's index is a cache, never synced: it is left out of this, and
//   instead the figures that the start shows, whatever the power cut left of the index, must be those
//   of the journal read whole. (Every tree is built anew here, so the journal's file is never the one an
//   index left by the power cut was made for: the start always finds it not matching. That the index is
//   used only while it matches is tested beside the journal's tests.)

#include "FsModel.h"
#include "Scenarios.h"

#include "core/Interfase/CostTexts.h"
#include "core/Interfase/Journal.h"
#include "core/Interfase/TimeTotals.h"
#include "core/ReadOption/Option.h"
#include "core/common/Errors.h"
#include "core/common/Paths.h"
#include "core/common/Texts.h"
#include "gui/controls/TLabel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dlfcn.h>
#include <map>
#include <optional>

using namespace dialmera;
using namespace crashcheck;

namespace {

const QString StatesFolder = QStringLiteral("states");

QString TempPattern() {
    const QString shm = QStringLiteral("/dev/shm");
    return (QFileInfo(shm).isWritable() ? shm : QDir::tempPath()) + QStringLiteral("/dialmera-crash-XXXXXX");
}

void MakeFolders(const QString& root) {
    for (const char* sub : {"data", "config", "other"})
        if (!QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub)))
            throw std::runtime_error("cannot make the folders");
}

// ---- The child: one operation, recorded

int RunChild(int index, const QString& root) {
    const TScenario& s = index < 0 ? UnsafeWriter() : Scenarios().at(static_cast<std::size_t>(index));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    SetExeFolder(root + QStringLiteral("/data"));
    using TControl = int (*)();
    const auto start = reinterpret_cast<TControl>(::dlsym(RTLD_DEFAULT, "fsrec_start"));
    const auto stop = reinterpret_cast<TControl>(::dlsym(RTLD_DEFAULT, "fsrec_stop"));
    if (!start || !stop) {
        std::fprintf(stderr, "the recorder is not loaded (LD_PRELOAD)\n");
        return 2;
    }
    TProgram p;
    p.Root = root;
    p.Clock.Set(2026, 12, 15, 14, 30, 0);
    try {
        s.Prepare(p);
        QFile log(qEnvironmentVariable("FSREC_LOG"));
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate) || log.write(SnapshotLines(root)) < 0)
            throw std::runtime_error("cannot write the record");
        log.close();
        if (start() != 0)
            throw std::runtime_error("the recorder cannot start");
        s.Run(p);
        stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", s.Name, e.what());
        return 3;
    }
    // The operation itself must have gone through.
    const QStringList errors = p.Dialogs.Errors + p.Dialogs.FatalErrors;
    for (const QString& e : errors)
        std::fprintf(stderr, "%s: the program reported: %s\n", s.Name, qPrintable(e));
    return errors.isEmpty() ? 0 : 4;
}

// ---- Recovery by the program's own start-up

struct TRecovered {
    QByteArray Journal;
    QStringList Totals; // the four labels of the day view after the start
    bool CheckpointLeft = false;
    QByteArray Settings;
    QByteArray Colors;
    QStringList Errors;
};

TRecovered Recover(const TTree& tree, const QString& root) {
    if (!QDir().mkpath(root))
        throw std::runtime_error("cannot make a folder for a state");
    Materialise(tree, root);
    SetExeFolder(root + QStringLiteral("/data"));
    TRecovered r;
    {
        FakeServices services;
        services.Clock.Set(2026, 12, 16, 9, 0, 0);
        TForm2 form2(services.Svc);
        form2.FillDayView(); // what the event loop does once the trays have been looked at
        TForm1 form1(services.Windowing);
        TForm3 form3(services.Desktop, services.Windowing);
        form2.AttachWindows(&form1, &form3);
        form2.FormShow();
        r.Totals = {form2.Label1->text(), form2.Label4->text(), form2.Label5->text(), form2.Label6->text()};
        r.Errors = services.Dialogs.Errors + services.Dialogs.FatalErrors;
        r.Settings = Settings->Encode();
        r.Colors = Settings->Colors.Encode();
    }
    QFile journal(DataFile(JournalFileName));
    if (journal.open(QIODevice::ReadOnly))
        r.Journal = journal.readAll();
    r.CheckpointLeft = QFileInfo::exists(DataFile(CheckpointFileName));
    SetExeFolder({});
    QDir(root).removeRecursively();
    return r;
}

// The four labels of the day view on the recovery's day (16 December 2026), from the journal read whole.
QStringList TotalsOf(const QByteArray& journal) {
    const TDatePeriod day = DayOf(EncodeDate(2026, 12, 16));
    const TDatePeriod month = MonthOf(EncodeDate(2026, 12, 16));
    THoursCounter dayHours = 0, monthHours = 0;
    TDateTime dayTime = 0, monthTime = 0;
    double dayCost = 0, monthCost = 0;
    for (qsizetype at = 0; at + qsizetype(TConnectionRec::Size) <= journal.size(); at += TConnectionRec::Size) {
        const auto r = TConnectionRec::Decode(reinterpret_cast<const std::uint8_t*>(journal.constData() + at));
        if (!month.Holds(r.Date) || !CountsInTotals(r))
            continue;
        monthTime = AddDuration(monthHours, monthTime, r.Duration);
        monthCost += r.Cost;
        if (day.Holds(r.Date)) {
            dayTime = AddDuration(dayHours, dayTime, r.Duration);
            dayCost += r.Cost;
        }
    }
    return {DayTotalText(dayHours, dayTime), MonthTotalText(monthHours, monthTime), DayCostText(MoneyText(dayCost)),
            MonthCostText(MoneyText(monthCost))};
}

// The journal's index: a cache that is never synced, and that a start uses only while it matches.
bool Derived(const QString& path) {
    return path == QLatin1String("data/Data.index") || path == QLatin1String("data/Data.index.tmp");
}

TTree WithoutDerived(TTree tree) {
    for (auto it = tree.begin(); it != tree.end();)
        it = Derived(it.key()) ? tree.erase(it) : std::next(it);
    return tree;
}

// ---- Messages

QString RecordsText(const QByteArray& bytes) {
    QStringList out;
    for (qsizetype at = 0; at + qsizetype(TConnectionRec::Size) <= bytes.size(); at += TConnectionRec::Size) {
        const auto r = TConnectionRec::Decode(reinterpret_cast<const std::uint8_t*>(bytes.constData() + at));
        out << ShortDateText(r.Date) + QLatin1Char(' ') + LongTimeText(r.StartTime) + QLatin1Char('+') +
                   LongTimeText(r.Duration);
    }
    return QLatin1Char('[') + out.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// What is wrong with a journal that is neither the one before nor the one after.
QString JournalFault(const QByteArray& got, const QByteArray& before, const QByteArray& after) {
    const auto count = [](const QByteArray& bytes) {
        std::map<QByteArray, int> n;
        for (qsizetype at = 0; at + qsizetype(TConnectionRec::Size) <= bytes.size(); at += TConnectionRec::Size)
            ++n[bytes.mid(at, TConnectionRec::Size)];
        return n;
    };
    const auto g = count(got), b = count(before), a = count(after);
    QStringList why;
    const auto text = [](const QByteArray& rec) { return RecordsText(rec).mid(1).chopped(1); };
    for (const auto& [rec, n] : g) {
        const int most = std::max(b.count(rec) ? b.at(rec) : 0, a.count(rec) ? a.at(rec) : 0);
        if (n > most)
            why << (most == 0 ? QStringLiteral("a record never written: ") : QStringLiteral("doubled: ")) + text(rec);
    }
    for (const auto& [rec, n] : b)
        if ((g.count(rec) ? g.at(rec) : 0) < std::min(n, a.count(rec) ? a.at(rec) : 0))
            why << QStringLiteral("lost: ") + text(rec);
    if (why.isEmpty())
        why << QStringLiteral("half done");
    return QStringLiteral("journal %1: %2 (before %3, after %4)")
        .arg(why.join(QStringLiteral("; ")), RecordsText(got), RecordsText(before), RecordsText(after));
}

// Files that are only ever replaced whole.
bool ReplacedWhole(const QString& path) {
    return path == QLatin1String("data/Option.opt") ||
           (path.startsWith(QLatin1String("data/")) && path.endsWith(QLatin1String(".color")) &&
            !path.mid(5).contains(QLatin1Char('/'))) ||
           path == QLatin1String("config/autostart/Dialmera.desktop");
}

// ---- One operation

struct TModelFigures {
    int States = 0;   // points of the record
    int Distinct = 0; // different trees among them
    int Failed = 0;
};

struct TOutcome {
    QString Name;
    int Calls = 0;
    std::map<TModel, TModelFigures> Models;
    int Recoveries = 0;
    QStringList Failures;
    QStringList GapFailures; // failures of the known gap only
    QString Known;           // the known gap's text, when the operation has one
    double Seconds = 0;
};

std::vector<TOutcome>& Outcomes() {
    static std::vector<TOutcome> all;
    return all;
}

TOutcome Check(int index) {
    const TScenario& s = index < 0 ? UnsafeWriter() : Scenarios().at(static_cast<std::size_t>(index));
    QElapsedTimer clock;
    clock.start();
    TOutcome out;
    out.Name = QString::fromLatin1(s.Name);
    out.Known = QString::fromLatin1(s.KnownGapText);

    QTemporaryDir base(TempPattern());
    if (!base.isValid())
        throw std::runtime_error("no temporary folder");
    const QString root = base.filePath(QStringLiteral("root"));
    const QString log = base.filePath(QStringLiteral("record"));
    MakeFolders(root);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FSREC_LIBRARY));
    env.insert(QStringLiteral("FSREC_ROOT"), root);
    env.insert(QStringLiteral("FSREC_LOG"), log);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The recorder comes before the sanitizers' run-time in a sanitized build; it only passes calls on.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0:detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QString::number(index), QDir(root).canonicalPath()});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw std::runtime_error("the operation failed: " + child.readAllStandardError().toStdString());

    QFile logFile(log);
    if (!logFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("no record");
    const TRecord record(logFile.readAll(), root);
    out.Calls = record.Points();
    const int last = record.Points();

    // What recovering the untouched tree and the finished one gives: the two acceptable outcomes.
    int made = 0;
    const auto recover = [&](const TTree& tree) {
        ++out.Recoveries;
        return Recover(tree, base.filePath(StatesFolder + QString::number(made++)));
    };
    const TTree before = record.At(TModel::Kill, 0);
    const TTree after = record.At(TModel::Kill, last);
    const TRecovered a = recover(before);
    const TRecovered b = recover(after);
    for (const TRecovered* r : {&a, &b})
        for (const QString& e : r->Errors)
            out.Failures << QStringLiteral("recovering the tree %1 the operation: %2")
                                .arg(r == &a ? QStringLiteral("before") : QStringLiteral("after"), e);

    std::map<QByteArray, QStringList> verdicts; // by tree: what is wrong with it
    for (TModel model : AllModels) {
        TModelFigures& figures = out.Models[model];
        std::map<QByteArray, bool> seen;
        for (int point = 0; point <= last; ++point) {
            const TTree tree = record.At(model, point);
            const QByteArray key = Key(tree);
            ++figures.States;
            if (!seen.count(key)) {
                seen[key] = true;
                ++figures.Distinct;
            }
            if (!verdicts.count(key)) {
                QStringList wrong;
                QStringList paths = tree.keys() + before.keys() + after.keys();
                paths.removeDuplicates();
                for (const QString& path : paths) {
                    if (!ReplacedWhole(path))
                        continue;
                    const std::optional<TNode> now =
                        tree.contains(path) ? std::optional<TNode>(tree[path]) : std::nullopt;
                    const std::optional<TNode> old =
                        before.contains(path) ? std::optional<TNode>(before[path]) : std::nullopt;
                    const std::optional<TNode> fresh =
                        after.contains(path) ? std::optional<TNode>(after[path]) : std::nullopt;
                    if (now != old && now != fresh)
                        wrong << QStringLiteral("%1 is %2, neither its old bytes nor its new ones")
                                     .arg(path, now ? QStringLiteral("%1 bytes").arg(now->Bytes.size())
                                                    : QStringLiteral("missing"));
                }
                const TRecovered r = recover(tree);
                for (const QString& e : r.Errors)
                    wrong << QStringLiteral("the start reports: ") + e;
                if (r.Journal != a.Journal && r.Journal != b.Journal)
                    wrong << JournalFault(r.Journal, a.Journal, b.Journal);
                if (r.CheckpointLeft)
                    wrong << QStringLiteral("\"Process\" is still there after the start");
                if (r.Totals != TotalsOf(r.Journal))
                    wrong << QStringLiteral("the day view shows %1, the journal read whole gives %2")
                                 .arg(r.Totals.join(QStringLiteral(" | ")),
                                      TotalsOf(r.Journal).join(QStringLiteral(" | ")));
                if (r.Settings != a.Settings && r.Settings != b.Settings)
                    wrong << QStringLiteral("the settings loaded are neither the old nor the new ones");
                if (r.Colors != a.Colors && r.Colors != b.Colors)
                    wrong << QStringLiteral("the scheme's colours loaded are neither the old nor the new ones");
                verdicts[key] = wrong;
            }
            const QStringList& wrong = verdicts[key];
            if (!wrong.isEmpty()) {
                ++figures.Failed;
                const QString where = point == 0 ? QStringLiteral("before the first call")
                                                 : QStringLiteral("after call ") + record.Describe(point - 1);
                out.Failures << QStringLiteral("%1, %2: %3")
                                    .arg(QLatin1String(ModelName(model)), where, wrong.join(QStringLiteral("; ")));
            }
        }
        // Done means durable.
        const QStringList lost = Differences(WithoutDerived(after), WithoutDerived(record.At(model, last)));
        if (!lost.isEmpty()) {
            ++figures.Failed;
            const QString failure = QStringLiteral("%1, after the operation returned: not durable: %2")
                                        .arg(QLatin1String(ModelName(model)), lost.join(QStringLiteral("; ")));
            const bool gap = *s.KnownGapPath && std::all_of(lost.begin(), lost.end(), [&](const QString& line) {
                return line.startsWith(QLatin1String(s.KnownGapPath) + QLatin1Char(' '));
            });
            (gap ? out.GapFailures : out.Failures) << failure;
        }
    }
    out.Seconds = clock.elapsed() / 1000.0;
    return out;
}

void Expect(const TOutcome& out, bool known) {
    for (const QString& f : out.Failures)
        ADD_FAILURE() << out.Name.toStdString() << ": " << f.toStdString();
    if (known && out.GapFailures.isEmpty())
        ADD_FAILURE() << out.Name.toStdString() << ": the known gap (" << out.Known.toStdString()
                      << ") is no longer seen: remove its mark from the scenario";
    for (const QString& f : out.GapFailures)
        std::printf("[ KNOWN    ] %s: %s\n           (%s)\n", qPrintable(out.Name), qPrintable(f),
                    qPrintable(out.Known));
}

class PowerCut : public ::testing::TestWithParam<int> {};

TEST_P(PowerCut, LeavesOldOrNewAndDurableWhenDone) {
    const int index = GetParam();
    TOutcome out;
    try {
        out = Check(index);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    Expect(out, *Scenarios()[static_cast<std::size_t>(index)].KnownGapPath != 0);
    Outcomes().push_back(out);
}

INSTANTIATE_TEST_SUITE_P(Operations, PowerCut, ::testing::Range(0, static_cast<int>(Scenarios().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = Scenarios()[static_cast<std::size_t>(info.param)].Name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The check itself: a settings file rewritten in place, unsynced, must be caught.
TEST(PowerCutCheck, FindsAFileWrittenInPlace) {
    const TOutcome out = Check(-1);
    EXPECT_GT(out.Models.at(TModel::Kill).Failed, 0);
    EXPECT_GT(out.Models.at(TModel::Strict).Failed, 0);
    EXPECT_TRUE(out.Failures.filter(QStringLiteral("data/Option.opt is 0 bytes")).size() > 0)
        << out.Failures.join('\n').toStdString();
    EXPECT_TRUE(out.Failures.filter(QStringLiteral("not durable")).size() > 0);
    EXPECT_TRUE(out.Failures.filter(QStringLiteral("the start reports")).size() > 0);
}

// The four models on a record written by hand: "f" replaced by a rename, its new contents synced only
// after the rename (the order that loses data), then the folder synced.
struct TModelCase {
    TModel Model;
    int Point;
    const char* Tree;
};

class PowerCutModels : public ::testing::TestWithParam<TModelCase> {};

TEST_P(PowerCutModels, KeepWhatEachModelLetsReachTheDisk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(QDir(dir.path()).canonicalPath());
    const QByteArray log = "SNAPDIR\t" + root + "/d\n" + "SNAPFILE\t11\t" + root + "/d/f\t" +
                           QByteArray("old").toHex() + "\nBEGIN\n" + "OPEN\t3\t12\t1\t0\t" + root + "/d/f.tmp\n" +
                           "WRITE\t12\t0\t" + QByteArray("new").toHex() + "\n" + "RENAME\t12\t" + root + "/d/f.tmp\t" +
                           root + "/d/f\n" + "SYNC\t12\n" + "DIRSYNC\t" + root + "/d\nEND\n";
    const TRecord record(log, dir.path());
    ASSERT_EQ(record.Points(), 6); // the rename is two changes of names
    QStringList files;
    const TTree tree = record.At(GetParam().Model, GetParam().Point);
    for (auto it = tree.begin(); it != tree.end(); ++it)
        if (it->Kind == TNode::File)
            files << it.key() + QLatin1Char('=') + QString::fromLatin1(it->Bytes);
    EXPECT_EQ(files.join(QLatin1Char(' ')).toStdString(), GetParam().Tree);
}

INSTANTIATE_TEST_SUITE_P(
    Rename, PowerCutModels,
    ::testing::Values(TModelCase{TModel::Kill, 2, "d/f=old d/f.tmp=new"}, TModelCase{TModel::Strict, 2, "d/f=old"},
                      TModelCase{TModel::MetadataFirst, 2, "d/f=old d/f.tmp="},
                      TModelCase{TModel::DataFirst, 2, "d/f=old"},
                      // Renamed, nothing synced yet.
                      TModelCase{TModel::Kill, 4, "d/f=new"}, TModelCase{TModel::Strict, 4, "d/f=old"},
                      TModelCase{TModel::MetadataFirst, 4, "d/f="}, TModelCase{TModel::DataFirst, 4, "d/f=old"},
                      // The file synced, not its folder.
                      TModelCase{TModel::Strict, 5, "d/f=old"}, TModelCase{TModel::MetadataFirst, 5, "d/f=new"},
                      // Both synced: every model agrees.
                      TModelCase{TModel::Strict, 6, "d/f=new"}, TModelCase{TModel::MetadataFirst, 6, "d/f=new"},
                      TModelCase{TModel::DataFirst, 6, "d/f=new"}));

// The summary table, after all operations.
class Summary : public ::testing::Environment {
public:
    void TearDown() override {
        if (Outcomes().empty())
            return;
        std::printf("\n%-30s %6s", "operation", "calls");
        for (TModel m : AllModels)
            std::printf(" %16s", ModelName(m));
        std::printf(" %10s %7s  %s\n", "recovered", "seconds", "result");
        int states = 0, recoveries = 0;
        for (const TOutcome& o : Outcomes()) {
            std::printf("%-30s %6d", qPrintable(o.Name), o.Calls);
            for (TModel m : AllModels) {
                const TModelFigures& f = o.Models.at(m);
                states += f.States;
                std::printf(" %16s", qPrintable(QStringLiteral("%1 (%2)%3")
                                                    .arg(f.States)
                                                    .arg(f.Distinct)
                                                    .arg(f.Failed ? QStringLiteral(" %1!").arg(f.Failed) : QString())));
            }
            recoveries += o.Recoveries;
            const QString result = !o.Failures.isEmpty()      ? QStringLiteral("FAILED")
                                   : !o.GapFailures.isEmpty() ? QStringLiteral("known gap: ") + o.Known
                                                              : QStringLiteral("ok");
            std::printf(" %10d %7.2f  %s\n", o.Recoveries, o.Seconds, qPrintable(result));
        }
        std::printf("states: points of the record per model (distinct trees), n! = states failing; %d states, %d "
                    "recoveries in all\n",
                    states, recoveries);
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--child")
        return RunChild(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Summary);
    return RUN_ALL_TESTS();
}
