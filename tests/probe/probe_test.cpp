#include "core/common/Paths.h"
#include "platform/linux/RasConnectionProbe.h"
#include "platform/linux/RasLoader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dialmera;

namespace {

QString FakeLibrary(const char* name) {
    return QStringLiteral(FAKE_RAS_DIR "/libras_%1.so").arg(QString::fromLatin1(name));
}

// Whether the library at `path` is still mapped into the process.
bool IsLoaded(const QString& path) {
    void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

struct ProbeCase {
    const char* library; // under FAKE_RAS_DIR, or a file that does not exist
    int expected;
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.library;
}

} // namespace

class CountRasConnectionsTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(CountRasConnectionsTest, AnswersTheReportedCountOrZeroAndReleasesTheLibrary) {
    const QString path = FakeLibrary(GetParam().library);
    EXPECT_EQ(CountRasConnections(path), GetParam().expected);
    EXPECT_FALSE(IsLoaded(path));
}

INSTANTIATE_TEST_SUITE_P(Libraries, CountRasConnectionsTest,
                         ::testing::Values(
                             // 0: the count; the fake answers only a call with dwSize 412 and 1648 bytes.
                             ProbeCase{"ok_two", 2},
                             // 603: more than the four records hold, the full count.
                             ProbeCase{"too_many", 6},
                             // Any other code: 0, whatever count the library wrote.
                             ProbeCase{"invalid_size", 0}, ProbeCase{"other_error", 0}, ProbeCase{"code_one", 0},
                             // A library that cannot be loaded: 0, silently.
                             ProbeCase{"missing", 0}, ProbeCase{"unresolved", 0}));

TEST(CountRasConnectionsErrorTest, MissingEntryRaisesAfterReleasingTheLibrary) {
    const QString path = FakeLibrary("no_entry");
    ASSERT_TRUE(QFile::exists(path));
    try {
        CountRasConnections(path);
        FAIL() << "no ERasError";
    } catch (const ERasError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("RasEnumConnectionsA not found in rasapi32.dll"));
    }
    EXPECT_FALSE(IsLoaded(path));
    // It is one of the program's errors, reported as any other.
    EXPECT_THROW(CountRasConnections(path), EDialmeraError);
}

TEST(CountRasConnectionsErrorTest, FileThatIsNoLibraryAnswersZero) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("librasapi32.so")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared library\n");
    file.close();
    EXPECT_EQ(CountRasConnections(file.fileName()), 0);
}

// The probe without arguments asks the library beside the executable.
class ExeFolderProbeTest : public ::testing::Test {
protected:
    void TearDown() override { SetExeFolder(QString()); }
    QTemporaryDir Dir;
};

TEST_F(ExeFolderProbeTest, AsksTheLibraryBesideTheExecutable) {
    ASSERT_TRUE(Dir.isValid());
    SetExeFolder(Dir.path());
    EXPECT_EQ(CountRasConnections(), 0); // no library there yet

    ASSERT_TRUE(QFile::copy(FakeLibrary("too_many"), Dir.filePath(QString::fromLatin1(RasLibraryName))));
    EXPECT_EQ(CountRasConnections(), 6);
    EXPECT_FALSE(IsLoaded(Dir.filePath(QString::fromLatin1(RasLibraryName))));
}

TEST_F(ExeFolderProbeTest, ConnectionProbeOfTheProgramAsksAfreshAtEveryCall) {
    ASSERT_TRUE(Dir.isValid());
    SetExeFolder(Dir.path());
    RasConnectionProbe probe;
    EXPECT_EQ(probe.Count(), 0);
    ASSERT_TRUE(QFile::copy(FakeLibrary("ok_two"), Dir.filePath(QString::fromLatin1(RasLibraryName))));
    EXPECT_EQ(probe.Count(), 2);
    ASSERT_TRUE(QFile::remove(Dir.filePath(QString::fromLatin1(RasLibraryName))));
    ASSERT_TRUE(QFile::copy(FakeLibrary("no_entry"), Dir.filePath(QString::fromLatin1(RasLibraryName))));
    EXPECT_THROW(probe.Count(), ERasError);
}

TEST_F(ExeFolderProbeTest, NameWithoutFolderIsNotSearchedForOnTheSystem) {
    // A bare name must mean the current folder, never the system's library path (libc is there).
    EXPECT_EQ(CountRasConnections(QStringLiteral("libc.so.6")), 0);
}

TEST_F(ExeFolderProbeTest, APipeInTheLibrarysPlaceCountsAsNoLibraryAndIsNeverWaitedOn) {
    ASSERT_TRUE(Dir.isValid());
    SetExeFolder(Dir.path());
    const QByteArray pipe = QFile::encodeName(Dir.filePath(QString::fromLatin1(RasLibraryName)));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    alarm(10); // a probe that waited on the pipe ends the test here
    RasConnectionProbe probe;
    EXPECT_EQ(probe.Count(), 0);
    alarm(0);
}
