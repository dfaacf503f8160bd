#pragma once

#include <QString>

namespace dialmera {

// The folder of the program's executable: the program, its library and its help file. Tests point it at
// a temporary folder, and the data files then live there too. Until set, the running executable's folder.
QString ExeFolder();
void SetExeFolder(const QString& folder);

// The full path of a file beside the executable.
QString ExeFile(const QString& name);

// The folder of the user's data files (journal, checkpoint, settings, colour schemes): every path of a
// data file goes through here. $XDG_DATA_HOME/dialmera for an installed copy; the program's own folder
// for one that was not installed where this user may write it, and wherever it already holds the journal
// (ChooseDataFolder). Decided once, at the first call.
QString DataFolder();
QString DataFile(const QString& name);

// Makes the data folder when it is the user's own and is missing: each missing folder of its path with
// mode 0700, as the XDG base directories ask. Only the tray program calls it; the command line only
// reads. A failure is left to the first file written there, whose message names the file.
void CreateDataFolder();

} // namespace dialmera
