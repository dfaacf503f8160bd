// Scheme files and scheme names. Promises: a 20-byte scheme reads back into the same bytes; a name is
// cut to 20 characters, never inside one; the current scheme is the whole name, held in the settings
// record only when it needs no cut and the code page can hold it (a changed name would name no file) and
// beside it otherwise; a scheme file of any name is listed as its cut name and, when it is the only one,
// becomes the current scheme under its whole file name.

#include "FuzzCommon.h"

#include "core/ReadOption/Option.h"
#include "core/common/Cp1251.h"

using namespace dialmera;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [file, nameBytes] = fuzz::Split(fuzz::Input(data, size));

    if (file.size() >= TColorSchemeRec::Size) {
        const TColorSchemeRec c = TColorSchemeRec::Decode(file);
        FUZZ_CHECK(c.Encode() == file.left(TColorSchemeRec::Size), "a scheme does not read back into its bytes");
    }

    // A name as typed or read: cut by characters.
    const QString name = QString::fromUtf8(nameBytes);
    const QString cut = CutSchemeName(name);
    const QList<uint> chars = name.toUcs4();
    FUZZ_CHECK(name.startsWith(cut), "the cut name is not the start of the name");
    FUZZ_CHECK(cut.toUcs4().size() == std::min<qsizetype>(chars.size(), TOptionRec::NameCapacity),
               "the cut name has %lld characters", static_cast<long long>(cut.toUcs4().size()));
    FUZZ_CHECK(cut.isEmpty() || !cut.back().isHighSurrogate(), "a character cut in two");

    TOption settings;
    const bool held = settings.SetCurrentScheme(name);
    FUZZ_CHECK(held == (cut == name && ToCp1251(name).has_value()));
    FUZZ_CHECK(settings.CurrentScheme() == name, "the current scheme is not the name given");
    FUZZ_CHECK(settings.SchemeNameLength <= TOptionRec::NameCapacity);
    if (held)
        FUZZ_CHECK(TOptionRec::Decode(settings.Encode()).SchemeNameLength == cut.size());

    // A scheme file of this name, alone in the folder: listed by its cut name and made current.
    const QString decoded = QFile::decodeName(nameBytes);
    const QByteArray native = QFile::encodeName(decoded);
    if (native.isEmpty() || native.size() > 200 || native.contains('/') || native.contains('\0'))
        return 0;
    const QString fileName = decoded + QStringLiteral(".color");
    fuzz::Put(fileName, file.left(TColorSchemeRec::Size));
    settings.FillSchemeList(DesignColors);
    fuzz::Remove(fileName);
    const QString listed = CutSchemeName(decoded);
    FUZZ_CHECK(settings.SchemeList == QStringList{listed}, "the list does not hold the scheme's cut name");
    FUZZ_CHECK(settings.SchemeIndex == 0);
    FUZZ_CHECK(settings.CurrentScheme() == decoded, "the only scheme did not become current");
    return 0;
}
