#include "Interfase/Probe.h"

#include "common/Paths.h"
#include "rasapi32/RasApi.h"

#include <QFile>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

namespace dialmera {

namespace {

constexpr int BufferRecords = 4;
constexpr std::uint32_t BufferSize = BufferRecords * ras::ConnRecSize; // 1648

// Releases the library when the call leaves, the ERasError path included.
class LoadedLibrary {
public:
    explicit LoadedLibrary(void* handle) : Handle(handle) {}
    ~LoadedLibrary() { dlclose(Handle); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    void* const Handle;
};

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

int CountRasConnections(const char* libraryFile) {
    int result = 0;
    // Only a regular file (or a link to one) is loaded: the loader would wait on a pipe for good. Anything
    // else counts as no library.
    struct stat st;
    if (::stat(libraryFile, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    // RTLD_NOW: a library with unresolved symbols fails here, as a missing one, not later in the call.
    void* handle = dlopen(libraryFile, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return 0;
    const LoadedLibrary library(handle);

    const auto enumConnections =
        reinterpret_cast<ras::EnumConnectionsFn>(dlsym(library.Handle, ras::EnumConnectionsName));
    if (!enumConnections)
        throw ERasError(QStringLiteral("RasEnumConnectionsA not found in rasapi32.dll"));

    // Only the first record's size is filled in; nothing the call writes into the records is read.
    alignas(8) unsigned char buffer[BufferSize];
    std::memcpy(buffer, &ras::ConnRecSize, sizeof ras::ConnRecSize);
    std::uint32_t bufferSize = BufferSize;
    std::uint32_t count = 0;
    const std::uint32_t code = enumConnections(buffer, &bufferSize, &count);
    if (code == ras::Success || code == ras::ErrorBufferTooSmall)
        result = static_cast<int>(count);
    return result;
}

int CountRasConnections() {
    return CountRasConnections(ExeFile(QString::fromLatin1(RasLibraryName)));
}

} // namespace dialmera
