/*
 * Turns the answer of BeforeDataWrite into an empty string or a refusal to show the user; taking
 * the locks is left to the derived classes.
 */
#include "platform/InstanceGuard.h"

#include "core/common/Paths.h"

#include <QDir>

namespace dialmera {

QString InstanceGuard::DataFolderTakenText() {
    return QStringLiteral("Папку данных «%1» занял другой запущенный экземпляр Dialmera.")
        .arg(QDir::toNativeSeparators(DataFolder()));
}

QString InstanceGuard::RefuseDataWrite(const QString& unchanged) {
    switch (BeforeDataWrite()) {
    case TResult::Acquired:
        return {};
    case TResult::HeldByOther:
        return DataFolderTakenText() + QLatin1Char(' ') + unchanged;
    case TResult::Unavailable:
        break;
    }
    // Read after BeforeDataWrite has run, so that Problem() can tell of this attempt.
    return Problem() + QLatin1Char(' ') + unchanged;
}

} // namespace dialmera
