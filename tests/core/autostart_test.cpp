// Start at login: the per-user autostart entry, its bytes, and a folder it cannot be written into.

#include "common/Errors.h"
#include "platform/linux/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dialmera;

namespace {

// Each test gets a temporary folder of its own as XDG_CONFIG_HOME, so the entry it writes does not
// land in the real configuration of whoever runs the tests. The variable belongs to the whole
// process, so TearDown puts the earlier value back.
class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.path()));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", Saved); }

    // Empty when the entry is missing or cannot be opened, so a comparison with the expected bytes
    // then fails instead of stopping the test.
    QByteArray Entry() const {
        QFile f(Dir.filePath(QStringLiteral("autostart/Dialmera.desktop")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
    QByteArray Saved;
};

} // namespace

TEST_F(AutostartTest, OnAndOffWriteTheEntryWithTheQuotedPathAndOffKeepsItDisabled) {
    // The space needs the quotes around Exec, and the Cyrillic letters must reach the file as
    // UTF-8.
    const QString exe = QStringLiteral("/home/user/Мои программы/dialmera");
    XdgAutostart autostart;
    autostart.Set(true, exe);
    EXPECT_EQ(Entry(), QByteArray("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Dialmera\n"
                                  "Exec=\"/home/user/Мои программы/dialmera\"\n"
                                  "Hidden=false\n"
                                  "X-GNOME-Autostart-enabled=true\n"));
    // Turning off must keep the file and its Exec line; the last two keys alone change value.
    autostart.Set(false, exe);
    EXPECT_EQ(Entry(), QByteArray("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Dialmera\n"
                                  "Exec=\"/home/user/Мои программы/dialmera\"\n"
                                  "Hidden=true\n"
                                  "X-GNOME-Autostart-enabled=false\n"));
    // Nothing else is left in the folder: the entry was replaced, not written beside.
    EXPECT_EQ(QDir(Dir.filePath(QStringLiteral("autostart"))).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("Dialmera.desktop")}));
}

TEST_F(AutostartTest, ThePathIsEscapedAsTheDesktopEntryFormatRequires) {
    // Two layers of escaping add up here. Quoting an argument turns $ into \$, and the string
    // value then doubles the backslash, giving \\$. One backslash becomes two and then four. A
    // percent sign starts a field code, so it is doubled: 100% becomes 100%%.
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
}

TEST_F(AutostartTest, AConfigFolderThatCannotBeWrittenGivesAClearMessage) {
    // A folder that not even the superuser can create anything in.
    qputenv("XDG_CONFIG_HOME", "/proc/self/fdinfo");
    XdgAutostart autostart;
    try {
        autostart.Set(true, QStringLiteral("/opt/dialmera"));
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        // The message has to name the folder that could not be used, not just report a failure.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("/proc/self/fdinfo/autostart"))) << e.what();
    }
}
