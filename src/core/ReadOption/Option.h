#pragma once

#include "core/ReadOption/OptionRec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace dialmera {

// The five colours of a colour scheme file, each $00BBGGRR (or, with the top bit set, a system colour).
struct TColorSchemeRec {
    static constexpr int Size = 20;

    std::uint32_t CaptionTextColor = 0;
    std::uint32_t CaptionColor = 0;
    std::uint32_t WindowColor = 0;
    std::uint32_t PanelColor = 0;
    std::uint32_t ButtonColor = 0;

    // Exactly the 20 bytes of the file, little-endian.
    QByteArray Encode() const;
    static TColorSchemeRec Decode(const QByteArray& bytes);
    bool operator==(const TColorSchemeRec&) const = default;
};

// The colours the windows are designed with, which are those of the default scheme.
inline constexpr TColorSchemeRec DesignColors{14872561, 3821669, 12373986, 11125210, 8560829};

// Every user setting: the record of "Option.opt", the colours of the current scheme, and the list of
// schemes found beside the program.
class TOption : public TOptionRec {
public:
    static constexpr const char* FileName = "Option.opt";
    static constexpr const char* SchemeSuffix = ".color";
    static constexpr const char* DefaultSchemeName = "Кирпич";

    // The defaults; no file is read.
    TOption() = default;

    // Reads "Option.opt" in the data folder, then the scheme list and the current scheme's colours. A
    // missing settings file is written anew from the values held now, then read; one that can be read is
    // read, writable or not, and one that cannot is reported and left alone. A file
    // shorter than one record, or holding a price or a tariff start that no settings window writes, fails
    // every time, is not repaired, and leaves the values in memory as they were. windowColors are the
    // settings window's colours now, which a default scheme written here copies. Throws EInOutError.
    void Load(const TColorSchemeRec& windowColors = DesignColors);

    // Refills the scheme list from the "*.color" entries beside the program, in the order the file system
    // gives them, and selects the current scheme; falls back to the first listed scheme (in memory only).
    // With no scheme at all, writes the default scheme.
    void FillSchemeList(const TColorSchemeRec& windowColors);

    // Writes "Кирпич.color" with these colours and makes it the current scheme.
    void WriteDefaultScheme(const TColorSchemeRec& colors);

    // Replaces "Option.opt" atomically with the record held now. Throws EInOutError, also when the file is
    // read-only.
    void Save() const;

    // Removes the new settings and scheme files that a crash left before they replaced the old ones. Run at
    // start, once this instance holds the data folder.
    static void RemoveStaleTemporaries();

    static QString FilePath();
    static QString SchemePath(const QString& name);

    // The current scheme's name. The record holds it in the one-byte Cyrillic code page, at most 20
    // characters; a name the record cannot hold (a scheme file named in another script, or with a longer
    // name) is held here only.
    QString CurrentScheme() const;
    // Makes the scheme of the file `name` + ".color" the current scheme. False when the record cannot hold
    // the name: the record's name is then left as it was, and the scheme is current in memory only.
    bool SetCurrentScheme(const QString& name);
    // Whether the record can hold this scheme name, so that the scheme can be stored as the chosen one.
    static bool Storable(const QString& name);

    TColorSchemeRec Colors;
    // The scheme list of the settings window as it shows the names (cut to 20 characters), the names of
    // the files themselves (without ".color"), and the selected entry (-1: none).
    QStringList SchemeList;
    QStringList SchemeFiles;
    int SchemeIndex = -1;

private:
    // Set when the current scheme's name cannot be held by the record.
    QString UnstorableScheme;
};

// A scheme name as the list shows it and the record holds it: at most 20 characters.
QString CutSchemeName(const QString& name);

// The one settings object of the program, created by the main window.
inline std::unique_ptr<TOption> Settings;

} // namespace dialmera
