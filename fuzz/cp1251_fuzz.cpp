// The one-byte Cyrillic code page of the settings file. Promises: every byte is one character and comes
// back as the same byte; a text is held exactly when each of its characters has a byte, and then reads
// back as the same text.

#include "FuzzCommon.h"

#include "core/common/Cp1251.h"

#include <QSet>

using namespace dialmera;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QSet<char16_t> held = [] {
        QSet<char16_t> set;
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all += static_cast<char>(b);
        const QString chars = FromCp1251(all);
        for (const QChar c : chars)
            set.insert(c.unicode());
        FUZZ_CHECK(set.size() == 256, "two bytes give one character");
        return set;
    }();

    const QByteArray bytes = fuzz::Input(data, size);
    const QString text = FromCp1251(bytes);
    FUZZ_CHECK(text.size() == bytes.size());
    const std::optional<QByteArray> back = ToCp1251(text);
    FUZZ_CHECK(back && *back == bytes, "bytes do not come back");

    const QString any = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), static_cast<qsizetype>(size / 2));
    bool holdable = true;
    for (const QChar c : any)
        holdable = holdable && held.contains(c.unicode());
    const std::optional<QByteArray> encoded = ToCp1251(any);
    FUZZ_CHECK(encoded.has_value() == holdable, "a text %s", holdable ? "refused" : "held that cannot be");
    if (encoded) {
        FUZZ_CHECK(encoded->size() == any.size());
        FUZZ_CHECK(FromCp1251(*encoded) == any, "a text does not come back");
    }
    return 0;
}
