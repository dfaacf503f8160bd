#include "platform/linux/RasLoader.h"

#include "core/Interfase/Probe.h"
#include "core/common/Paths.h"

#include <QFile>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

namespace dialmera {

namespace {

// Releases the library when the call leaves, the ERasError path included.
class LoadedLibrary {
public:
    explicit LoadedLibrary(void* handle) : Handle(handle) {}
    ~LoadedLibrary() { dlclose(Handle); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    void* const Handle;
};

// The library last loaded from its file that stays mapped once loaded (marked NODELETE, as ours is);
// "" before. Only its name is kept: each call still loads, looks up and releases it.
char ResidentLibrary[PATH_MAX];

bool StaysResident(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return false;
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry)
        if (entry->d_tag == DT_FLAGS_1)
            return (entry->d_un.d_val & DF_1_NODELETE) != 0;
    return false;
}

void NoteIfResident(const char* libraryFile, void* handle) {
    const std::size_t length = std::strlen(libraryFile);
    if (length < sizeof ResidentLibrary && StaysResident(handle))
        std::memcpy(ResidentLibrary, libraryFile, length + 1);
}

// The library loaded, or nullptr when it cannot be: by name alone when it is resident, else from its file.
void* LoadRasLibrary(const char* libraryFile) {
    if (std::strcmp(libraryFile, ResidentLibrary) == 0) {
        // Loaded before and never unloaded since: the loader finds it by its name among those it holds
        // and touches no file, so this load costs no system call.
        if (void* handle = dlopen(libraryFile, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))
            return handle;
    }
    // Only a regular file (or a link to one) is loaded: the loader would wait on a pipe for good.
    // Anything else counts as no library.
    struct stat st;
    if (::stat(libraryFile, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // RTLD_NOW: a library with unresolved symbols fails here, as a missing one, not later in the call.
    void* handle = dlopen(libraryFile, RTLD_NOW | RTLD_LOCAL);
    if (handle)
        NoteIfResident(libraryFile, handle);
    return handle;
}

} // namespace

QByteArray RasLibraryFile(const QString& libraryPath) {
    // A name without a folder would send dlopen searching the system's library path.
    QString path = libraryPath;
    if (!path.contains(QLatin1Char('/')))
        path.prepend(QStringLiteral("./"));
    return QFile::encodeName(path);
}

int CountRasConnections(const QString& libraryPath) {
    return CountRasConnections(RasLibraryFile(libraryPath).constData());
}

bool PreloadRasLibrary(const char* libraryFile) {
    void* handle = LoadRasLibrary(libraryFile);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

int CountRasConnections(const char* libraryFile, std::uint32_t* firstHandle) {
    if (firstHandle)
        *firstHandle = 0;
    void* handle = LoadRasLibrary(libraryFile);
    if (!handle)
        return 0;
    const LoadedLibrary library(handle);

    const auto enumConnections =
        reinterpret_cast<ras::EnumConnectionsFn>(dlsym(library.Handle, ras::EnumConnectionsName));
    if (!enumConnections)
        throw ERasError(QStringLiteral("RasEnumConnectionsA not found in rasapi32.dll"));
    return EnumerateConnections(enumConnections, firstHandle);
}

int CountRasConnections() {
    return CountRasConnections(ExeFile(QString::fromLatin1(RasLibraryName)));
}

} // namespace dialmera
