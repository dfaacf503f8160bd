#pragma once

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <functional>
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

// The new file of WriteFileAtomically is named after the file it replaces, this marker and six letters or
// digits: no other file is named so, and a start can remove what a crash left without touching a user's
// "Option.opt.backup".
inline constexpr char TemporaryMarker[] = ".dialmera-";
// True when name is exactly that of a new file for base: base, the marker, six letters or digits.
bool IsTemporaryOf(const QByteArray& name, const QByteArray& base);

// Makes the renames, creations and removals in folder durable. Best effort: they have happened, and a
// folder that cannot be synced only weakens what survives a power cut.
void SyncFolder(const QString& folder);
// Called with each folder SyncFolder syncs, before it does; tests see through it which folder a write
// made durable. Null (the default) watches nothing.
using TFolderSyncHook = void (*)(const QString& folder);
void SetFolderSyncHook(TFolderSyncHook hook);

// Removes the entries of folder whose names `ours` accepts, each only when it is a regular file of this
// user (a link is never followed, nor removed) that has not changed for minAgeSeconds. Nothing is reported:
// what cannot go stays. Returns how many went.
int RemoveStaleFiles(const QString& folder, const std::function<bool(const QByteArray& name)>& ours,
                     int minAgeSeconds = 0);

} // namespace dialmera
