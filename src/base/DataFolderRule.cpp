/*
 * Chooses the data folder through tests in a fixed order, where the first match wins: an existing
 * journal, the install mark, write access, then the two environment paths. Paths are built in
 * caller or stack buffers, so nothing is allocated. A path that does not fit counts as a failed
 * test and the next one is tried.
 */
#include "base/DataFolderRule.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace dialmera {

namespace {

// `a` + `b` + `c` into `out`; false when it does not fit.
bool Join(char* out, std::size_t size, const char* a, const char* b, const char* c) {
    const std::size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
    // The extra 1 is for the terminating null. The check precedes the copying, so a failed join
    // leaves out untouched.
    if (la + lb + lc + 1 > size)
        return false;
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb);
    std::memcpy(out + la + lb, c, lc + 1);
    return true;
}

bool IsAbsolute(const char* path) {
    return path && path[0] == '/';
}

bool UnderUsr(const char* folder) {
    return std::strncmp(folder, "/usr/", 5) == 0 || std::strcmp(folder, "/usr") == 0;
}

} // namespace

TDataPlace ChooseDataFolder(const char* programFolder, const char* xdgDataHome, const char* home, char* out,
                            std::size_t size) noexcept {
    char journal[4096];
    struct stat st;
    // lstat does not follow links, so even a dangling link named "Data.data" keeps the data here.
    if (Join(journal, sizeof journal, programFolder, "/", "Data.data") && lstat(journal, &st) == 0)
        return TDataPlace::ProgramFolder;
    char mark[4096];
    const bool installed =
        Join(mark, sizeof mark, programFolder, "/", InstalledMarkName) && lstat(mark, &st) == 0 && S_ISREG(st.st_mode);
    // Creating files in a folder takes search permission as well as write.
    if (!installed && !UnderUsr(programFolder) && access(programFolder, W_OK | X_OK) == 0)
        return TDataPlace::ProgramFolder;
    if (IsAbsolute(xdgDataHome) && Join(out, size, xdgDataHome, "/", DataFolderName))
        return TDataPlace::UserFolder;
    // A home of "/" gives "/.local/share/dialmera", without a doubled slash.
    if (IsAbsolute(home) &&
        Join(out, size, home, std::strcmp(home, "/") == 0 ? ".local/share/" : "/.local/share/", DataFolderName))
        return TDataPlace::UserFolder;
    return TDataPlace::ProgramFolder;
}

TDataPlace ChooseDataFolder(const char* programFolder, char* out, std::size_t size) noexcept {
    return ChooseDataFolder(programFolder, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), out, size);
}

} // namespace dialmera
