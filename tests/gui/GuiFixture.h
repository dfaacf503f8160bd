#pragma once

#include "core/Interfase/Journal.h"
#include "core/ReadOption/Option.h"
#include "core/common/Paths.h"
#include "gui/About/Form3.h"
#include "gui/Interfase/Form2.h"
#include "gui/Option/Form1.h"
#include "platform/fake/FakeServices.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace dialmera {

// Runs what the event loop holds now, and what that queues in turn (a hide deferred to the next pass, a
// repaint), until nothing is left: the effect of what the test did has happened when this returns. At most
// 100 passes, so that work that keeps queuing itself cannot hang the test.
inline void RunQueued() {
    for (int pass = 0; pass < 100; ++pass) {
        QCoreApplication::sendPostedEvents();
        if (!QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents))
            break;
    }
}

// The three windows of a program whose files live in a temporary folder, with fake platform services.
class GuiFixture : public ::testing::Test, protected FakeServices {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetExeFolder(Dir.path());
        Clock.Set(2026, 12, 15, 14, 30, 0);
    }
    void TearDown() override {
        Form3.reset();
        Form1.reset();
        Form2.reset();
        SetExeFolder({});
    }

    // Builds the windows in the program's order; what the test set up before (files, clock) is in place.
    void CreateWindows() {
        Form2 = std::make_unique<TForm2>(Svc);
        FillAsTheEventLoopWould();
        Form1 = std::make_unique<TForm1>();
        Form3 = std::make_unique<TForm3>(Desktop);
        Form2->AttachWindows(Form1.get(), Form3.get());
    }

    // The day view is filled from the event loop once the trays have been looked at: what the test
    // checks right after building the windows is there already.
    void FillAsTheEventLoopWould() {
        if (Tray.IsSettled())
            Form2->FillDayView();
    }

    QString DataFile(const QString& name) const { return Dir.filePath(name); }

    // A journal holding exactly these records.
    void WriteJournal(const std::vector<TConnectionRec>& records) {
        QFile f(DataFile(JournalFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const TConnectionRec& r : records) {
            const auto bytes = r.Encode();
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        }
    }

    // In memory where the machine offers it: the monitor syncs every checkpoint, and long runs of them
    // would spend their time waiting on a disk.
    static QString TempPattern() {
        const QString shm = QStringLiteral("/dev/shm");
        return (QFileInfo(shm).isWritable() ? shm : QDir::tempPath()) + QStringLiteral("/dialmera-XXXXXX");
    }

    QTemporaryDir Dir{TempPattern()};
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm3> Form3;
};

} // namespace dialmera
