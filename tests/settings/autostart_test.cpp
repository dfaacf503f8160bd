// Start at login: the per-user autostart entry, its bytes, and a folder it cannot be written into.

#include "core/common/Errors.h"
#include "platform/linux/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dialmera;

namespace {

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.path()));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", Saved); }

    // An executable file at this path under the test's folder; its full path.
    QString Program(const QString& relative) const {
        const QString path = Dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QByteArray Entry() const {
        QFile f(Dir.filePath(QStringLiteral("autostart/Dialmera.desktop")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
    QByteArray Saved;
};

} // namespace

TEST_F(AutostartTest, OnAndOffWriteTheEntryWithTheQuotedPathAndOffKeepsItDisabled) {
    const QString exe = Program(QStringLiteral("Мои программы/dialmera"));
    const QByteArray path = exe.toUtf8();
    XdgAutostart autostart;
    // The whole file, byte for byte; only the two switches differ between on and off.
    const auto expected = [&](const char* hidden, const char* enabled) {
        return QByteArray("[Desktop Entry]\nType=Application\nName=Dialmera\n") + "Exec=\"" + path + "\"\n" +
               "TryExec=" + path + "\n" + "Hidden=" + hidden + "\n" + "X-GNOME-Autostart-enabled=" + enabled + "\n";
    };
    autostart.Set(true, exe);
    EXPECT_EQ(Entry(), expected("false", "true"));
    autostart.Set(false, exe);
    EXPECT_EQ(Entry(), expected("true", "false"));
    // Nothing else is left in the folder: the entry was replaced, not written beside.
    EXPECT_EQ(QDir(Dir.filePath(QStringLiteral("autostart"))).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("Dialmera.desktop")}));
}

// Uninstalled while it runs: the program must not write back an entry that the uninstall removed, on or
// off, nor replace a good one with one naming a program that has gone.
TEST_F(AutostartTest, AnExecutableThatIsGoneOrNoProgramGetsNoEntry) {
    XdgAutostart autostart;
    const QString gone = Dir.filePath(QStringLiteral("lib/dialmera"));
    for (const bool on : {true, false}) {
        autostart.Set(on, gone);
        EXPECT_FALSE(QFileInfo::exists(XdgAutostart::EntryPath())) << "on " << on;
    }
    const QString folder = Dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    autostart.Set(true, folder);
    EXPECT_FALSE(QFileInfo::exists(XdgAutostart::EntryPath()));

    const QString installed = Program(QStringLiteral("bin/dialmera"));
    autostart.Set(true, installed);
    const QByteArray good = Entry();
    ASSERT_TRUE(good.contains("TryExec=" + installed.toUtf8() + "\n"));
    QFile::remove(installed);
    autostart.Set(false, installed);
    EXPECT_EQ(Entry(), good);
}

TEST_F(AutostartTest, ThePathIsEscapedAsTheDesktopEntryFormatRequires) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/dialmera", R"("/opt/dialmera")"},
        {"/a b/$HOME/`x`/dial\"mera", R"("/a b/\\$HOME/\\`x\\`/dial\\"mera")"},
        {"/a\\b/100%", R"("/a\\\\b/100%%")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgAutostart::ExecValue(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
    // TryExec is a plain string: only the string escapes.
    EXPECT_EQ(XdgAutostart::StringValue(QStringLiteral("/a b/\\x\"$%")), QStringLiteral("/a b/\\\\x\"$%"));
}

TEST_F(AutostartTest, AConfigFolderThatCannotBeWrittenGivesAClearMessage) {
    // A folder that not even the superuser can create anything in.
    const QString exe = Program(QStringLiteral("dialmera"));
    qputenv("XDG_CONFIG_HOME", "/proc/self/fdinfo");
    XdgAutostart autostart;
    try {
        autostart.Set(true, exe);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("/proc/self/fdinfo/autostart"))) << e.what();
    }
}
