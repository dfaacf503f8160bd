#pragma once

#include <cstddef>

// Where the data files live, decided from the program's folder alone. Plain C library calls only, so
// that the connection-counting library, which links nothing of Qt nor of the program's core, reaches the
// same folder as the program.
namespace dialmera {

inline constexpr const char* DataFolderName = "dialmera";

// The file `make install` writes into the per-user program folder: that copy is installed, and keeps its
// data where the package's copy keeps them. Only its presence counts (a regular file, not followed).
inline constexpr const char* InstalledMarkName = "installed";

enum class TDataPlace {
    ProgramFolder, // beside the program: a folder the user unpacked, copied or built the program in
    UserFolder,    // $XDG_DATA_HOME/dialmera, by default ~/.local/share/dialmera: every installed copy
};

// The place for a program in `programFolder` (an absolute path without a trailing "/"):
// - the program folder when it already holds "Data.data" (a journal found there stays there, so no
//   earlier install loses its journal);
// - the user's data folder when the program folder holds the mark of an install (InstalledMarkName);
// - the program folder when this user may write it and it lies outside /usr, the system's own tree,
//   which is never written at run time (the superuser could write it);
// - otherwise the user's data folder: `xdgDataHome` + "/dialmera" when that is an absolute path, else
//   `home` + "/.local/share/dialmera" when that is absolute;
// - the program folder after all when neither tells a folder, or the path would not fit.
// On UserFolder, `out` (of `size` bytes) holds the folder's path; on ProgramFolder it is left alone.
TDataPlace ChooseDataFolder(const char* programFolder, const char* xdgDataHome, const char* home, char* out,
                            std::size_t size) noexcept;

// The same from this process's environment (XDG_DATA_HOME, HOME).
TDataPlace ChooseDataFolder(const char* programFolder, char* out, std::size_t size) noexcept;

} // namespace dialmera
