#include "common/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

QString DataFolder() {
    return ExeFolder();
}

QString DataFile(const QString& name) {
    return QDir(DataFolder()).filePath(name);
}

} // namespace dialmera
