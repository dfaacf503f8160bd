/*
 * Checks the 112-byte settings record in Option.opt: what a first start writes, what a load
 * accepts, and what it refuses without touching the file. Each test runs in a temporary folder
 * passed to SetExeFolder, and TOption::FilePath then leads there. Most inputs are the default
 * record with a few bytes patched at fixed offsets, so the tests pin down the layout as well as
 * the behaviour. Refused files must raise EInOutError with a message that names the file.
 */
#include "ReadOption/Option.h"
#include "common/Errors.h"
#include "common/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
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

// The length is passed explicitly because the record is full of zero bytes, where a plain C string
// would end. Each call returns a fresh copy that a test may patch.
QByteArray DefaultBytes() {
    return QByteArray(reinterpret_cast<const char*>(DefaultFile), sizeof DefaultFile);
}

class OptionFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetExeFolder(Dir.path());
    }
    // The program folder is shared by the whole process, so it is reset before the temporary
    // folder goes away.
    void TearDown() override { SetExeFolder({}); }

    QByteArray FileBytes() const {
        QFile f(TOption::FilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A failed ASSERT here ends this helper but not the test that called it; the test is still
    // marked as failed.
    void WriteFile(const QByteArray& bytes) const {
        QFile f(TOption::FilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QTemporaryDir Dir;
};

} // namespace

TEST_F(OptionFileTest, FirstStartWritesTheDefaultRecordExactly) {
    TOption option;
    option.Load();
    EXPECT_EQ(FileBytes(), DefaultBytes());
    EXPECT_EQ(option.SaveInterval, 60);
    // Times of day are fractions of a day: 1/3 is 08:00. The exact comparison holds because the
    // file stores the double's own eight bytes, here at offset 32.
    EXPECT_EQ(option.DayStart, 1.0 / 3.0);
    EXPECT_EQ(option.Encode(), DefaultBytes());
}

TEST_F(OptionFileTest, DeletedFileIsWrittenBackFromTheValuesInMemory) {
    TOption option;
    option.Load();
    option.SaveInterval = 7;
    option.DayPrice = 12.5;
    option.ConfirmActions = 0;
    ASSERT_TRUE(QFile::remove(TOption::FilePath()));

    // With the file gone, this second load must write the changed values, not the defaults of a
    // first start. Decoding the file separately shows what reached the disk, not just what stayed
    // in memory.
    option.Load();
    const TOptionRec onDisk = TOptionRec::Decode(FileBytes());
    EXPECT_EQ(FileBytes().size(), 112);
    EXPECT_EQ(onDisk.SaveInterval, 7);
    EXPECT_EQ(onDisk.DayPrice, 12.5);
    EXPECT_EQ(onDisk.ConfirmActions, 0);
    EXPECT_EQ(option.SaveInterval, 7);
}

TEST_F(OptionFileTest, ShortFileFailsEveryLoadAndIsNotRepaired) {
    // An empty file, a single byte, and one byte short of the full 112.
    for (int size : {0, 1, 111}) {
        WriteFile(DefaultBytes().left(size));
        TOption option;
        // The second attempt catches a load that reports the error but rewrites the file: that
        // load would then succeed.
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

TEST_F(OptionFileTest, LongerFileIsReadAndKeepsItsTailUntilTheNextSave) {
    QByteArray bytes = DefaultBytes();
    // Offset 28 is the low byte of the little-endian SaveInterval, so 60 (0x3C) becomes 5.
    bytes[28] = 5;
    bytes.append("tail bytes");
    WriteFile(bytes);

    TOption option;
    option.Load();
    EXPECT_EQ(option.SaveInterval, 5);
    EXPECT_EQ(FileBytes(), bytes);

    // Saving writes just the record, so the ten extra bytes are cut off.
    option.Save();
    EXPECT_EQ(FileBytes(), bytes.left(112));
}

TEST_F(OptionFileTest, ForeignBytesAreCarriedThroughAndBooleansAreAnyNonzeroByte) {
    QByteArray bytes = DefaultBytes();
    bytes[25] = 2;                      // ShowWindowAtStart
    bytes[30] = 0x7F;                   // reserved
    bytes[90 - 8] = 0x11;               // reserved after SaturdayOn
    bytes[10] = 'Z';                    // name byte past the length
    bytes[0] = static_cast<char>(0xFF); // a name length past the field
    WriteFile(bytes);

    // The length byte holds 255, but the name field has room for 20 characters, so decoding limits
    // it to 20.
    EXPECT_EQ(TOptionRec::Decode(bytes).SchemeNameLength, 20);
    TOption option;
    option.Load();
    EXPECT_TRUE(TOptionRec::On(option.ShowWindowAtStart));

    // No scheme has the twenty-character name, so the default scheme written beside the program becomes
    // current in memory: its name's length and characters replace the old ones, and nothing else changes.
    QByteArray expected = bytes;
    // The default scheme's six characters already stand in the record, so the length byte is the
    // one difference. The Z at offset 10 lies past that length and stays.
    expected[0] = 6;
    EXPECT_EQ(option.Encode(), expected);
}

TEST_F(OptionFileTest, MissingFolderGivesAClearError) {
    // The folder is not created, so the defaults of a first start have nowhere to go.
    SetExeFolder(Dir.filePath(QStringLiteral("gone")));
    TOption option;
    try {
        option.Load();
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Option.opt")));
    }
}

TEST_F(OptionFileTest, ReadOnlyFileIsNotReplaced) {
    QByteArray bytes = DefaultBytes();
    bytes[28] = 9;
    WriteFile(bytes);
    ASSERT_TRUE(QFile::setPermissions(TOption::FilePath(), QFile::ReadOwner));
    TOption option;
    // The superuser is not bound by the permission bits, so the expected result depends on who
    // runs the test. The bytes must be unchanged either way.
    if (::geteuid() == 0) {
        // Root opens a read-only file for writing: the file is simply read.
        option.Load();
        EXPECT_EQ(option.SaveInterval, 9);
    } else {
        EXPECT_THROW(option.Load(), EInOutError);
    }
    EXPECT_EQ(FileBytes(), bytes);
}

// One damaged field: name becomes the suffix of the test's name, and offset is where the eight
// bytes of value go in the record.
struct DamagedCase {
    const char* name;
    int offset;
    double value;
};

class DamagedValueTest : public OptionFileTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedValueTest, APriceOrStartNoWindowWritesIsADamagedFileAndTheValuesInMemoryStay) {
    const DamagedCase c = GetParam();
    QByteArray bytes = DefaultBytes();
    std::memcpy(bytes.data() + c.offset, &c.value, sizeof c.value);
    TOption option;
    // Both values differ from those in the file, 20 and 60, so a load that copied some fields
    // before refusing the file would show up below.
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

INSTANTIATE_TEST_SUITE_P(
    Values, DamagedValueTest,
    ::testing::Values(DamagedCase{"DayStartNaN", 32, NaN}, DamagedCase{"DayStartNegative", 32, -1.0 / 86400},
                      DamagedCase{"DayPriceInf", 40, Inf}, DamagedCase{"EveningStartOneDay", 48, 1.0},
                      DamagedCase{"EveningPriceNaN", 56, NaN}, DamagedCase{"NightStartMinusInf", 64, -Inf},
                      DamagedCase{"NightStartTwoDays", 64, 2.0}, DamagedCase{"NightPriceMinusInf", 72, -Inf},
                      DamagedCase{"SaturdayPriceNaN", 88, NaN}, DamagedCase{"SundayPriceInf", 104, Inf}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionFileTest, TheLastSecondOfTheDayIsAStartANegativePriceIsAPrice) {
    QByteArray bytes = DefaultBytes();
    // 23:59:59 is the largest whole second below 1.0, the bound that DamagedValueTest refuses.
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

TEST_F(OptionFileTest, SomethingElseInThePlaceOfTheSettingsFileIsNamedAndLeftAlone) {
    // A folder takes the settings file's name, so it can be neither read nor replaced as a file.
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
