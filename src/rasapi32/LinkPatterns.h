#pragma once

#include <cstddef>

// Which links the library counts: those whose names match one of its shell-style patterns.
namespace dialmera::ras {

// The pattern file, beside the library.
inline constexpr const char* PatternFileName = "rasapi32.conf";
// Only the start of a longer file is read; the line that this limit cuts is ignored.
inline constexpr std::size_t PatternFileLimit = 4096;
// Without a pattern file: modem dial-up, PPPoE and the VPNs over PPP; mobile broadband in raw-IP mode.
inline constexpr const char DefaultPatterns[] = "ppp*\0wwan*\0wwp*\0";

// The patterns in force for one call, kept on the caller's stack.
class LinkPatterns {
public:
    LinkPatterns() noexcept;

    // Reads the pattern file at `path` (nullptr or "" for none). A file that is missing, cannot be read,
    // or is not a regular file (a FIFO, a folder, a device, or a link to one) leaves the default patterns in force.
    void Load(const char* path) noexcept;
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

} // namespace dialmera::ras
