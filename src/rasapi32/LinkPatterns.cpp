#include "rasapi32/LinkPatterns.h"

#include "base/DataFolderRule.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dialmera::ras {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The index of the "]" that closes the bracket expression opening at `open`, or `size` when none does.
std::size_t BracketEnd(const char* p, std::size_t open, std::size_t size) {
    std::size_t at = open + 1;
    if (at < size && (p[at] == '!' || p[at] == '^'))
        ++at;
    if (at < size && p[at] == ']')
        ++at; // a "]" first in the list stands for itself
    while (at < size) {
        const char c = p[at];
        if (c == ']')
            return at;
        if (c == '[' && at + 1 < size && (p[at + 1] == ':' || p[at + 1] == '.' || p[at + 1] == '=')) {
            // A class, collating symbol or equivalence class: "[:alpha:]", "[.a.]", "[=a=]".
            const char delimiter = p[at + 1];
            std::size_t end = at + 2;
            while (end + 1 < size && !(p[end] == delimiter && p[end + 1] == ']'))
                ++end;
            if (end + 1 >= size)
                return size;
            at = end + 2;
        } else if (c == '\\') {
            at += 2;
        } else {
            ++at;
        }
    }
    return size;
}

} // namespace

LinkPatterns::LinkPatterns() noexcept : List(DefaultPatterns) {
    Text[0] = '\0';
}

bool LinkPatterns::IsValid(const char* p, std::size_t size) noexcept {
    if (size == 0 || std::memchr(p, '/', size) || std::memchr(p, '\0', size))
        return false;
    std::size_t least = 0; // characters that any name it matches has
    for (std::size_t at = 0; at < size;) {
        const char c = p[at];
        if (c == '*') {
            ++at;
            continue;
        }
        if (IsBlank(c) || c == '\n')
            return false;
        if (c == '\\') {
            if (at + 1 >= size)
                return false;
            at += 2;
        } else if (c == '[') {
            const std::size_t end = BracketEnd(p, at, size);
            if (end >= size)
                return false;
            at = end + 1;
        } else {
            ++at;
        }
        ++least;
    }
    return least <= IFNAMSIZ - 1;
}

void LinkPatterns::Pack(std::size_t size) noexcept {
    // Valid patterns move towards the start, each ended by a zero byte: they never overtake the reading.
    std::size_t out = 0;
    std::size_t at = 0;
    while (at < size) {
        const char* lineEnd = static_cast<const char*>(std::memchr(Text + at, '\n', size - at));
        const std::size_t end = lineEnd ? static_cast<std::size_t>(lineEnd - Text) : size;
        std::size_t first = at;
        while (first < end && IsBlank(Text[first]))
            ++first;
        std::size_t last = first; // one past the pattern
        while (last < end && !IsBlank(Text[last]))
            ++last;
        std::size_t rest = last;
        while (rest < end && IsBlank(Text[rest]))
            ++rest;
        // A "#" starts a comment: at the start of a line, or after the pattern and a blank.
        const bool onePattern = rest == end || (rest > last && Text[rest] == '#');
        const std::size_t length = last - first;
        if (first < end && Text[first] != '#' && onePattern && IsValid(Text + first, length)) {
            std::memmove(Text + out, Text + first, length);
            out += length;
            Text[out++] = '\0';
        }
        at = end + 1;
    }
    Text[out] = '\0';
    List = Text;
}

void LinkPatterns::Parse(const char* text, std::size_t size) noexcept {
    if (size > PatternFileLimit) {
        // The line that the limit cuts is not a whole pattern; a line end just past the limit cuts none.
        const void* lastEnd = memrchr(text, '\n', PatternFileLimit + 1);
        size = lastEnd ? static_cast<std::size_t>(static_cast<const char*>(lastEnd) - text) : 0;
    }
    std::memmove(Text, text, size);
    Pack(size);
}

bool LinkPatterns::Load(const char* path) noexcept {
    List = DefaultPatterns;
    if (!path || !*path)
        return false;
    // A regular file, or a link to one, as every file beside the program. Looked at before it is opened,
    // so that no device or pipe is ever opened; O_NONBLOCK all the same, so that one put in its place
    // meanwhile is never waited on.
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    // One byte more than the limit tells a longer file. The size that fstat tells spares the read
    // that would find the end; a file that tells none (0) is read to its end.
    const std::size_t want = st.st_size > 0 && static_cast<std::size_t>(st.st_size) < PatternFileLimit + 1
                                 ? static_cast<std::size_t>(st.st_size)
                                 : PatternFileLimit + 1;
    std::size_t size = 0;
    while (size < want) {
        const ssize_t got = read(fd, Text + size, PatternFileLimit + 1 - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            return false; // unreadable: as if missing
        }
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    close(fd);
    Parse(Text, size);
    return true;
}

void LinkPatterns::Load(const PatternFiles& files) noexcept {
    if (!Load(files.First))
        Load(files.Second);
}

bool LinkPatterns::Matches(const char* name) const noexcept {
    for (const char* p = List; *p; p += std::strlen(p) + 1)
        if (fnmatch(p, name, 0) == 0)
            return true;
    return false;
}

namespace {
bool Put(char* out, std::size_t size, const char* folder, const char* name) {
    const std::size_t lf = std::strlen(folder), ln = std::strlen(name);
    if (lf + 1 + ln + 1 > size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, folder, lf);
    out[lf] = '/';
    std::memcpy(out + lf + 1, name, ln + 1);
    return true;
}
} // namespace

void FindPatternFiles(const char* libraryFolder, const char* xdgDataHome, const char* home,
                      PatternFiles& files) noexcept {
    char data[sizeof files.First];
    files.Second[0] = '\0';
    if (ChooseDataFolder(libraryFolder, xdgDataHome, home, data, sizeof data) == TDataPlace::ProgramFolder) {
        Put(files.First, sizeof files.First, libraryFolder, PatternFileName);
        return;
    }
    Put(files.First, sizeof files.First, data, PatternFileName);
    std::strcpy(files.Second, SystemPatternFile);
}

} // namespace dialmera::ras
