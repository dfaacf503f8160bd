#pragma once

#include "ReadOption/OptionRec.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace dialmera {

// The five colours of a colour scheme file.
struct TColorSchemeRec {
    std::uint32_t CaptionTextColor = 0;
    std::uint32_t CaptionColor = 0;
    std::uint32_t WindowColor = 0;
    std::uint32_t PanelColor = 0;
    std::uint32_t ButtonColor = 0;
};

// Every user setting: the record of "Option.opt" and the colours of the current scheme.
class TOption : public TOptionRec {
public:
    static constexpr const char* FileName = "Option.opt";

    // The defaults; no file is read.
    TOption() = default;

    // Reads "Option.opt" beside the executable. A file that cannot be opened is written anew from the
    // values held now, then read. A file shorter than one record fails every time and is not repaired.
    // Throws EInOutError.
    void Load();

    // Replaces "Option.opt" atomically with the record held now. Throws EInOutError.
    void Save() const;

    static QString FilePath();

    TColorSchemeRec Colors;
};

// The one settings object of the program, created by the main window.
inline std::unique_ptr<TOption> Settings;

} // namespace dialmera
