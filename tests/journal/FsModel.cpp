/*
 * Turns the text record of an operation into a list of events and replays them to get the tree
 * that a cut at a chosen point may leave. SnapshotLines writes the starting tree in the same line
 * format that the TRecord constructor parses. The constructor then turns the calls after BEGIN
 * into events, and at END lets Cover work out which sync makes each one durable. At needs that
 * result to choose the events to replay. The resulting TTree can be built on disk, read back,
 * compared or reduced to a key by the free functions, which share Walk and report failures by
 * throwing through Unmodelled.
 */
#include "FsModel.h"

#include <QDir>
#include <QFile>
#include <climits>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace crashcheck {

const char* ModelName(TModel model) {
    switch (model) {
    case TModel::Kill:
        return "kill";
    case TModel::Strict:
        return "strict";
    case TModel::MetadataFirst:
        return "metadata first";
    case TModel::DataFirst:
        return "data first";
    }
    // Reached only by a value outside the enum, since each model returns above.
    return "?";
}

namespace {

// A top-level name gives an empty string, the same spelling that TRecord::Relative gives the root.
// Cover relies on this to match such a name with a sync of the root folder. "a/b/c" gives "a/b",
// "a" gives "".
QString Parent(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// Does not return, so callers may use what they have just checked, such as an iterator, without
// another branch.
[[noreturn]] void Unmodelled(const QString& why) {
    throw std::runtime_error(why.toStdString());
}

// Calls fn for a folder before going into it, with paths relative to root, so a receiver meets a
// parent ahead of its contents.
void Walk(const QString& root, const QString& relative,
          const std::function<void(const QString&, const struct stat&)>& fn) {
    QDir dir(relative.isEmpty() ? root : root + QLatin1Char('/') + relative);
    // Hidden and System bring in dot files, dangling links and special files, which a plain
    // listing leaves out.
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        struct stat st;
        // lstat describes a link itself, so a link to a folder is reported as a link and not
        // walked into.
        if (::lstat(QFile::encodeName(root + QLatin1Char('/') + path).constData(), &st) != 0)
            Unmodelled(QStringLiteral("cannot look at %1").arg(path));
        fn(path, st);
        if (S_ISDIR(st.st_mode))
            Walk(root, path, fn);
    }
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        Unmodelled(QStringLiteral("cannot read %1").arg(path));
    return f.readAll();
}

QByteArray LinkTarget(const QString& path) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    if (n < 0)
        Unmodelled(QStringLiteral("cannot read the link %1").arg(path));
    // readlink writes no terminating zero; the length has to come from n.
    return QByteArray(target, n);
}

} // namespace

// Needs an empty root because mkdir and symlink fail on a name that exists, and such a failure
// throws.
void Materialise(const TTree& tree, const QString& root) {
    // A folder sorts before everything in it.
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        const QByteArray native = QFile::encodeName(path);
        bool ok = true;
        switch (it->Kind) {
        case TNode::Folder:
            ok = ::mkdir(native.constData(), 0755) == 0;
            break;
        case TNode::Link:
            ok = ::symlink(it->Bytes.constData(), native.constData()) == 0;
            break;
        case TNode::File: {
            QFile f(path);
            // An empty file passes too: writing 0 bytes returns 0, which equals its size.
            ok = f.open(QIODevice::WriteOnly) && f.write(it->Bytes) == it->Bytes.size();
            break;
        }
        }
        if (!ok)
            Unmodelled(QStringLiteral("cannot make %1").arg(path));
    }
}

TTree ReadTree(const QString& root) {
    TTree tree;
    Walk(root, {}, [&](const QString& path, const struct stat& st) {
        const QString full = root + QLatin1Char('/') + path;
        if (S_ISDIR(st.st_mode))
            tree[path] = {TNode::Folder, {}};
        else if (S_ISLNK(st.st_mode))
            tree[path] = {TNode::Link, LinkTarget(full)};
        else
            tree[path] = {TNode::File, ReadAll(full)};
    });
    return tree;
}

// An empty result means that the trees are equal.
QStringList Differences(const TTree& expected, const TTree& actual) {
    QStringList out;
    const auto describe = [](const TNode& n) {
        switch (n.Kind) {
        case TNode::Folder:
            return QStringLiteral("a folder");
        case TNode::Link:
            return QStringLiteral("a link to %1").arg(QString::fromUtf8(n.Bytes));
        case TNode::File:
            break;
        }
        // A file is described by its size alone, so two files of equal length read the same on
        // both sides of a message.
        return QStringLiteral("%1 bytes").arg(n.Bytes.size());
    };
    // A path in both trees comes twice here, hence the removal of duplicates before sorting.
    QStringList paths = expected.keys() + actual.keys();
    paths.removeDuplicates();
    paths.sort();
    for (const QString& path : paths) {
        const auto e = expected.find(path);
        const auto a = actual.find(path);
        // Each path comes from at least one of the trees, so e is valid when a is not found.
        if (a == actual.end())
            out << QStringLiteral("%1 missing (should be %2)").arg(path, describe(*e));
        else if (e == expected.end())
            out << QStringLiteral("%1 there (%2), should not be").arg(path, describe(*a));
        else if (!(*e == *a))
            out << QStringLiteral("%1 is %2 (should be %3, other bytes)").arg(path, describe(*a), describe(*e));
    }
    return out;
}

// The path ends at a zero byte, which no path can contain, and the kind is a single digit. A file
// "a" holding "xy" gives a, zero, "02", zero, "xy".
QByteArray Key(const TTree& tree) {
    QByteArray key;
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        key += it.key().toUtf8();
        key += '\0';
        key += char('0' + it->Kind);
        // The size marks where the bytes end, so contents with zero bytes in them cannot run into
        // the next entry.
        key += QByteArray::number(it->Bytes.size());
        key += '\0';
        key += it->Bytes;
    }
    return key;
}

QByteArray SnapshotLines(const QString& root) {
    QByteArray out;
    // TRecord resolves its root in the same way; Relative compares prefixes as text, so both sides
    // must use the canonical spelling.
    const QString canonical = QDir(root).canonicalPath();
    Walk(canonical, {}, [&](const QString& path, const struct stat& st) {
        const QByteArray full = QFile::encodeName(canonical + QLatin1Char('/') + path);
        if (S_ISDIR(st.st_mode))
            out += "SNAPDIR\t" + full + '\n';
        else if (S_ISLNK(st.st_mode))
            out += "SNAPLINK\t" + LinkTarget(QFile::decodeName(full)) + '\t' + full + '\n';
        else if (S_ISREG(st.st_mode))
            out += "SNAPFILE\t" + QByteArray::number(qulonglong(st.st_ino)) + '\t' + full + '\t' +
                   ReadAll(QFile::decodeName(full)).toHex() + '\n';
        else
            Unmodelled(QStringLiteral("%1 is neither a file, a folder nor a link").arg(path));
    });
    return out;
}

// ---- The record

QString TRecord::Relative(const QByteArray& path) const {
    const QString p = QFile::decodeName(path);
    if (p == Root)
        return {};
    // The slash belongs to the prefix: with the root "/t/a", "/t/ab/x" is refused, while
    // "/t/a/data/x" gives "data/x".
    if (!p.startsWith(Root + QLatin1Char('/')))
        Unmodelled(QStringLiteral("%1 lies outside %2").arg(p, Root));
    return p.mid(Root.size() + 1);
}

// The only normal way out is the END line; a log that runs out before it throws.
TRecord::TRecord(const QByteArray& log, const QString& root) : Root(QDir(root).canonicalPath()) {
    QMap<qulonglong, int> inodeOf; // the system's inode number -> the contents it holds now
    QMap<QString, bool> folders;   // folders as they are now, to refuse renaming one
    folders[QString()] = true;
    const auto inode = [&](const QByteArray& number) {
        const auto it = inodeOf.find(number.toULongLong());
        if (it == inodeOf.end())
            Unmodelled(QStringLiteral("a file of unknown origin (inode %1)").arg(QString::fromLatin1(number)));
        return *it;
    };
    // Gives each new file a fresh index into InitialContents. The system may reuse an inode number
    // after a deletion; the map then points to the new contents, while earlier events keep the old
    // index.
    const auto newInode = [&](const QByteArray& number, const QByteArray& contents) {
        InitialContents.push_back(contents);
        const int id = static_cast<int>(InitialContents.size()) - 1;
        inodeOf[number.toULongLong()] = id;
        return id;
    };
    const auto add = [&](TEvent e, const QString& text) {
        e.Text = text;
        Events.push_back(std::move(e));
    };

    bool begun = false;
    for (const QByteArray& line : log.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split('\t');
        const QByteArray& kind = f[0];
        // n counts the kind itself as a field.
        const auto need = [&](int n) {
            if (f.size() != n)
                Unmodelled(QStringLiteral("a line of the record is cut: %1").arg(QString::fromUtf8(line)));
        };
        if (kind == "SNAPDIR") {
            need(2);
            InitialNames[Relative(f[1])] = {TNode::Folder, -1, {}};
            folders[Relative(f[1])] = true;
        } else if (kind == "SNAPLINK") {
            need(3);
            InitialNames[Relative(f[2])] = {TNode::Link, -1, f[1]};
        } else if (kind == "SNAPFILE") {
            need(4);
            InitialNames[Relative(f[2])] = {TNode::File, newInode(f[1], QByteArray::fromHex(f[3])), {}};
        } else if (kind == "BEGIN") {
            begun = true;
        } else if (kind == "END") {
            // Cover looks ahead through the events, so it can run only when the list is complete.
            Cover();
            return;
        } else if (!begun) {
            Unmodelled(QStringLiteral("a call before the record began"));
        } else if (kind == "OPEN") {
            need(6);
            const QString path = Relative(f[5]);
            // A created file starts empty, so its truncation flag needs no event. An open that
            // neither creates nor truncates changes nothing and adds no point.
            if (f[3] == "1") {
                TEvent e{TEvent::Create};
                e.Inode = newInode(f[2], {});
                e.Path = path;
                add(e, QStringLiteral("create %1").arg(path));
            } else if (f[4] == "1") {
                // Offset keeps its default of 0, which empties the file.
                TEvent e{TEvent::Truncate};
                e.Inode = inode(f[2]);
                add(e, QStringLiteral("open %1 truncated").arg(path));
            }
        } else if (kind == "DIROPEN") {
            // Only for its sync.
        } else if (kind == "WRITE") {
            need(4);
            TEvent e{TEvent::Write};
            e.Inode = inode(f[1]);
            e.Offset = f[2].toLongLong();
            e.Bytes = QByteArray::fromHex(f[3]);
            add(e, QStringLiteral("write %1 bytes at %2 of file #%3").arg(e.Bytes.size()).arg(e.Offset).arg(e.Inode));
        } else if (kind == "TRUNC") {
            need(3);
            TEvent e{TEvent::Truncate};
            e.Inode = inode(f[1]);
            e.Offset = f[2].toLongLong();
            add(e, QStringLiteral("truncate file #%1 to %2").arg(e.Inode).arg(e.Offset));
        } else if (kind == "SYNC") {
            need(2);
            TEvent e{TEvent::Sync};
            e.Inode = inode(f[1]);
            add(e, QStringLiteral("fsync file #%1").arg(e.Inode));
        } else if (kind == "DIRSYNC") {
            need(2);
            TEvent e{TEvent::FolderSync};
            e.Path = Relative(f[1]);
            add(e, QStringLiteral("fsync folder %1").arg(e.Path.isEmpty() ? QStringLiteral(".") : e.Path));
        } else if (kind == "SYNCALL") {
            add(TEvent{TEvent::SyncAll}, QStringLiteral("sync"));
        } else if (kind == "RENAME") {
            need(4);
            const QString from = Relative(f[2]);
            const QString to = Relative(f[3]);
            // Names are stored by whole path, so moving a folder would mean renaming every path
            // below it; the model has no event for that.
            if (folders.contains(from))
                Unmodelled(QStringLiteral("renaming the folder %1").arg(from));
            // Two changes of names, each made durable by its own folder's sync.
            TEvent unlink{TEvent::Unlink};
            unlink.Path = from;
            TEvent link{TEvent::Link};
            link.Path = to;
            // If the new name already exists, At overwrites its entry, so replacing a file needs
            // no separate removal.
            link.Inode = inode(f[1]);
            add(unlink, QStringLiteral("rename %1 -> %2 (old name goes)").arg(from, to));
            add(link, QStringLiteral("rename %1 -> %2 (new name comes)").arg(from, to));
        } else if (kind == "UNLINK") {
            need(2);
            TEvent e{TEvent::Unlink};
            e.Path = Relative(f[1]);
            add(e, QStringLiteral("unlink %1").arg(e.Path));
        } else if (kind == "RMDIR") {
            need(2);
            TEvent e{TEvent::Rmdir};
            e.Path = Relative(f[1]);
            // Frees the path, so that a file made there later can be renamed.
            folders.remove(e.Path);
            add(e, QStringLiteral("rmdir %1").arg(e.Path));
        } else if (kind == "MKDIR") {
            need(2);
            TEvent e{TEvent::Mkdir};
            e.Path = Relative(f[1]);
            folders[e.Path] = true;
            add(e, QStringLiteral("mkdir %1").arg(e.Path));
        } else if (kind == "SYMLINK") {
            need(3);
            TEvent e{TEvent::Symlink};
            e.Bytes = f[1];
            e.Path = Relative(f[2]);
            add(e, QStringLiteral("symlink %1 -> %2").arg(e.Path, QString::fromUtf8(e.Bytes)));
        } else {
            Unmodelled(QStringLiteral("an unknown line in the record: %1").arg(QString::fromUtf8(line)));
        }
    }
    if (!begun)
        Unmodelled(QStringLiteral("the record never began"));
    Unmodelled(QStringLiteral("the record has no end: the operation did not finish"));
}

void TRecord::Cover() {
    // INT_MAX is above every point, so an event without a later sync does not count as durable.
    CoveredAt.assign(Events.size(), INT_MAX);
    for (std::size_t i = 0; i < Events.size(); ++i) {
        const TEvent& e = Events[i];
        // Starts after i because a sync covers only what came before it, and stops at the first
        // hit. For create data/a, write, fsync of the file, fsync of data (0 to 3), the write is
        // covered at 2 and the create at 3.
        for (std::size_t j = i + 1; j < Events.size(); ++j) {
            const TEvent& s = Events[j];
            // Creating a file is a change of name, not of content, so its own fsync does not cover
            // it; the folder's does.
            const bool hit = s.Kind == TEvent::SyncAll ||
                             (e.Content() && s.Kind == TEvent::Sync && s.Inode == e.Inode) ||
                             (e.Name() && s.Kind == TEvent::FolderSync && s.Path == Parent(e.Path));
            if (hit) {
                CoveredAt[i] = static_cast<int>(j);
                break;
            }
        }
    }
}

// Replays onto copies of the starting state, so calls are independent of each other. The point
// must lie between 0 and Points().
TTree TRecord::At(TModel model, int point) const {
    const bool allNames = model == TModel::Kill || model == TModel::MetadataFirst;
    const bool allData = model == TModel::Kill || model == TModel::DataFirst;
    QMap<QString, TName> names = InitialNames;
    std::vector<QByteArray> contents = InitialContents;
    for (int i = 0; i < point; ++i) {
        const TEvent& e = Events[i];
        // The sync at index j has run only once point is at least j + 1. In Cover's example, at
        // point 3 the write is durable and the create is not, so Strict shows no file;
        // MetadataFirst at point 2 shows an empty one.
        const bool durable = CoveredAt[i] < point;
        if (e.Content() && (allData || durable)) {
            QByteArray& bytes = contents[e.Inode];
            if (e.Kind == TEvent::Truncate) {
                bytes.resize(e.Offset, '\0');
            } else {
                // A write past the end leaves a gap of zeros: 2 bytes at offset 5 of a 3-byte file
                // make it 7 bytes long, with bytes 3 and 4 zero.
                if (bytes.size() < e.Offset + e.Bytes.size())
                    bytes.resize(e.Offset + e.Bytes.size(), '\0');
                // The buffer is long enough by now, so this overwrites in place and does not
                // change the size.
                bytes.replace(e.Offset, e.Bytes.size(), e.Bytes);
            }
        } else if (e.Name() && (allNames || durable)) {
            switch (e.Kind) {
            case TEvent::Create:
            case TEvent::Link:
                // The name refers to contents by index, so a renamed file shows writes made under
                // its old name.
                names[e.Path] = {TNode::File, e.Inode, {}};
                break;
            case TEvent::Mkdir:
                names[e.Path] = {TNode::Folder, -1, {}};
                break;
            case TEvent::Symlink:
                names[e.Path] = {TNode::Link, -1, e.Bytes};
                break;
            default: // Unlink, Rmdir
                // Only the name goes; the contents stay in their slot for another name that refers
                // to them.
                names.remove(e.Path);
                break;
            }
        }
    }
    // Only what hangs from the root: a name in a folder whose own name did not survive is lost.
    TTree tree;
    // Sorted order puts a parent before its children, so a dropped folder drops everything below
    // it, level by level.
    for (auto it = names.begin(); it != names.end(); ++it) {
        const QString parent = Parent(it.key());
        if (!parent.isEmpty() && !tree.contains(parent))
            continue;
        // The path may since have become a file or a link. Checking contains first also keeps
        // operator[] from inserting an empty entry.
        if (!parent.isEmpty() && tree[parent].Kind != TNode::Folder)
            continue;
        tree[it.key()] = {it->Kind, it->Kind == TNode::File ? contents[it->Inode] : it->Target};
    }
    return tree;
}

QString TRecord::Describe(int index) const {
    // Indexes count from 0 and the text from 1: Describe(2) begins with "3:" and names the last
    // event that At considers for point 3.
    return QStringLiteral("%1: %2").arg(index + 1).arg(Events[index].Text);
}

} // namespace crashcheck
