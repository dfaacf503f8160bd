#pragma once

#include <cstddef>

// Which links the library counts: those whose names match one of its shell-style patterns.
namespace dialmera::ras {

// The pattern file's name: beside the library, or in the user's data folder.
inline constexpr const char* PatternFileName = "rasapi32.conf";
// The administrator's pattern file, read after the user's own when the data live in the data folder
// (an installed copy, or a program folder its users cannot write).
inline constexpr const char* SystemPatternFile = "/etc/dialmera/rasapi32.conf";
// Only the start of a longer file is read; the line that this limit cuts is ignored.
inline constexpr std::size_t PatternFileLimit = 4096;
// Without a pattern file: modem dial-up, PPPoE and the VPNs over PPP; mobile broadband in raw-IP mode.
inline constexpr const char DefaultPatterns[] = "ppp*\0wwan*\0wwp*\0";

// Where the library looks for its pattern file, in this order; the first that Load takes holds, and
// without one the defaults do.
struct PatternFiles {
    char First[4096];  // beside the library; or, when the data live in the user's data folder, there
    char Second[4096]; // "" beside the library; else the administrator's SystemPatternFile
};

// The patterns in force for one call, kept on the caller's stack.
class LinkPatterns {
public:
    LinkPatterns() noexcept;

    // Reads the pattern file at `path` (nullptr or "" for none). A file that is missing, cannot be read,
    // or is not a regular file (a FIFO, a folder, a device, or a link to one) leaves the default patterns in
    // force and answers false; a file that was read answers true.
    bool Load(const char* path) noexcept;
    // Reads the first of the two files that Load takes.
    void Load(const PatternFiles& files) noexcept;
    // Takes the patterns from the file contents `text`, as Load does.
    void Parse(const char* text, std::size_t size) noexcept;

    bool Matches(const char* name) const noexcept;

    // Whether one pattern, without blanks around it, is valid: no "/" (no name holds one), no "[" left
    // open and no "\" at its end, and no more characters needed than an interface name can have.
    static bool IsValid(const char* pattern, std::size_t size) noexcept;

private:
    void Pack(std::size_t size) noexcept;

    // The valid patterns, each ended by a zero byte, the list by an empty one.
    const char* List;
    char Text[PatternFileLimit + 2];
};

// For a library in `libraryFolder` (absolute, without a trailing "/"), with the environment's
// XDG_DATA_HOME and HOME: the data folder is chosen as the program chooses it (ChooseDataFolder), the
// library lying in the program's folder. A path that does not fit leaves that entry "".
void FindPatternFiles(const char* libraryFolder, const char* xdgDataHome, const char* home,
                      PatternFiles& files) noexcept;

} // namespace dialmera::ras
