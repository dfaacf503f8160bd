// The tariffs as typed into the settings window. Promises: a price is saved at two decimals at most,
// within half a hundredth of what was typed, and the text the window then shows saves as the same price
// (below 10^13, where 15 digits show it whole);
// a start time is a whole second of one day, and its text reads back as it; the night start is accepted
// at the evening start and refused at the day start, and a refusal names the evening start, then the day
// start.

#include "FuzzCommon.h"

#include "core/ReadOption/TariffInput.h"
#include "core/common/DateTime.h"
#include "core/common/Errors.h"
#include "core/common/Texts.h"

#include <cmath>
#include <optional>

using namespace dialmera;

namespace {
TDateTime TimeOf(const QByteArray& in, int at) {
    const unsigned hi = at < in.size() ? static_cast<unsigned char>(in[at]) : 0;
    const unsigned lo = at + 1 < in.size() ? static_cast<unsigned char>(in[at + 1]) : 0;
    const unsigned extra = at + 2 < in.size() ? static_cast<unsigned char>(in[at + 2]) & 1 : 0;
    const unsigned seconds = ((extra << 16) | (hi << 8) | lo) % 86400;
    return EncodeTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                      static_cast<int>(seconds % 60));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray in = fuzz::Input(data, size);
    const QString text = QString::fromUtf8(in);

    // A price.
    std::optional<double> typed;
    try {
        typed = StrToPrice(text);
    } catch (const EConvertError&) {
    }
    try {
        const double saved = SavedPrice(text);
        FUZZ_CHECK(typed.has_value(), "a price saved from a text that is not a number");
        FUZZ_CHECK(std::isfinite(saved));
        FUZZ_CHECK(RoundMoney(saved) == saved, "%.17g has more than two decimals", saved);
        FUZZ_CHECK(std::fabs(saved - *typed) <= 0.005 * (1 + 1e-12) + std::fabs(*typed) * 1e-15,
                   "%.17g saved for %.17g", saved, *typed);
        FUZZ_CHECK((saved == 0) == (*typed == 0));
        // Shown with 15 significant digits: exact below 10^13, the nearest 15 digits above.
        const double again = SavedPrice(MoneyText(saved));
        FUZZ_CHECK(std::fabs(saved) >= 1e13 ? std::fabs(again - saved) <= std::fabs(saved) * 1e-14 : again == saved,
                   "%.17g shows as \"%s\", which saves as %.17g", saved, qPrintable(MoneyText(saved)), again);
    } catch (const EConvertError&) {
        // Refused: not a number, or a number that is nothing at two decimals.
        FUZZ_CHECK(!typed || *typed != 0, "zero refused");
    }

    // A start time.
    try {
        const TDateTime t = StrToTime(text);
        FUZZ_CHECK(t >= 0 && t < 1, "a time outside the day: %.17g", t);
        const long seconds = std::lround(t * 86400);
        FUZZ_CHECK(t == EncodeTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                                   static_cast<int>(seconds % 60)),
                   "not a whole second: %.17g", t);
        FUZZ_CHECK(StrToTime(LongTimeText(t)) == t, "\"%s\" does not read back", qPrintable(LongTimeText(t)));
    } catch (const EConvertError&) {
    }

    // The night start.
    const TDateTime day = TimeOf(in, 0), evening = TimeOf(in, 3), night = TimeOf(in, 6);
    FUZZ_CHECK(NightStartAccepted(day, evening, evening), "the night refused at the evening start");
    if (day != evening)
        FUZZ_CHECK(!NightStartAccepted(day, evening, day), "the night accepted at the day start");
    // Accepted inside the evening's period, from the evening start up to the day start, across midnight
    // where the day starts earlier; with the two starts equal there is no day period and any night start goes.
    const bool inEvening = evening == day  ? true
                           : evening < day ? (night >= evening && night < day)
                                           : (night >= evening || night < day);
    FUZZ_CHECK(NightStartAccepted(day, evening, night) == inEvening);
    const QString refusal = NightStartRefusal(day, evening);
    const qsizetype e = refusal.indexOf(LongTimeText(evening));
    FUZZ_CHECK(e >= 0 && refusal.indexOf(LongTimeText(day), e + LongTimeText(evening).size()) > e,
               "the refusal does not name the evening start, then the day start");
    return 0;
}
