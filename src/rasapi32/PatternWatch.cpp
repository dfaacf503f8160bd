#include "rasapi32/PatternWatch.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dialmera::ras {

namespace {

// A folder on the way: only its own renaming or removal matters (a name in it is another folder's news).
constexpr unsigned FolderMask = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// The deepest folder that exists: names coming, going or changing in it, and its own attributes.
constexpr unsigned NamesMask =
    FolderMask | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
// The file itself, also when it is changed through another of its names.
constexpr unsigned FileMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;

} // namespace

PatternWatch::~PatternWatch() {
    Close();
}

void PatternWatch::Close() noexcept {
    if (Fd >= 0)
        close(Fd);
    Fd = -1;
    Armed = false;
    ReadAlways = true;
    Count = 0;
}

void PatternWatch::ForgetInChild() noexcept {
    Close();
}

const LinkPatterns& PatternWatch::Current(const PatternFiles& files, bool quiet) noexcept {
    // Watched first, then read: a change in between is seen by the next call.
    const bool changed = !Armed || (!quiet && Changed());
    if (changed)
        Arm(files);
    if (changed || ReadAlways)
        Patterns.Load(files);
    return Patterns;
}

void PatternWatch::Arm(const PatternFiles& files) noexcept {
    Close();
    Armed = true;
    Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Fd < 0)
        return;
    bool whole = true;
    const char* const paths[] = {files.First, files.Second};
    for (const char* path : paths)
        if (*path && !ArmPath(path))
            whole = false;
    ReadAlways = !whole;
}

bool PatternWatch::Add(const char* path, unsigned mask, const char* name) noexcept {
    if (Count == MaxWatches || std::strlen(name) > NAME_MAX)
        return false;
    // The same folder may lie on the way to both files: its masks add up.
    const int wd = inotify_add_watch(Fd, path, mask | IN_MASK_ADD);
    if (wd < 0)
        return false;
    Watches[Count].Wd = wd;
    std::strcpy(Watches[Count].Name, name);
    ++Count;
    return true;
}

bool PatternWatch::ArmPath(const char* path) noexcept {
    // Only an absolute path whose folders are real folders, not links: a link could be pointed elsewhere
    // without any event on the way that the watch sees.
    if (path[0] != '/' || std::strlen(path) >= PATH_MAX)
        return false;
    char folder[PATH_MAX] = "/"; // "/" itself is never renamed or removed: it is not watched
    std::size_t folderLength = 1;
    const char* rest = path;
    for (;;) {
        while (*rest == '/')
            ++rest;
        const char* end = std::strchr(rest, '/');
        const std::size_t nameLength = end ? static_cast<std::size_t>(end - rest) : std::strlen(rest);
        if (nameLength == 0 || nameLength > NAME_MAX)
            return false; // a path that ends in "/" names no file
        char name[NAME_MAX + 1];
        std::memcpy(name, rest, nameLength);
        name[nameLength] = '\0';
        char entry[PATH_MAX];
        const std::size_t entryLength = folderLength + (folderLength > 1 ? 1 : 0) + nameLength;
        std::memcpy(entry, folder, folderLength);
        if (folderLength > 1)
            entry[folderLength] = '/';
        std::memcpy(entry + entryLength - nameLength, name, nameLength + 1);

        struct stat st;
        const bool exists = lstat(entry, &st) == 0;
        if (!exists && errno != ENOENT)
            return false; // what cannot be looked at cannot be watched
        if (exists && S_ISLNK(st.st_mode)) {
            // Where the link points is not watched; the link's own going or changing is.
            Add(folder, NamesMask, name);
            return false;
        }
        if (!exists || !end || !S_ISDIR(st.st_mode)) {
            // The deepest folder: what happens to the next name in it; and the file itself.
            if (!Add(folder, NamesMask, name))
                return false;
            return !(exists && !end && S_ISREG(st.st_mode)) || Add(entry, FileMask, "");
        }
        if (!Add(entry, FolderMask, ""))
            return false;
        std::memcpy(folder, entry, entryLength + 1);
        folderLength = entryLength;
        rest = end;
    }
}

bool PatternWatch::Changed() noexcept {
    if (Fd < 0)
        return false; // nothing is watched: nothing is told (the files are read at every call)
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t got = read(Fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return changed;
        if (got <= 0)
            return true;
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += sizeof(inotify_event) + event->len;
            // Lost events, a watch gone, or anything that happens to a watched folder or file itself.
            if ((event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT)) || event->len == 0 || !event->name[0]) {
                changed = true;
                continue;
            }
            for (int i = 0; i < Count && !changed; ++i)
                if (Watches[i].Wd == event->wd && std::strcmp(Watches[i].Name, event->name) == 0)
                    changed = true;
        }
    }
}

} // namespace dialmera::ras
