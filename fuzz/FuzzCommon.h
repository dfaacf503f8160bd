#pragma once

// What every fuzz target shares: a check that stops the run as a finding, and a private data folder in
// memory for the targets that read files the way the program does.

#include "core/common/Paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

// A broken promise of the code under test: printed, then the run stops with the input saved.
#define FUZZ_CHECK(condition, ...)                                                                                     \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition);                       \
            std::fprintf(stderr, "" __VA_ARGS__);                                                                      \
            std::fprintf(stderr, "\n");                                                                                \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace fuzz {

inline QByteArray Input(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The program's data folder, made once per process, in memory where the machine offers it.
inline const QString& DataFolder() {
    static const QString folder = [] {
        const QString shm = QStringLiteral("/dev/shm");
        const QString base = QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
        QByteArray pattern = QFile::encodeName(base + QStringLiteral("/dialmera-fuzz-XXXXXX"));
        if (!::mkdtemp(pattern.data()))
            std::abort();
        const QString path = QFile::decodeName(pattern);
        dialmera::SetExeFolder(path);
        // Removed when the run ends, also after a finding (libFuzzer ends through exit or abort).
        static const QString removeAtExit = path;
        std::atexit([] { QDir(removeAtExit).removeRecursively(); });
        return path;
    }();
    return folder;
}

inline QString DataPath(const QString& name) {
    return DataFolder() + QLatin1Char('/') + name;
}

inline void Put(const QString& name, const QByteArray& bytes) {
    QFile f(DataPath(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

inline QByteArray Get(const QString& name) {
    QFile f(DataPath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void Remove(const QString& name) {
    QFile::remove(DataPath(name));
}

// Splits an input in two at its first byte's share of the rest, so that one input drives two files.
inline std::pair<QByteArray, QByteArray> Split(const QByteArray& in) {
    if (in.isEmpty())
        return {};
    const QByteArray rest = in.mid(1);
    const qsizetype at = rest.size() * static_cast<unsigned char>(in[0]) / 255;
    return {rest.left(at), rest.mid(at)};
}

} // namespace fuzz
