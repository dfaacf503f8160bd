#include "core/ReadOption/Option.h"

#include "core/common/Cp1251.h"
#include "core/common/Errors.h"
#include "core/common/Files.h"
#include "core/common/Paths.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>

namespace dialmera {

namespace {

const QString SettingsWhat = QStringLiteral("Не удаётся открыть файл настроек");
const QString SchemeWhat = QStringLiteral("Не удаётся прочитать файл цветовой схемы");

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Prices and tariff starts that no settings window writes: such a file is damaged.
bool Plausible(const TOptionRec& r) {
    for (double price : {r.DayPrice, r.EveningPrice, r.NightPrice, r.SaturdayPrice, r.SundayPrice})
        if (!std::isfinite(price))
            return false;
    for (TDateTime start : {r.DayStart, r.EveningStart, r.NightStart})
        if (!std::isfinite(start) || start < 0 || start >= 1)
            return false;
    return true;
}

[[noreturn]] void Damaged(const QString& path, const QString& why) {
    throw EInOutError(QStringLiteral("Файл настроек «%1» повреждён: %2. Удалите его или сохраните настройки заново.")
                          .arg(Shown(path), why));
}

} // namespace

QByteArray TColorSchemeRec::Encode() const {
    QByteArray out(Size, '\0');
    const std::uint32_t values[] = {CaptionTextColor, CaptionColor, WindowColor, PanelColor, ButtonColor};
    for (int i = 0; i < 5; ++i)
        qToLittleEndian(values[i], out.data() + 4 * i);
    return out;
}

TColorSchemeRec TColorSchemeRec::Decode(const QByteArray& in) {
    Q_ASSERT(in.size() >= Size);
    const auto at = [&](int i) { return qFromLittleEndian<std::uint32_t>(in.constData() + 4 * i); };
    return {at(0), at(1), at(2), at(3), at(4)};
}

QString CutSchemeName(const QString& name) {
    // Cut by characters, never inside one.
    const QList<uint> chars = name.toUcs4();
    if (chars.size() <= TOptionRec::NameCapacity)
        return name;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), TOptionRec::NameCapacity);
}

QString TOption::FilePath() {
    return DataFile(QString::fromLatin1(FileName));
}

QString TOption::SchemePath(const QString& name) {
    return DataFile(name + QString::fromLatin1(SchemeSuffix));
}

QString TOption::CurrentScheme() const {
    if (!UnstorableScheme.isEmpty())
        return UnstorableScheme;
    return FromCp1251(QByteArray(reinterpret_cast<const char*>(SchemeName.data()), SchemeNameLength));
}

bool TOption::Storable(const QString& name) {
    return CutSchemeName(name) == name && ToCp1251(name).has_value();
}

bool TOption::SetCurrentScheme(const QString& name) {
    // A name cut to 20 characters would name no file, and one in another script would be stored changed:
    // either would make the scheme unreadable from the next start on.
    if (!Storable(name)) {
        UnstorableScheme = name;
        return false;
    }
    const std::optional<QByteArray> bytes = ToCp1251(name);
    UnstorableScheme.clear();
    // As a short string is assigned: the length and the characters; bytes past them stay as they were.
    SchemeNameLength = static_cast<std::uint8_t>(bytes->size());
    std::copy(bytes->begin(), bytes->end(), SchemeName.begin());
    return true;
}

void TOption::Save() const {
    WriteFileAtomically(FilePath(), Encode(), QStringLiteral("Не удалось записать настройки в файл"));
}

void TOption::Load(const TColorSchemeRec& windowColors) {
    // First the settings file, written from memory only when it is missing. A file that can be read
    // is read, also when it cannot be written (read-only media, or protected on purpose): its tariffs and
    // interval are the user's, never to be replaced by the defaults. One that cannot be read is named.
    const QString path = FilePath();
    TFileProblem problem;
    const int fd = OpenRegular(path, O_RDONLY, problem);
    if (fd >= 0)
        ::close(fd);
    else if (problem.Missing())
        Save();
    else
        throw EInOutError(FileErrorText(SettingsWhat, path, problem));
    const QByteArray bytes = ReadRegularFile(path, Size, SettingsWhat);
    if (bytes.size() < Size)
        Damaged(path, QStringLiteral("в нём %1 байт из %2").arg(bytes.size()).arg(Size));
    const TOptionRec read = Decode(bytes);
    if (!Plausible(read))
        Damaged(path, QStringLiteral("в нём цена или начало тарифа, которых не бывает"));
    static_cast<TOptionRec&>(*this) = read;
    UnstorableScheme.clear();

    // Then the scheme list, and the current scheme's colours.
    FillSchemeList(windowColors);
    const QString schemePath = SchemePath(CurrentScheme());
    const QByteArray scheme = ReadRegularFile(schemePath, TColorSchemeRec::Size, SchemeWhat);
    if (scheme.size() < TColorSchemeRec::Size)
        throw EInOutError(QStringLiteral("Файл цветовой схемы «%1» повреждён: в нём %2 байт из %3.")
                              .arg(Shown(schemePath))
                              .arg(scheme.size())
                              .arg(TColorSchemeRec::Size));
    Colors = TColorSchemeRec::Decode(scheme);
}

void TOption::RemoveStaleTemporaries() {
    const QByteArray settings = FileName;
    const QByteArray scheme = SchemeSuffix;
    RemoveStaleFiles(DataFolder(), [&](const QByteArray& name) {
        if (IsTemporaryOf(name, settings))
            return true;
        // "<scheme>.color" followed by the marker and six characters.
        const qsizetype at = name.lastIndexOf(TemporaryMarker);
        return at > scheme.size() && name.left(at).endsWith(scheme) && IsTemporaryOf(name, name.left(at));
    });
}

void TOption::FillSchemeList(const TColorSchemeRec& windowColors) {
    SchemeList.clear();
    SchemeFiles.clear();
    SchemeIndex = -1;
    const QString folder = DataFolder();
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        TFileProblem problem;
        problem.Error = errno;
        throw EInOutError(FileErrorText(QStringLiteral("Не удаётся прочитать папку программы"), folder, problem));
    }
    // Every entry named "*.color" counts, hidden ones and folders included, in the order the file system
    // gives them.
    const QByteArray suffix = SchemeSuffix;
    int match = -1;
    const QString current = CurrentScheme();
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.endsWith(suffix))
            continue;
        const QString file = QFile::decodeName(name.left(name.size() - suffix.size()));
        SchemeList.append(CutSchemeName(file));
        SchemeFiles.append(file);
        // Only the file that the name names matches: a longer name that begins with it would not load.
        if (file == current)
            match = static_cast<int>(SchemeList.size()) - 1; // the last match wins
    }
    ::closedir(dir);

    if (SchemeList.isEmpty()) {
        WriteDefaultScheme(windowColors);
        return;
    }
    SchemeIndex = match >= 0 ? match : 0;
    if (match < 0)
        SetCurrentScheme(SchemeFiles.front()); // in memory only, until the next save
}

void TOption::WriteDefaultScheme(const TColorSchemeRec& colors) {
    const QString name = QString::fromUtf8(DefaultSchemeName);
    SetCurrentScheme(name);
    SchemeList.append(name);
    SchemeFiles.append(name);
    SchemeIndex = -1;
    WriteFileAtomically(SchemePath(name), colors.Encode(), QStringLiteral("Не удалось записать файл цветовой схемы"));
}

} // namespace dialmera
