#include "Scenarios.h"

#include "core/Interfase/Journal.h"
#include "core/ReadOption/Option.h"
#include "core/common/Paths.h"
#include "gui/ReadOption/Apply.h"
#include "gui/controls/TSpinEdit.h"
#include "gui/controls/TStringGrid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cmath>
#include <stdexcept>
#include <unistd.h>

using namespace dialmera;

namespace crashcheck {

void TProgram::Start(bool show) {
    Form2 = std::make_unique<TForm2>(Live);
    Form2->FillDayView(); // what the event loop does once the trays have been looked at
    Form1 = std::make_unique<TForm1>(Windowing);
    Form3 = std::make_unique<TForm3>(Desktop, Windowing);
    Form2->AttachWindows(Form1.get(), Form3.get());
    if (show)
        Form2->FormShow();
}

void TProgram::Tick() {
    Form2->MainTimerTimer();
    Clock.AdvanceMsecs(500);
}

namespace {

void Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot prepare " + path.toStdString());
}

QByteArray Bytes(const TConnectionRec& rec) {
    const auto b = rec.Encode();
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

TConnectionRec Rec(int y, int m, int d, int hour, int minutes, double cost) {
    const TDateTime start = EncodeTime(hour, 0, 0);
    const TDateTime duration = EncodeTime(0, minutes, 0);
    return {EncodeDate(y, m, d), start, start + duration, duration, cost};
}

// Six connections around the picked day, 15 December 2026: three of that day, one more of its month,
// one more of its year, one of the year before.
QByteArray Journal() {
    QByteArray out;
    for (const TConnectionRec& r :
         {Rec(2026, 12, 15, 9, 10, 3.33), Rec(2026, 12, 15, 10, 1, 0.33), Rec(2026, 12, 3, 20, 45, 12),
          Rec(2026, 11, 20, 8, 5, 1.67), Rec(2025, 1, 1, 0, 30, 8), Rec(2026, 12, 15, 11, 2, 0.67)})
        out += Bytes(r);
    return out;
}

// A checkpoint that an earlier run left.
QByteArray LeftCheckpoint() {
    return Bytes(Rec(2026, 12, 14, 22, 17, 4.53));
}

// Settings saved by the settings window: a checkpoint every 2 seconds, no questions before deletions.
void PutSettings(TProgram&) {
    TOption o;
    o.SetCurrentScheme(QString::fromUtf8(TOption::DefaultSchemeName));
    o.SaveInterval = 2;
    o.ConfirmActions = 0;
    Put(TOption::FilePath(), o.Encode());
}

void PutScheme(TProgram&) {
    Put(TOption::SchemePath(QString::fromUtf8(TOption::DefaultSchemeName)), DesignColors.Encode());
}

void PutAutostart(TProgram&) {
    XdgAutostart().Set(true, QCoreApplication::applicationFilePath());
}

// A program that ran before: settings, scheme, start at login, the journal.
void Installed(TProgram& p) {
    PutSettings(p);
    PutScheme(p);
    PutAutostart(p);
    Put(DataFile(JournalFileName), Journal());
}

QByteArray Checkpoint() {
    QFile f(DataFile(CheckpointFileName));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Ticks until `done` holds; a bounded number, so that a change that breaks the monitor ends the check.
void TickUntil(TProgram& p, const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        if (done())
            return;
        p.Tick();
    }
    throw std::runtime_error("the monitor never got there");
}

// A connection of today being timed, with its first checkpoint written.
void Timing(TProgram& p) {
    Installed(p);
    p.Start();
    p.Probe.Connections = 1;
    TickUntil(p, [] { return CheckpointPending(); });
}

// The next checkpoint of the running connection: ticks until "Process" holds another record.
void NextCheckpoint(TProgram& p) {
    const QByteArray before = Checkpoint();
    TickUntil(p, [&] { return Checkpoint().size() == int(TConnectionRec::Size) && Checkpoint() != before; });
}

// The record that "Process" holds, or the last one of the journal.
TConnectionRec LastRecord(const QString& file) {
    QFile f(DataFile(file));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.toStdString());
    const QByteArray bytes = f.readAll();
    if (bytes.size() < int(TConnectionRec::Size))
        throw std::runtime_error(file.toStdString() + " holds no record");
    return TConnectionRec::Decode(reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size() -
                                  TConnectionRec::Size);
}

long long Seconds(TDateTime duration) {
    return std::llround(duration * SecsPerDay);
}

void Expect(bool holds, const char* what) {
    if (!holds)
        throw std::runtime_error(what);
}

// Checkpoints fail while this is set, as on a full disk.
bool DiskFull = false;
bool FailCheckpoints(TJournalStep step) {
    return !(DiskFull && step == TJournalStep::CheckpointCreateTemp);
}

TScenario Deletion(const char* name, void (TForm2::*command)(), const char* gapPath = "", const char* gapText = "") {
    return {name, Timing, [command](TProgram& p) { (p.Form2.get()->*command)(); }, gapPath, gapText};
}

} // namespace

const std::vector<TScenario>& Scenarios() {
    static const std::vector<TScenario> all = {
        {"first start", [](TProgram&) {}, [](TProgram& p) { p.Start(); }},
        {"start, no journal",
         [](TProgram& p) {
             // Settings and scheme copied in, the journal not (or removed by the user).
             PutSettings(p);
             PutScheme(p);
             PutAutostart(p);
         },
         [](TProgram& p) { p.Start(); }},
        {"start, left checkpoint",
         [](TProgram& p) {
             Installed(p);
             Put(DataFile(CheckpointFileName), LeftCheckpoint());
         },
         [](TProgram& p) { p.Start(); }},
        {"checkpoint, first",
         [](TProgram& p) {
             Installed(p);
             p.Start();
             p.Probe.Connections = 1;
         },
         [](TProgram& p) { TickUntil(p, [] { return CheckpointPending(); }); }},
        {"checkpoint, first, one left",
         [](TProgram& p) {
             Installed(p);
             p.Start();
             // An earlier record whose commit failed: committed before the new record checkpoints.
             Put(DataFile(CheckpointFileName), LeftCheckpoint());
             p.Probe.Connections = 1;
         },
         NextCheckpoint},
        {"checkpoint, later", Timing, NextCheckpoint},
        {"commit", Timing,
         [](TProgram& p) {
             p.Probe.Connections = 0;
             p.Tick();
         }},
        {"midnight split",
         [](TProgram& p) {
             // Timing from 23:59:57.5: its first checkpoint at 23:59:59; the tick at midnight counts one more
             // second, checkpoints it and commits the old day's record.
             Installed(p);
             p.Clock.Set(2026, 12, 15, 23, 59, 57, 500);
             p.Start();
             p.Probe.Connections = 1;
             TickUntil(p, [] { return CheckpointPending(); });
         },
         [](TProgram& p) {
             // Past midnight the old day's record is closed and committed; the new day's starts.
             const TDateTime day = p.Clock.Today();
             TickUntil(p, [&] { return p.Clock.Today() != day && !CheckpointPending(); });
             p.Tick();
             p.Tick();
         }},
        {"catch-up after a stall", Timing,
         [](TProgram& p) {
             // No tick for ten seconds (the program stopped, the machine busy): the next one counts all ten,
             // checkpoints them, and the link's end commits them.
             const long long before = Seconds(p.Form2->ConnectionTime);
             p.Clock.AdvanceMsecs(9500);
             p.Tick();
             Expect(Seconds(p.Form2->ConnectionTime) == before + 10, "the late tick did not count ten seconds");
             Expect(Seconds(LastRecord(CheckpointFileName).Duration) == before + 10, "not checkpointed");
             p.Probe.Connections = 0;
             p.Tick();
             Expect(Seconds(LastRecord(JournalFileName).Duration) == before + 10, "not committed whole");
         }},
        {"clock set back, split",
         [](TProgram& p) {
             Timing(p);
             NextCheckpoint(p);
         },
         [](TProgram& p) {
             // The clock goes back an hour: the record ends there, committed with its seconds, and the link
             // goes on in a new record, which checkpoints.
             const long long before = Seconds(p.Form2->ConnectionTime);
             const TDateTime start = p.Form2->CurrentConnection.StartTime;
             p.Clock.StepMsecs(-3600 * 1000);
             p.Tick();
             const TConnectionRec closed = LastRecord(JournalFileName);
             Expect(closed.StartTime == start && Seconds(closed.Duration) == before, "not closed at the step");
             Expect(closed.StartTime <= closed.EndTime, "the closed record ends before it starts");
             TickUntil(p, [] { return CheckpointPending(); });
             const TConnectionRec next = LastRecord(CheckpointFileName);
             Expect(next.StartTime < start && next.StartTime <= next.EndTime, "the new record is not the clock's");
         }},
        {"waiting record written",
         [](TProgram& p) {
             // Checkpoints failed after the first; the link ended: its record waits in memory.
             Timing(p);
             DiskFull = true;
             SetJournalStepHook(FailCheckpoints);
             for (int i = 0; i < 12; ++i)
                 p.Tick();
             p.Probe.Connections = 0;
             p.Tick();
             DiskFull = false;
             Expect(p.Form2->UnsavedRecords.size() == 1, "no record waits");
             p.Dialogs.Errors.clear();
         },
         [](TProgram& p) {
             // The disk has room: the record is written over its earlier checkpoint, then committed.
             const long long counted = Seconds(p.Form2->UnsavedRecords.front().Duration);
             p.Tick();
             Expect(p.Form2->UnsavedRecords.empty(), "still waiting");
             Expect(Seconds(LastRecord(JournalFileName).Duration) == counted, "not written whole");
         }},
        {"delete row",
         [](TProgram& p) {
             Timing(p);
             p.Form2->Table->setCurrentCell(2, 0);
         },
         [](TProgram& p) { p.Form2->DeleteSelectedRow(); }},
        Deletion("delete day", &TForm2::N7MouseUp),
        Deletion("delete month", &TForm2::N5MouseUp),
        Deletion("delete year", &TForm2::N8MouseUp),
        {"delete day, linked journal",
         [](TProgram& p) {
             // The journal kept in another folder, the program's folder holding a link to it.
             Installed(p);
             const QString target = p.Root + QStringLiteral("/other/Data.data");
             if (!QFile::rename(DataFile(JournalFileName), target) ||
                 ::symlink("../other/Data.data", QFile::encodeName(DataFile(JournalFileName)).constData()) != 0)
                 throw std::runtime_error("cannot link the journal");
             p.Start();
             p.Probe.Connections = 1;
             TickUntil(p, [] { return CheckpointPending(); });
         },
         [](TProgram& p) { p.Form2->N7MouseUp(); }},
        {"save settings",
         [](TProgram& p) {
             Installed(p);
             p.Start();
             p.Form1->Table->SetCell(2, 1, QStringLiteral("25,5"));
             p.Form1->Spin->setValue(10);
         },
         [](TProgram& p) {
             // What "ОК" runs.
             if (SaveFromWindow({p.Form1.get(), p.Form2.get(), p.Form3.get()}, p.RealAutostart, p.Dialogs, p.Guard) !=
                 TSaveResult::Saved)
                 throw std::runtime_error("the settings were not saved");
         }},
        {"default scheme",
         [](TProgram& p) {
             PutSettings(p);
             PutAutostart(p);
             Put(DataFile(JournalFileName), Journal());
             p.Start(false);
         },
         [](TProgram& p) { p.Form2->FormShow(); }},
        {"autostart entry", PutAutostart,
         [](TProgram&) { XdgAutostart().Set(false, QCoreApplication::applicationFilePath()); }},
        {"autostart entry, new folder", [](TProgram&) {},
         [](TProgram&) { XdgAutostart().Set(true, QCoreApplication::applicationFilePath()); }},
    };
    return all;
}

const TScenario& UnsafeWriter() {
    static const TScenario unsafe = {"settings written in place", PutSettings, [](TProgram&) {
                                         TOption o;
                                         o.SetCurrentScheme(QString::fromUtf8(TOption::DefaultSchemeName));
                                         o.DayPrice = 99;
                                         QFile f(TOption::FilePath());
                                         if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                                             throw std::runtime_error("cannot write the settings");
                                         const QByteArray bytes = o.Encode();
                                         f.write(bytes.left(50));
                                         f.flush();
                                         f.write(bytes.mid(50));
                                     }};
    return unsafe;
}

} // namespace crashcheck
