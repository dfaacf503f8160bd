#pragma once

#include <QString>

namespace dialmera {

// The folder of the program's executable, where every data file lives. Tests point it at a
// temporary folder. Until set, it is the running executable's folder.
QString ExeFolder();
void SetExeFolder(const QString& folder);

// The full path of a file beside the executable.
QString ExeFile(const QString& name);

// The folder of the user's data files (journal, checkpoint, settings, colour schemes): every path of a
// data file goes through here. Today the program's own folder.
QString DataFolder();
QString DataFile(const QString& name);

} // namespace dialmera
