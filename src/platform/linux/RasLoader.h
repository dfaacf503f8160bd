#pragma once

#include "core/Interfase/Probe.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace dialmera {

// How many dial-up connections are up, asked of the remote access library at `libraryPath`. The
// library is loaded for this one call and released on every path. A library that cannot be loaded
// answers 0 silently; one without the entry raises ERasError; an enumeration error answers 0.
int CountRasConnections(const QString& libraryPath);
// The same with the path as RasLibraryFile gives it: nothing is built or allocated for the call. With
// firstHandle, the handle of the first connection listed goes there (0 when none is).
int CountRasConnections(const char* libraryFile, std::uint32_t* firstHandle = nullptr);
// Loads the library at `libraryFile` and releases it at once, asking nothing; false when it cannot be
// loaded. A library that stays resident is then found early among those the loader holds, before the
// ones that come later (Qt's plugins), which makes every later load by name cheaper.
bool PreloadRasLibrary(const char* libraryFile);
// The library's path as the loader takes it: in the file system's encoding, never a bare name.
QByteArray RasLibraryFile(const QString& libraryPath);

// The same, asked of the library beside the executable.
int CountRasConnections();

} // namespace dialmera
