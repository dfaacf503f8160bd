/*
 * Tests how TOption keeps the 112-byte Option.opt beside the program. The fixture points the
 * global executable folder at a temporary one, so TOption::FilePath() leads there, and the tests
 * plant bytes in the file, call Load, change fields or call Save, and compare the file with the
 * bytes expected. Most of them patch a copy of the first-start record at fixed offsets. Cases that
 * depend on file permissions run their check through AsPlainUser, since the superuser is not held
 * back by mode bits. A refused file must come back as EInOutError and stay on disk as it was.
 */
#include "core/ReadOption/Option.h"
#include "core/common/Errors.h"
#include "core/common/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dialmera;

namespace {

// The settings file of a first start, byte for byte.
const unsigned char DefaultFile[112] = {
    0x06, 0xCA, 0xE8, 0xF0, 0xEF, 0xE8, 0xF7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x3C, 0x00, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0xD5, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x40, 0xAB, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xEA, 0x3F, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x30, 0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30,
    0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x40,
};

// The size is passed explicitly because the table contains zero bytes; a constructor that looked
// for a terminator would stop at the first of them.
QByteArray DefaultBytes() {
    return QByteArray(reinterpret_cast<const char*>(DefaultFile), sizeof DefaultFile);
}

// Base of the tests that need a file. TrafficBitTest and DamagedValueTest derive from it and add a
// parameter.
class OptionFileTest : public ::testing::Test {
protected:
    // SetExeFolder changes state shared by the whole process, so it has to run before the first
    // TOption::FilePath() or Load of a test.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetExeFolder(Dir.path());
    }
    // Runs before Dir is destroyed and its folder removed, so no later test inherits a path to a
    // folder that has gone.
    void TearDown() override { SetExeFolder({}); }

    // Reads the file directly and not through TOption. A file that is missing or cannot be opened
    // gives the same empty array as an empty file.
    QByteArray FileBytes() const {
        QFile f(TOption::FilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Truncate matters when a shorter file replaces a longer one. The QFile closes at the end of
    // the function, which flushes the bytes before the caller goes on to Load.
    void WriteFile(const QByteArray& bytes) const {
        QFile f(TOption::FilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QTemporaryDir Dir;
};

} // namespace

// With no Option.opt present, Load itself creates it. The last check encodes the object again, so
// memory and disk must agree on the whole record. DayStart is a fraction of a day, 1/3 being
// 08:00, and may be compared exactly because the eight bytes of the double are stored unchanged.
TEST_F(OptionFileTest, FirstStartWritesTheDefaultRecordExactly) {
    TOption option;
    option.Load();
    EXPECT_EQ(FileBytes(), DefaultBytes());
    EXPECT_EQ(option.SaveInterval, 60);
    EXPECT_EQ(option.DayStart, 1.0 / 3.0);
    EXPECT_EQ(option.Encode(), DefaultBytes());
}

// A Load that finds no file writes what the object holds now, not the defaults. The three fields
// are changed first so that the two outcomes differ: the interval on disk must be 7, where a first
// start would give 60.
TEST_F(OptionFileTest, DeletedFileIsWrittenBackFromTheValuesInMemory) {
    TOption option;
    option.Load();
    option.SaveInterval = 7;
    option.DayPrice = 12.5;
    option.ConfirmActions = 0;
    // Removed after the changes, so the next Load takes the path for a missing file and does not
    // read the old values back.
    ASSERT_TRUE(QFile::remove(TOption::FilePath()));

    option.Load();
    const TOptionRec onDisk = TOptionRec::Decode(FileBytes());
    EXPECT_EQ(FileBytes().size(), 112);
    EXPECT_EQ(onDisk.SaveInterval, 7);
    EXPECT_EQ(onDisk.DayPrice, 12.5);
    EXPECT_EQ(onDisk.ConfirmActions, 0);
    EXPECT_EQ(option.SaveInterval, 7);
}

// The sizes are an empty file, a single byte and one byte short of the full 112. An existing empty
// file therefore counts as damaged, not as missing.
TEST_F(OptionFileTest, ShortFileFailsEveryLoadAndIsNotRepaired) {
    for (int size : {0, 1, 111}) {
        WriteFile(DefaultBytes().left(size));
        TOption option;
        // The second attempt would succeed if the first had quietly written a good file in place
        // of the short one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                option.Load();
                ADD_FAILURE() << "a file of " << size << " bytes was accepted";
            } catch (const EInOutError& e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("Option.opt"))) << e.what();
            }
        }
        EXPECT_EQ(FileBytes().size(), size);
    }
}

// Extra bytes after the record are no error. Load leaves the file alone, tail included, while Save
// writes exactly 112 bytes and so drops the tail.
TEST_F(OptionFileTest, LongerFileIsReadAndKeepsItsTailUntilTheNextSave) {
    QByteArray bytes = DefaultBytes();
    // Byte 28 holds SaveInterval, so the 5 expected below shows that the record was read from the
    // front of the longer file.
    bytes[28] = 5;
    bytes.append("tail bytes");
    WriteFile(bytes);

    TOption option;
    option.Load();
    EXPECT_EQ(option.SaveInterval, 5);
    EXPECT_EQ(FileBytes(), bytes);

    option.Save();
    EXPECT_EQ(FileBytes(), bytes.left(112));
}

// Plants odd values in places that Load must tolerate and Encode must give back. The flag stays 2
// and is not normalised to 1.
TEST_F(OptionFileTest, ForeignBytesAreCarriedThroughAndBooleansAreAnyNonzeroByte) {
    QByteArray bytes = DefaultBytes();
    bytes[25] = 2;                      // ShowWindowAtStart
    bytes[30] = 0x7F;                   // reserved
    bytes[90 - 8] = 0x11;               // reserved after SaturdayOn
    bytes[10] = 'Z';                    // name byte past the length
    bytes[0] = static_cast<char>(0xFF); // a name length past the field
    WriteFile(bytes);

    // The length byte says 255 but the name field has 20 characters, so Decode limits the length
    // to 20.
    EXPECT_EQ(TOptionRec::Decode(bytes).SchemeNameLength, 20);
    TOption option;
    option.Load();
    EXPECT_TRUE(TOptionRec::On(option.ShowWindowAtStart));

    // No scheme has the twenty-character name, so the default scheme written beside the program becomes
    // current in memory: its name's length and characters replace the old ones, and nothing else changes.
    QByteArray expected = bytes;
    // The first six name bytes are still those of the default record, so the length is the one
    // byte to correct. The 'Z' at byte 10 lies past the sixth character and must survive.
    expected[0] = 6;
    EXPECT_EQ(option.Encode(), expected);
}

// One row of the truth table: the byte read, what it means, the choice made, and the byte that
// must result.
struct TrafficBitCase {
    const char* name;
    std::uint8_t byte29;  // in the file read
    bool readsOn;         // the option as read
    bool saved;           // the option as saved
    std::uint8_t written; // byte 29 in the file saved
};

// TEST_P needs both a fixture and a parameter source; joining them here reuses the temporary
// folder and the file helpers.
class TrafficBitTest : public OptionFileTest, public ::testing::WithParamInterface<TrafficBitCase> {};

// The traffic option lives in the lowest bit of a byte an older program carries through: its files read as
// off, a file saved with the option off is the one it would write, and nothing else of the file changes.
TEST_P(TrafficBitTest, TheTrafficOptionIsOneBitOfByte29AndEveryOtherByteIsWrittenAsRead) {
    // The path is file, Load, setter, Save, file. Neighbouring bytes 20 and 31 are made nonzero so
    // that a write which cleared them would show in the final comparison.
    const TrafficBitCase c = GetParam();
    QByteArray bytes = DefaultBytes();
    bytes[20] = 'q';  // a name byte past the length
    bytes[31] = 0x40; // reserved, beside it
    bytes[29] = static_cast<char>(c.byte29);
    WriteFile(bytes);
    TOption option;
    option.Load();
    EXPECT_EQ(option.ShowTraffic(), c.readsOn);
    option.SetShowTraffic(c.saved);
    EXPECT_EQ(option.ShowTraffic(), c.saved);
    option.Save();
    QByteArray expected = bytes;
    expected[29] = static_cast<char>(c.written);
    EXPECT_EQ(FileBytes(), expected);
}

// Only bit 0 decides. 0xFE has it clear and reads as off although the byte is nonzero; switching
// on gives 0xFF. 0x83 has it set, and switching off gives 0x82 with the upper bits kept. The case
// names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrafficBitTest,
    ::testing::Values(TrafficBitCase{"OlderFileStaysAsItWasWhenSavedOff", 0x00, false, false, 0x00},
                      TrafficBitCase{"OlderFileSavedOn", 0x00, false, true, 0x01},
                      TrafficBitCase{"OnSavedOff", 0x01, true, false, 0x00},
                      TrafficBitCase{"OnSavedOn", 0x01, true, true, 0x01},
                      TrafficBitCase{"ForeignBitsReadOffAndStayWhenSavedOff", 0xFE, false, false, 0xFE},
                      TrafficBitCase{"ForeignBitsStayWhenSavedOn", 0xFE, false, true, 0xFF},
                      TrafficBitCase{"ForeignBitsStayWhenSwitchedOff", 0x83, true, false, 0x82}),
    [](const auto& info) { return std::string(info.param.name); });

// Works on the record alone, without a file.
TEST(TrafficOption, ADefaultRecordIsOffAndAnOlderReaderCarriesTheOptionThrough) {
    TOptionRec defaults;
    EXPECT_FALSE(defaults.ShowTraffic());
    EXPECT_EQ(defaults.Encode(), DefaultBytes()) << "the option leaves the record of a first start as it was";
    TOptionRec on;
    on.SetShowTraffic(true);
    const QByteArray bytes = on.Encode();
    EXPECT_EQ(bytes.size(), TOptionRec::Size);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[29]), 0x01);
    // Bytes 0 to 28 here and 30 to 111 on the following check leave byte 29 as the one place where
    // the option may show.
    EXPECT_EQ(bytes.left(29), DefaultBytes().left(29));
    EXPECT_EQ(bytes.mid(30), DefaultBytes().mid(30));
    // An older program reads and writes the record with this same Decode and Encode, which the option left
    // as they were: the bit comes back.
    EXPECT_EQ(TOptionRec::Decode(bytes).Encode(), bytes);
    EXPECT_TRUE(TOptionRec::Decode(bytes).ShowTraffic());
}

// Load cannot create the settings file in a folder that does not exist, and it does not make the
// folder either; the message must name the file.
TEST_F(OptionFileTest, MissingFolderGivesAClearError) {
    SetExeFolder(Dir.filePath(QStringLiteral("gone")));
    TOption option;
    try {
        option.Load();
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Option.opt")));
    }
}

// Runs check as a user whom a file's mode bits bind: this user, or "nobody" when this is the superuser,
// whom no mode keeps from writing. Returns what check found wrong.
std::string AsPlainUser(const QString& folder, const std::function<std::string()>& check) {
    // Without superuser rights the check runs in this process. Otherwise a child gives up its
    // rights, which cannot be regained, so the test process itself has to keep them.
    if (::geteuid() != 0)
        return check();
    // "nobody" must reach the folder and read its files.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The child has its own copy of memory after the fork, so its answer has to travel back
    // through a pipe.
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The answer sent if any step of the change of user fails. Groups are dropped before the
        // user, because after setuid the process may no longer change them.
        std::string result = "cannot become nobody";
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)
            result = check();
        (void)!::write(fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its writing end by now; otherwise read would not see the end of the
    // data. Reading comes before waitpid so that an answer larger than the pipe's buffer cannot
    // leave both processes waiting for each other.
    std::string result;
    char chunk[256];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        result.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return result;
}

// A read-only file must not stop the program from starting: Load takes its values, and the failure
// appears when something is to be saved.
TEST_F(OptionFileTest, AReadOnlyFileIsReadAndOnlyASaveSaysItCannotBeWritten) {
    // Copied from read-only media: 100 an hour and a checkpoint every second.
    TOptionRec rec;
    rec.DayPrice = rec.EveningPrice = rec.NightPrice = rec.SaturdayPrice = rec.SundayPrice = 100;
    rec.SaveInterval = 1;
    const QByteArray bytes = rec.Encode();
    WriteFile(bytes);
    ASSERT_TRUE(QFile::setPermissions(TOption::FilePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // The scheme is written in advance because the plain user may be unable to create files in
    // this folder, and a Load that found no scheme would try to write the default one.
    TOption scheme;
    scheme.WriteDefaultScheme(DesignColors);

    // The check returns text and uses no EXPECT macros, since a failure recorded in the child
    // process would not reach the test's own result.
    const std::string found = AsPlainUser(Dir.path(), [] {
        TOption option;
        try {
            option.Load();
        } catch (const EInOutError& e) {
            return std::string("Load: ") + e.what();
        }
        // SaveInterval 1 differs from the default 60, so a Load that fell back to defaults would
        // be caught here.
        if (option.SaveInterval != 1 || option.DayPrice != 100 || option.NightPrice != 100 || option.SundayPrice != 100)
            return std::string("the file's values were not taken");
        // Saving from the settings window must write, and cannot.
        try {
            option.Save();
            return std::string("Save wrote a read-only file");
        } catch (const EInOutError& e) {
            if (!e.Message().contains(QStringLiteral("Option.opt")) ||
                !e.Message().contains(QStringLiteral("только для чтения")))
                return std::string("Save: ") + e.what();
        }
        return std::string();
    });
    EXPECT_EQ(found, "");
    EXPECT_EQ(FileBytes(), bytes);
}

// An unreadable file must not be mistaken for a missing one, which Load would answer by writing a
// new file over the user's settings.
TEST_F(OptionFileTest, AFileThatCannotBeReadIsNamedAndNeverReplaced) {
    QByteArray bytes = DefaultBytes();
    bytes[28] = 9;
    WriteFile(bytes);
    // Write permission without read permission: the owner could still overwrite the file, so its
    // survival shows that Load did not try.
    ASSERT_TRUE(QFile::setPermissions(TOption::FilePath(), QFile::WriteOwner));
    const std::string found = AsPlainUser(Dir.path(), [] {
        TOption option;
        try {
            option.Load();
            return std::string("no error");
        } catch (const EInOutError& e) {
            if (e.Message() != QStringLiteral("Не удаётся открыть файл настроек «%1»: нет доступа.")
                                   .arg(QDir::toNativeSeparators(TOption::FilePath())))
                return std::string(e.what());
        }
        return std::string();
    });
    EXPECT_EQ(found, "");
    // Reading has to be allowed again first, or FileBytes would return an empty array and the
    // comparison would fail for the wrong reason.
    ASSERT_TRUE(QFile::setPermissions(TOption::FilePath(), QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(FileBytes(), bytes);
}

// The offset is counted from the start of the record and marks an eight-byte double.
struct DamagedCase {
    const char* name;
    int offset;
    double value;
};

class DamagedValueTest : public OptionFileTest, public ::testing::WithParamInterface<DamagedCase> {};

// Load must check the whole record before taking any of it. The file's interval is a valid 60
// while memory holds 5, so a partly accepted record would show up as 60.
TEST_P(DamagedValueTest, APriceOrStartNoWindowWritesIsADamagedFileAndTheValuesInMemoryStay) {
    const DamagedCase c = GetParam();
    QByteArray bytes = DefaultBytes();
    // Copied as raw bytes because the value sits inside a character buffer; this also keeps NaN
    // and infinity exactly as they are.
    std::memcpy(bytes.data() + c.offset, &c.value, sizeof c.value);
    TOption option;
    option.DayPrice = 33;
    option.SaveInterval = 5;
    WriteFile(bytes);
    try {
        option.Load();
        ADD_FAILURE() << "accepted";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Option.opt"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("повреждён"))) << e.what();
    }
    EXPECT_EQ(option.DayPrice, 33);
    EXPECT_EQ(option.SaveInterval, 5);
    EXPECT_EQ(FileBytes(), bytes) << "not repaired";
}

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Offsets 32, 48 and 64 are starts, which must be at least 0 and less than 1 day: -1/86400 is one
// second too early and 1.0 is already the next midnight. The others are prices, which must be
// finite. NaN needs its own cases because every ordered comparison with it is false, so a plain
// range test can let it through.
INSTANTIATE_TEST_SUITE_P(
    Values, DamagedValueTest,
    ::testing::Values(DamagedCase{"DayStartNaN", 32, NaN}, DamagedCase{"DayStartNegative", 32, -1.0 / 86400},
                      DamagedCase{"DayPriceInf", 40, Inf}, DamagedCase{"EveningStartOneDay", 48, 1.0},
                      DamagedCase{"EveningPriceNaN", 56, NaN}, DamagedCase{"NightStartMinusInf", 64, -Inf},
                      DamagedCase{"NightStartTwoDays", 64, 2.0}, DamagedCase{"NightPriceMinusInf", 72, -Inf},
                      DamagedCase{"SaturdayPriceNaN", 88, NaN}, DamagedCase{"SundayPriceInf", 104, Inf}),
    [](const auto& info) { return std::string(info.param.name); });

// The accepted side of the same limits: 86399/86400 is 23:59:59, just below one day, and a price
// may be below zero as long as it is finite.
TEST_F(OptionFileTest, TheLastSecondOfTheDayIsAStartANegativePriceIsAPrice) {
    QByteArray bytes = DefaultBytes();
    const double lastSecond = 86399.0 / 86400;
    const double negative = -5;
    std::memcpy(bytes.data() + 64, &lastSecond, sizeof lastSecond);
    std::memcpy(bytes.data() + 72, &negative, sizeof negative);
    WriteFile(bytes);
    TOption option;
    option.Load();
    EXPECT_EQ(option.NightStart, lastSecond);
    EXPECT_EQ(option.NightPrice, -5);
}

// A folder named Option.opt is neither a missing file nor a short one, so Load reports it with its
// own reason and does not try to replace it.
TEST_F(OptionFileTest, SomethingElseInThePlaceOfTheSettingsFileIsNamedAndLeftAlone) {
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Option.opt")));
    TOption option;
    try {
        option.Load();
        ADD_FAILURE() << "accepted";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Option.opt"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("это папка, а не файл"))) << e.what();
    }
    EXPECT_TRUE(QFileInfo(TOption::FilePath()).isDir());
}
