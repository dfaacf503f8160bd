/*
 * Gives each test its own temporary directory and points the program's exe folder at it, so a test
 * can write record files, run a command and compare status, text and files. Records built by Rec
 * are encoded by Bytes and stored by Put. Run then passes the arguments and a fixed date to
 * RunCommandLine and captures both output streams.
 */
#pragma once

#include "core/Interfase/ConnectionRec.h"
#include "core/Interfase/Journal.h"
#include "core/Report/CommandLine.h"
#include "core/Report/TextOutput.h"
#include "core/common/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dialmera {

// A folder of data files for the command-line commands, run in this process.
class CliFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetExeFolder(Dir.path());
    }
    // Runs before Dir is destroyed, so the process-wide folder setting does not outlast the
    // directory it names.
    void TearDown() override { SetExeFolder({}); }

    struct TRun {
        int Status = -1;
        std::string Out;
        std::string Err;
    };

    TRun Run(const QStringList& args) const {
        TStringOutput out, err;
        TRun run;
        run.Status = RunCommandLine(args, out, err, Today);
        run.Out = out.Text();
        run.Err = err.Text();
        return run;
    }

    QString PathOf(const QString& name) const { return QDir(Dir.path()).filePath(name); }

    static QByteArray Bytes(const std::vector<TConnectionRec>& records) {
        QByteArray bytes;
        for (const TConnectionRec& r : records) {
            const auto b = r.Encode();
            bytes.append(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
        }
        return bytes;
    }
    // ASSERT macros need a void function and leave only this one: after a failed write the calling
    // test carries on.
    void Put(const QString& name, const QByteArray& bytes) const {
        QFile f(PathOf(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A file that cannot be opened and an empty file both give an empty array.
    QByteArray Get(const QString& name) const {
        QFile f(PathOf(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WriteJournal(const std::vector<TConnectionRec>& records) const { Put(JournalFileName, Bytes(records)); }

    // A duration counted as the monitor counts it: one second at a time.
    static TDateTime Counted(int seconds) {
        // Summed in steps rather than multiplied, so any rounding builds up step by step.
        TDateTime t = 0;
        for (int i = 0; i < seconds; ++i)
            t = t + EncodeTime(0, 0, 1);
        return t;
    }
    // A record that starts at h:m:s and lasts the given counted seconds.
    static TConnectionRec Rec(TDateTime date, int h, int m, int s, int seconds, double cost) {
        const TDateTime start = EncodeTime(h, m, s);
        const TDateTime duration = Counted(seconds);
        // The end is not wrapped at midnight: 23:59:50 plus 20 seconds runs past the day while the
        // date stays the same.
        return {date, start, start + duration, duration, cost};
    }

    QTemporaryDir Dir;
    TDateTime Today = EncodeDate(2026, 12, 15);
};

} // namespace dialmera
