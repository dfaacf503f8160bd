#include "ReadOption/Option.h"

#include "common/Errors.h"
#include "common/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace dialmera {

QString TOption::FilePath() {
    return ExeFile(QString::fromLatin1(FileName));
}

void TOption::Save() const {
    const QString path = FilePath();
    const QFileInfo info(path);
    // Saving goes through a new file renamed over the old one; a file the user made read-only stays.
    if (info.exists() && !info.isWritable())
        throw EInOutError(QStringLiteral("Не удалось записать настройки: файл «%1» доступен только для чтения.")
                              .arg(QDir::toNativeSeparators(path)));
    QSaveFile file(path);
    const QByteArray bytes = Encode();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(QStringLiteral("Не удалось записать настройки в файл «%1»: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
}

void TOption::Load() {
    const QString path = FilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        Save();
        if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            throw EInOutError(QStringLiteral("Не удалось открыть файл настроек «%1»: %2")
                                  .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    const QByteArray bytes = file.read(Size);
    if (bytes.size() < Size)
        throw EInOutError(QStringLiteral("Файл настроек «%1» повреждён: в нём %2 байт из %3. "
                                         "Удалите его или сохраните настройки заново.")
                              .arg(QDir::toNativeSeparators(path))
                              .arg(bytes.size())
                              .arg(Size));
    static_cast<TOptionRec&>(*this) = Decode(bytes);
}

} // namespace dialmera
