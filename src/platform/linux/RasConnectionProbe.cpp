/*
 * Hands RasLoader the path encoded at construction; each count also refreshes the handle that
 * LastLink returns.
 */
#include "platform/linux/RasConnectionProbe.h"

#include "core/common/Paths.h"
#include "platform/linux/RasLoader.h"

namespace dialmera {

RasConnectionProbe::RasConnectionProbe() : LibraryFile(RasLibraryFile(ExeFile(QString::fromLatin1(RasLibraryName)))) {}

int RasConnectionProbe::Count() {
    // Link is zeroed before the library loads, so a failed load leaves 0, not the previous handle.
    return CountRasConnections(LibraryFile.constData(), &Link);
}

void RasConnectionProbe::Preload() {
    PreloadRasLibrary(LibraryFile.constData());
}

} // namespace dialmera
