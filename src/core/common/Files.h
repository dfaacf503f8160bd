#pragma once

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <sys/types.h>

// Files beside the program are opened only when they are regular files (or links to one), and never in a
// way that can block: a named pipe or a device in their place is refused with a message, never waited on.

namespace dialmera {

// Why a file could not be opened: a system error number, or (Error 0) an entry that is not a regular
// file, whose type Mode holds.
struct TFileProblem {
    int Error = 0;
    mode_t Mode = 0;
    bool Missing() const { return Error == ENOENT; }
};

// Opens path with `flags` (O_CREAT allowed) when it is missing or a regular file; returns the descriptor,
// or -1 with the reason in problem. An entry of another kind is never opened for writing and never waited
// on. The descriptor is the caller's to close; it does not block on reads or writes of a regular file.
int OpenRegular(const QString& path, int flags, TFileProblem& problem, mode_t createMode = 0666);

// The reason in Russian: "файл или папка не найдены", "это папка, а не файл", "это именованный канал, а не
// файл", ...
QString ProblemText(const TFileProblem& problem);
QString ReasonText(int error);

// "<what> «<path>»: <reason>."
QString FileErrorText(const QString& what, const QString& path, const TFileProblem& problem);

// The first `limit` bytes of a regular file (fewer when it is shorter). Throws EInOutError with
// FileErrorText(what, path, ...) when it cannot be opened or read.
QByteArray ReadRegularFile(const QString& path, qint64 limit, const QString& what);

// Replaces path with exactly these bytes: written to a new file in the same folder, synced, renamed over
// path, and the folder synced; after a crash path holds the old bytes or the new ones, never a part. An
// entry of another kind at path, or a file its owner made read-only, is left alone. Throws EInOutError
// with FileErrorText(what, path, ...).
void WriteFileAtomically(const QString& path, const QByteArray& bytes, const QString& what, mode_t mode = 0644);

} // namespace dialmera
