// The settings file "Option.opt": any bytes, read by Load as the program reads them.
// Promises: the 112-byte record reads back into the same bytes (a name length above 20 is cut to 20);
// Load refuses a file shorter than one record or holding a price or a tariff start that no settings
// window writes, and takes any other, field by field; it never changes a file that it can read; the
// colours are the scheme file's.

#include "FuzzCommon.h"

#include "core/ReadOption/Option.h"
#include "core/common/Errors.h"

#include <cmath>

using namespace dialmera;

namespace {
const QByteArray SchemeColors = QByteArray::fromHex("f1efe200") + QByteArray::fromHex("65503a00") +
                                QByteArray::fromHex("e2cfbc00") + QByteArray::fromHex("dac1a900") +
                                QByteArray::fromHex("bda08200");

bool Plausible(const TOptionRec& r) {
    for (double price : {r.DayPrice, r.EveningPrice, r.NightPrice, r.SaturdayPrice, r.SundayPrice})
        if (!std::isfinite(price))
            return false;
    for (double start : {r.DayStart, r.EveningStart, r.NightStart})
        if (!(start >= 0 && start < 1))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray in = fuzz::Input(data, size);

    // The record alone.
    if (in.size() >= TOptionRec::Size) {
        const QByteArray record = in.left(TOptionRec::Size);
        const TOptionRec r = TOptionRec::Decode(record);
        QByteArray expected = record;
        expected[0] = static_cast<char>(std::min<unsigned char>(static_cast<unsigned char>(record[0]), 20));
        FUZZ_CHECK(r.Encode() == expected, "the record does not read back into its bytes");
        FUZZ_CHECK(r.SchemeNameLength <= TOptionRec::NameCapacity);
    }

    // The file, as Load reads it.
    fuzz::Put(QString::fromUtf8(TOption::DefaultSchemeName) + QStringLiteral(".color"), SchemeColors);
    fuzz::Put(QStringLiteral("Option.opt"), in);
    TOption settings;
    settings.SaveInterval = 0xEE; // in memory only: must be replaced by the file's or stay
    bool loaded = true;
    try {
        settings.Load();
    } catch (const EInOutError&) {
        loaded = false;
    }
    FUZZ_CHECK(fuzz::Get(QStringLiteral("Option.opt")) == in, "Load changed a settings file it could read");
    const bool acceptable = in.size() >= TOptionRec::Size && Plausible(TOptionRec::Decode(in.left(TOptionRec::Size)));
    FUZZ_CHECK(loaded == acceptable, "Load %s a file it should %s", loaded ? "took" : "refused",
               acceptable ? "take" : "refuse");
    if (!loaded) {
        FUZZ_CHECK(settings.SaveInterval == 0xEE, "a refused file changed the settings in memory");
        return 0;
    }
    // Every field as read; the scheme's name may fall back to the one scheme there is, in memory only.
    TOptionRec read = TOptionRec::Decode(in.left(TOptionRec::Size));
    TOptionRec held = settings;
    held.SchemeNameLength = read.SchemeNameLength;
    held.SchemeName = read.SchemeName;
    FUZZ_CHECK(held.Encode() == read.Encode(), "Load took other values than the file holds");
    FUZZ_CHECK(settings.Colors.Encode() == SchemeColors, "the colours are not the scheme's");
    FUZZ_CHECK(settings.SchemeList.size() == 1 && settings.SchemeIndex == 0);
    FUZZ_CHECK(settings.CurrentScheme() == QString::fromUtf8(TOption::DefaultSchemeName));
    return 0;
}
