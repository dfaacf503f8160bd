#include "platform/linux/XdgAutostart.h"

#include "core/common/Errors.h"
#include "core/common/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace dialmera {

QString XdgAutostart::EntryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is to be ignored, as the base directory rules say.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir(config).filePath(QStringLiteral("autostart/Dialmera.desktop"));
}

QString XdgAutostart::StringValue(const QString& text) {
    QString value;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

QString XdgAutostart::ExecValue(const QString& executable) {
    // Quoted as one argument: inside the quotes ", `, $ and \ take a backslash.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // A percent sign would start a field code.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The string escapes of every value come on top.
    return StringValue(quoted);
}

QByteArray XdgAutostart::Entry(bool on, const QString& executable) {
    const QString on1 = on ? QStringLiteral("false") : QStringLiteral("true");
    const QString on2 = on ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Dialmera\n"
                          "Exec=%1\n"
                          "TryExec=%2\n"
                          "Hidden=%3\n"
                          "X-GNOME-Autostart-enabled=%4\n")
        .arg(ExecValue(executable), StringValue(executable), on1, on2)
        .toUtf8();
}

void XdgAutostart::RemoveStaleTemporaries() {
    const QFileInfo entry(EntryPath());
    const QByteArray base = QFile::encodeName(entry.fileName());
    RemoveStaleFiles(
        entry.absolutePath(), [&](const QByteArray& name) { return IsTemporaryOf(name, base); }, StaleAfterSeconds);
}

void XdgAutostart::Set(bool on, const QString& executable) {
    // A program uninstalled while it runs: an entry naming it would only fail at every login.
    const QFileInfo program(executable);
    if (!program.isFile() || !program.isExecutable())
        return;
    const QString path = EntryPath();
    const QString folder = QFileInfo(path).absolutePath();
    QStringList made; // the folders this call makes, outermost first
    for (QString f = folder; !QFileInfo::exists(f) && f != QFileInfo(f).absolutePath(); f = QFileInfo(f).absolutePath())
        made.prepend(f);
    if (!QDir().mkpath(folder))
        throw EInOutError(
            QStringLiteral("Не удалось создать папку автозапуска «%1».").arg(QDir::toNativeSeparators(folder)));
    // A new folder is synced into its parent, or a power cut could take it, and the entry in it, away.
    // Best effort, as the entry's own folder sync is.
    for (const QString& f : made) {
        const int dir =
            ::open(QFile::encodeName(QFileInfo(f).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    WriteFileAtomically(path, Entry(on, executable), QStringLiteral("Не удалось записать файл автозапуска"));
}

} // namespace dialmera
