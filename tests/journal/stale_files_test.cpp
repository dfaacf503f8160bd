// What a crash leaves half written (a new checkpoint, a deletion's scratch file, new settings, scheme and
// autostart files) goes at the next start; nothing else does: no file of the user's, no link, nothing
// through a link, no entry of another kind, no file of another user.

#include "Dialmera/Program.h"
#include "core/common/Paths.h"
#include "platform/linux/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace dialmera;

namespace {

enum class Kind { File, Folder, LinkToVictim, OtherUsersFile };

struct StaleCase {
    const char* name;  // as the test's parameter name
    const char* where; // "data", "autostart" (the autostart folder) or "target" (beside a linked journal)
    const char* file;
    Kind kind;
    int ageSeconds;
    bool goes;
};

class StaleFilesTest : public ::testing::TestWithParam<StaleCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SavedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("config"))));
        for (const char* folder : {"data", "config/autostart", "target"})
            ASSERT_TRUE(QDir().mkpath(Dir.filePath(QString::fromLatin1(folder))));
        SetExeFolder(Dir.filePath(QStringLiteral("data")));
        // The journal is a link to a file in another folder.
        Put(Dir.filePath(QStringLiteral("target/journal.bin")), 0);
        ASSERT_TRUE(QFile::link(Dir.filePath(QStringLiteral("target/journal.bin")),
                                Dir.filePath(QStringLiteral("data/Data.data"))));
    }
    void TearDown() override {
        SetExeFolder({});
        qputenv("XDG_CONFIG_HOME", SavedConfig);
    }

    static void Put(const QString& path, int ageSeconds) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half written");
        f.close();
        const time_t when = std::time(nullptr) - ageSeconds;
        const utimbuf times{when, when};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }

    QTemporaryDir Dir;
    QByteArray SavedConfig;
};

TEST_P(StaleFilesTest, GoesAtStartOnlyWhenItIsOurOwnHalfWrittenFile) {
    const StaleCase c = GetParam();
    const QString folder = QString::fromLatin1(c.where) == QStringLiteral("autostart")
                               ? QFileInfo(XdgAutostart::EntryPath()).absolutePath()
                               : Dir.filePath(QString::fromLatin1(c.where));
    const QString path = QDir(folder).filePath(QString::fromUtf8(c.file));
    const QString victim = Dir.filePath(QStringLiteral("victim"));
    switch (c.kind) {
    case Kind::File:
        Put(path, c.ageSeconds);
        break;
    case Kind::Folder:
        ASSERT_TRUE(QDir().mkdir(path));
        break;
    case Kind::LinkToVictim:
        Put(victim, c.ageSeconds);
        ASSERT_TRUE(QFile::link(victim, path));
        break;
    case Kind::OtherUsersFile:
        if (::geteuid() != 0)
            GTEST_SKIP() << "only the superuser can give a file to another user";
        Put(path, c.ageSeconds);
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        break;
    }
    RemoveStaleTemporaries();
    const QFileInfo after(path);
    EXPECT_EQ(!after.exists() && !after.isSymLink(), c.goes);
    if (c.kind == Kind::LinkToVictim) {
        EXPECT_TRUE(QFile::exists(victim)) << "a link is never followed";
    }
    // The files it lives beside are never touched.
    EXPECT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("data/Data.data"))).isSymLink());
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("target/journal.bin"))));
}

constexpr int Old = 300; // seconds: a crash's leftover
INSTANTIATE_TEST_SUITE_P(
    Cases, StaleFilesTest,
    ::testing::Values(
        StaleCase{"NewCheckpoint", "data", "Process.tmp", Kind::File, 0, true},
        StaleCase{"DeletionScratch", "data", "DataCopy.data", Kind::File, 0, true},
        StaleCase{"NewSettings", "data", "Option.opt.dialmera-Ab12Cd", Kind::File, 0, true},
        StaleCase{"NewScheme", "data", "Кирпич.color.dialmera-zz90QQ", Kind::File, 0, true},
        StaleCase{"NewOtherScheme", "data", "Море.color.dialmera-000000", Kind::File, 0, true},
        StaleCase{"ScratchBesideTheLinkedJournal", "target", "DataCopy.data", Kind::File, 0, true},
        StaleCase{"OldNewAutostartEntry", "autostart", "Dialmera.desktop.dialmera-x1y2z3", Kind::File, Old, true},
        // What may be another instance's write in progress: the autostart folder is every instance's.
        StaleCase{"RecentNewAutostartEntry", "autostart", "Dialmera.desktop.dialmera-x1y2z3", Kind::File, 0, false},
        // The user's own files, however alike.
        StaleCase{"SettingsBackup", "data", "Option.opt.backup", Kind::File, Old, false},
        StaleCase{"ShortSuffix", "data", "Option.opt.dialmera-Ab12C", Kind::File, Old, false},
        StaleCase{"LongSuffix", "data", "Option.opt.dialmera-Ab12Cd3", Kind::File, Old, false},
        StaleCase{"NotALetter", "data", "Option.opt.dialmera-Ab12C.", Kind::File, Old, false},
        StaleCase{"AnotherBase", "data", "MyOption.opt.dialmera-Ab12Cd", Kind::File, Old, false},
        StaleCase{"NoSchemeName", "data", ".color.dialmera-Ab12Cd", Kind::File, Old, false},
        StaleCase{"NotAScheme", "data", "Кирпич.colour.dialmera-Ab12Cd", Kind::File, Old, false},
        StaleCase{"CheckpointCopy", "data", "Process.tmp.1", Kind::File, Old, false},
        StaleCase{"TheCheckpoint", "data", "Process", Kind::File, Old, false},
        StaleCase{"TheSettings", "data", "Option.opt", Kind::File, Old, false},
        StaleCase{"ScratchInTheTargetsFolderOfAnotherName", "target", "Data.data.tmp", Kind::File, Old, false},
        StaleCase{"AnotherEntry", "autostart", "Other.desktop.dialmera-x1y2z3", Kind::File, Old, false},
        // Never through a link, never an entry of another kind, never another user's.
        StaleCase{"LinkAsNewCheckpoint", "data", "Process.tmp", Kind::LinkToVictim, Old, false},
        StaleCase{"LinkAsNewSettings", "data", "Option.opt.dialmera-Ab12Cd", Kind::LinkToVictim, Old, false},
        StaleCase{"FolderAsScratch", "data", "DataCopy.data", Kind::Folder, Old, false},
        StaleCase{"OtherUsersNewCheckpoint", "data", "Process.tmp", Kind::OtherUsersFile, Old, false},
        StaleCase{"OtherUsersNewEntry", "autostart", "Dialmera.desktop.dialmera-x1y2z3", Kind::OtherUsersFile, Old,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
