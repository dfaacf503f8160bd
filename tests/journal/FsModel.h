#pragma once

// What a folder tree may hold after a power cut in the middle of an operation. The record of the
// operation (written by fsrec.c) lists the tree as it was and every call that changed it; from it this
// builds the tree as a power cut at any point of the record would leave it on disk, under four models
// of what reaches the disk before a sync makes it durable.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

namespace crashcheck {

// kill: the process dies, the system stays up: everything done survives.
// strict: only what was synced: file contents as of their last fsync, names as of their folder's.
// metadata first: every change of a name survives, file contents only as of their last fsync.
// data first: every write survives, names only as of their folder's last fsync.
enum class TModel { Kill, Strict, MetadataFirst, DataFirst };
inline constexpr TModel AllModels[] = {TModel::Kill, TModel::Strict, TModel::MetadataFirst, TModel::DataFirst};
const char* ModelName(TModel model);

// One entry of a tree, by its path relative to the tree's root.
struct TNode {
    enum TKind { File, Folder, Link } Kind = File;
    QByteArray Bytes; // a file's contents, or a link's target
    bool operator==(const TNode&) const = default;
};
using TTree = QMap<QString, TNode>;

// Builds the tree in `root` (which exists and is empty).
void Materialise(const TTree& tree, const QString& root);
// The tree under `root` as it is now.
TTree ReadTree(const QString& root);
// One line per path where the two differ.
QStringList Differences(const TTree& expected, const TTree& actual);
// A key that is equal exactly for equal trees.
QByteArray Key(const TTree& tree);
// The snapshot lines with which a record begins: every folder, file (with its inode number and bytes) and
// link under `root`, as they are now.
QByteArray SnapshotLines(const QString& root);

class TRecord {
public:
    // Parses the snapshot lines and the calls of a record under `root`. Throws std::runtime_error on a
    // record that cannot be modelled (a renamed folder, a file of unknown origin).
    TRecord(const QByteArray& log, const QString& root);

    // The number of recorded calls that change something; a power cut can come before each of them and
    // after the last, so points run from 0 to Points().
    int Points() const { return static_cast<int>(Events.size()); }
    // The tree on disk after a power cut that comes after the first `point` calls.
    TTree At(TModel model, int point) const;
    // Each recorded call, for messages: "3: RENAME data/Option.opt.Ab12Cd -> data/Option.opt".
    QString Describe(int index) const;

private:
    struct TEvent {
        enum TKind { Create, Write, Truncate, Sync, FolderSync, SyncAll, Unlink, Link, Mkdir, Rmdir, Symlink } Kind;
        explicit TEvent(TKind kind) : Kind(kind) {}
        int Inode = -1;
        QString Path; // relative to the root
        qint64 Offset = 0;
        QByteArray Bytes;
        QString Text; // for messages
        bool Content() const { return Kind == Write || Kind == Truncate; }
        bool Name() const {
            return Kind == Create || Kind == Unlink || Kind == Link || Kind == Mkdir || Kind == Rmdir ||
                   Kind == Symlink;
        }
    };
    QString Relative(const QByteArray& path) const;
    // Which later sync makes each event durable.
    void Cover();

    // A name in a tree: a folder, a link, or a file with the number of its contents.
    struct TName {
        TNode::TKind Kind = TNode::File;
        int Inode = -1;
        QByteArray Target;
    };

    QString Root;
    QMap<QString, TName> InitialNames;
    std::vector<QByteArray> InitialContents; // by inode; inodes made during the record start empty
    std::vector<TEvent> Events;
    std::vector<int> CoveredAt; // for each event, the index of the first later sync that makes it durable
};

} // namespace crashcheck
