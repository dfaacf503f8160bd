#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The one-byte Cyrillic code page (windows-1251) in which the settings file holds the colour scheme's
// name. Scheme file names on disk are Unicode (UTF-8); only the settings file keeps this code page.

namespace dialmera {

QString FromCp1251(const QByteArray& bytes);

// The bytes of text in the code page; nothing when a character of it has no byte there.
std::optional<QByteArray> ToCp1251(const QString& text);

} // namespace dialmera
