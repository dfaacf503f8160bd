#pragma once

#include "rasapi32/LinkPatterns.h"

#include <climits>

// The patterns in force across calls, read again only when something on the way to a pattern file has
// changed. An inotify watch lies on every folder of each file's path and on the file itself; a caller polls
// its descriptor together with the link socket, so a call with nothing changed looks at no file. Where the
// way cannot be watched whole (a link on it, a relative path, no inotify), the files are read at every
// call, and the watch on the part before tells when that may have ended.
namespace dialmera::ras {

class PatternWatch {
public:
    PatternWatch() noexcept = default;
    ~PatternWatch();
    PatternWatch(const PatternWatch&) = delete;
    PatternWatch& operator=(const PatternWatch&) = delete;

    // The descriptor to poll for news of the files, or -1 while nothing is watched.
    int NoticeFd() const noexcept { return Fd; }
    // The patterns of `files` as they are now. `quiet`: the caller polled NoticeFd just before and
    // nothing was waiting, so nothing on the way has changed since the files were last read.
    const LinkPatterns& Current(const PatternFiles& files, bool quiet) noexcept;
    // In a child after fork: the descriptor is the parent's and is let go; the next call starts afresh.
    void ForgetInChild() noexcept;
    // Whether the files are read at every call, as where the way to them cannot be watched whole.
    bool ReadsAtEveryCall() const noexcept { return ReadAlways; }

private:
    // What a watch stands for: news of one name in a folder, or anything that happens to the watched
    // folder or file itself.
    struct Watch {
        int Wd;
        char Name[NAME_MAX + 1]; // "" for the folder or file itself
    };
    static constexpr int MaxWatches = 96;

    // Watches the way to the files afresh; sets ReadAlways where it cannot be watched whole.
    void Arm(const PatternFiles& files) noexcept;
    // False where the way to `path` cannot be watched whole; the part before is watched all the same.
    bool ArmPath(const char* path) noexcept;
    bool Add(const char* path, unsigned mask, const char* name) noexcept;
    // Reads every waiting event; true when one of them may change what the files say.
    bool Changed() noexcept;
    void Close() noexcept;

    LinkPatterns Patterns;
    int Fd = -1;
    bool Armed = false;     // the way was watched once (Patterns hold what the files said then)
    bool ReadAlways = true; // some change on the way would not be told on Fd
    int Count = 0;
    Watch Watches[MaxWatches];
};

} // namespace dialmera::ras
