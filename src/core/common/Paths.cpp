#include "core/common/Paths.h"

#include "base/DataFolderRule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <sys/stat.h>

namespace dialmera {

namespace {
QString& FolderOverride() {
    static QString folder;
    return folder;
}
} // namespace

QString ExeFolder() {
    if (!FolderOverride().isEmpty())
        return FolderOverride();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

void SetExeFolder(const QString& folder) {
    FolderOverride() = folder;
}

QString ExeFile(const QString& name) {
    return QDir(ExeFolder()).filePath(name);
}

namespace {
// The user's data folder when the data do not live beside the program; empty when they do.
const QString& UserDataFolder() {
    static const QString folder = [] {
        char path[PATH_MAX];
        const QByteArray program = QFile::encodeName(ExeFolder());
        return ChooseDataFolder(program.constData(), path, sizeof path) == TDataPlace::UserFolder
                   ? QFile::decodeName(path)
                   : QString();
    }();
    return folder;
}
} // namespace

QString DataFolder() {
    if (!FolderOverride().isEmpty() || UserDataFolder().isEmpty())
        return ExeFolder();
    return UserDataFolder();
}

void CreateDataFolder() {
    if (!FolderOverride().isEmpty() || UserDataFolder().isEmpty())
        return;
    const QByteArray path = QFile::encodeName(UserDataFolder());
    // Each folder of the path in turn, from the root down; those that exist keep their mode.
    for (qsizetype at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        if (::mkdir(path.left(at).constData(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

QString DataFile(const QString& name) {
    return QDir(DataFolder()).filePath(name);
}

} // namespace dialmera
