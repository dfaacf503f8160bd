// The limits file. Promises: any bytes parse without a crash; every skipped line, its reason, the text the
// notice and the report show of it, and the report's whole section hold no raw control character (only
// line ends between lines, and tabs); a shown line is at most 60 characters; a limit taken is more than 0, and
// so is a unit of traffic; a price is 0 or more; a period starts on a day that every month has; a window of
// free hours lies in the day and is not empty.

#include "FuzzCommon.h"

#include "core/Limits/Limits.h"
#include "core/common/ControlCharacters.h"

#include <QString>

using namespace dialmera;

namespace {

// The first raw control character of text, or 0; line ends count only where lines are allowed.
char32_t RawControl(const QString& text, bool lines) {
    for (const char32_t c : text.toUcs4())
        if (IsControlCharacter(c) && c != U'\t' && !(lines && c == U'\n'))
            return c;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray in = fuzz::Input(data, size);
    const TLimits limits = ParseLimits(in);
    FUZZ_CHECK(!limits.Month || *limits.Month > 0, "month limit %g", *limits.Month);
    FUZZ_CHECK(!limits.ConnectionSeconds || *limits.ConnectionSeconds > 0, "connection limit %lld",
               static_cast<long long>(*limits.ConnectionSeconds));
    FUZZ_CHECK(!limits.TrafficBytes || *limits.TrafficBytes > 0, "traffic limit 0");
    FUZZ_CHECK(!limits.TrafficUnitBytes || *limits.TrafficUnitBytes > 0, "traffic unit 0");
    FUZZ_CHECK(!limits.MbPrice || *limits.MbPrice >= 0, "price %g", *limits.MbPrice);
    FUZZ_CHECK(limits.PeriodStart >= 1 && limits.PeriodStart <= 28, "period start %d", limits.PeriodStart);
    for (const TFreeWindow& w : limits.FreeTraffic)
        FUZZ_CHECK(w.Start >= 0 && w.Start < 86400 && w.End >= 0 && w.End < 86400 && w.Start != w.End,
                   "free window %d-%d", w.Start, w.End);
    const QString path = QStringLiteral("/home/u/.local/share/dialmera/limits.conf");
    for (const TSkippedLine& line : limits.Skipped) {
        FUZZ_CHECK(line.Text.size() <= 60, "a shown line of %lld characters", static_cast<long long>(line.Text.size()));
        for (const QString& text : {line.Text, line.Reason, SkippedLineText(path, line)})
            FUZZ_CHECK(RawControl(text, false) == 0, "raw control U+%04X in \"%s\"",
                       static_cast<unsigned>(RawControl(text, false)), qPrintable(text));
    }
    const QString report = LimitsReportText(limits, path, 123.45, 3600);
    FUZZ_CHECK(RawControl(report, true) == 0, "raw control U+%04X in the report",
               static_cast<unsigned>(RawControl(report, true)));
    return 0;
}
