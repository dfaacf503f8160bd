// The command line. Promises: any arguments end with status 0, 1 or 2; 2 (a mistake in the arguments)
// prints nothing on standard output and points to the help; the outputs are UTF-8; the same arguments
// give the same outputs. A date is taken exactly when it is DD.MM.YYYY of a day of years 0001 to 9999,
// a month exactly as MM.YYYY; an export from one date to another holds exactly the journal's records of
// those days, in journal order.

#include "FuzzCommon.h"

#include "core/Interfase/ConnectionRec.h"
#include "core/Limits/Limits.h"
#include "core/Report/CommandLine.h"
#include "core/Report/TextOutput.h"
#include "core/common/ControlCharacters.h"
#include "core/common/DateTime.h"

#include <QDate>
#include <QGuiApplication>
#include <QRegularExpression>
#include <cmath>
#include <string>
#include <vector>

using namespace dialmera;

namespace {
const TDateTime Today = EncodeDate(2026, 12, 15);

std::vector<TConnectionRec> Records() {
    std::vector<TConnectionRec> out;
    for (const auto& [y, m, d] : std::vector<std::tuple<int, int, int>>{{1, 1, 1},
                                                                        {1899, 12, 30},
                                                                        {2004, 12, 14},
                                                                        {2026, 12, 1},
                                                                        {2026, 12, 15},
                                                                        {2026, 11, 30},
                                                                        {2026, 12, 15},
                                                                        {9999, 12, 31}})
        out.push_back({EncodeDate(y, m, d), EncodeTime(10, 0, 0), EncodeTime(10, 5, 0), EncodeTime(0, 5, 0), 1.5});
    out.push_back({std::nan(""), 0, 0, 0, 0}); // a date no calendar has: never exported
    return out;
}

void PutJournal() {
    static bool done = false;
    if (done)
        return;
    QByteArray bytes;
    for (const TConnectionRec& r : Records()) {
        const auto b = r.Encode();
        bytes += QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
    }
    fuzz::Put(QStringLiteral("Data.data"), bytes);
    done = true;
}

struct TRun {
    int Status;
    std::string Out, Err;
};

TRun Run(const QStringList& args) {
    TStringOutput out, err;
    const int status = RunCommandLine(args, out, err, Today);
    return {status, out.Text(), err.Text()};
}

// The first raw control character of an output, or 0: only line ends (CRLF in a CSV export) and tabs are
// sent as they are; whatever the arguments or the files held is written out ("\x1b").
char32_t RawControl(const std::string& s) {
    for (const char32_t c : QString::fromUtf8(QByteArray(s.data(), static_cast<qsizetype>(s.size()))).toUcs4())
        if (IsControlCharacter(c) && c != U'\n' && c != U'\r' && c != U'\t')
            return c;
    return 0;
}

bool Utf8(const std::string& s) {
    const QByteArray b(s.data(), static_cast<qsizetype>(s.size()));
    return QString::fromUtf8(b).toUtf8() == b;
}

// DD.MM.YYYY of a real day, years 0001 to 9999.
std::optional<TDateTime> DateOf(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const int d = text.mid(0, 2).toInt(), m = text.mid(3, 2).toInt(), y = text.mid(6, 4).toInt();
    if (y < 1 || !QDate::isValid(y, m, d))
        return std::nullopt;
    return EncodeDate(y, m, d);
}
} // namespace

// The chart's fonts need an application object of QtGui, which the program entry makes when it draws one:
// here one for the whole run, on Qt's offscreen platform.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static char name[] = "dialmera", platform[] = "-platform", offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    static int argc = 3;
    static QGuiApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PutJournal();
    const QByteArray in = fuzz::Input(data, size);
    if (in.isEmpty())
        return 0;

    // Any arguments, one per zero byte.
    QStringList args;
    for (const QByteArray& a : in.mid(1).split('\0'))
        args << QString::fromUtf8(a);
    if (in[0] & 1) {
        const TRun first = Run(args);
        FUZZ_CHECK(first.Status == 0 || first.Status == 1 || first.Status == 2, "status %d", first.Status);
        if (first.Status == 2) {
            FUZZ_CHECK(first.Out.empty(), "a mistake in the arguments, and output all the same");
            FUZZ_CHECK(first.Err.ends_with("Справка: dialmera --help\n"), "no pointer to the help");
        }
        FUZZ_CHECK(Utf8(first.Out) && Utf8(first.Err), "output that is not UTF-8");
        FUZZ_CHECK(RawControl(first.Out) == 0 && RawControl(first.Err) == 0, "raw control U+%04X in the output",
                   static_cast<unsigned>(RawControl(first.Out) ? RawControl(first.Out) : RawControl(first.Err)));
        const TRun second = Run(args);
        FUZZ_CHECK(second.Status == first.Status && second.Out == first.Out && second.Err == first.Err,
                   "the same arguments gave other outputs");
        return 0;
    }

    // An export between two dates as typed, or a month's report.
    const QString from = args.value(0), to = args.value(1);
    if (in[0] & 2) {
        const TRun report = Run({QStringLiteral("--report"), from});
        FUZZ_CHECK(RawControl(report.Out) == 0 && RawControl(report.Err) == 0, "raw control in a report's output");
        static const QRegularExpression month(QStringLiteral("\\A(0[1-9]|1[0-2])\\.[0-9]{4}\\z"));
        const bool valid = month.match(from).hasMatch() && from.mid(3).toInt() >= 1;
        // An argument that starts with "-" is not taken as the month.
        if (!from.startsWith(QLatin1Char('-')))
            FUZZ_CHECK((report.Status == 0) == valid, "the month \"%s\" %s", qPrintable(from),
                       valid ? "refused" : "taken");
        return 0;
    }
    const TRun exported = Run({QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--from"), from,
                               QStringLiteral("--to"), to});
    const std::optional<TDateTime> first = DateOf(from), last = DateOf(to);
    const bool valid = first && last && *first <= *last;
    FUZZ_CHECK((exported.Status == 0) == valid, "\"%s\" to \"%s\" %s", qPrintable(from), qPrintable(to),
               valid ? "refused" : "taken");
    if (!valid)
        return 0;
    std::string expected = "date,start,end,duration,cost,received,sent\r\n";
    for (const TConnectionRec& r : Records()) {
        if (!(r.Date >= *first && r.Date <= *last))
            continue;
        int y, m, d;
        DecodeDate(r.Date, y, m, d);
        char line[64];
        std::snprintf(line, sizeof line, "%04d-%02d-%02d,10:00:00,10:05:00,300,1.5,,\r\n", y, m, d);
        expected += line;
    }
    FUZZ_CHECK(exported.Out == expected, "exported from %s to %s:\n%s\nexpected:\n%s", qPrintable(from), qPrintable(to),
               exported.Out.c_str(), expected.c_str());
    return 0;
}
