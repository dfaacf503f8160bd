// Colour schemes beside the program: the list, the current scheme, the default scheme of a first start.

#include "core/ReadOption/Option.h"
#include "core/common/Errors.h"
#include "core/common/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dirent.h>
#include <gtest/gtest.h>

using namespace dialmera;

namespace {

// A scheme file is exactly 20 bytes long. This one is what a first start must write when Load is
// given no colours.
const unsigned char DefaultSchemeFile[20] = {0xF1, 0xEF, 0xE2, 0x00, 0x65, 0x50, 0x3A, 0x00, 0xE2, 0xCF,
                                             0xBC, 0x00, 0xDA, 0xC1, 0xA9, 0x00, 0xBD, 0xA0, 0x82, 0x00};

// Gives each test an empty program folder in which Option.opt and the "*.color" files lie side by
// side, with helpers that plant files without going through the code under test, except where a
// settings file has to name a scheme.
class SchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetExeFolder(Dir.path());
    }
    void TearDown() override { SetExeFolder({}); }

    QString Path(const QString& name) const { return Dir.filePath(name); }
    QByteArray Bytes(const QString& name) const {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Write(const QString& name, const QByteArray& bytes) const {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // Takes the name without its extension, as the scheme lists hold it.
    void WriteScheme(const QString& name, const TColorSchemeRec& colors) const {
        Write(name + QStringLiteral(".color"), colors.Encode());
    }
    // The settings file naming this scheme.
    void ChooseScheme(const QString& name) const {
        // Starts from default settings, so an Option.opt already in the folder is overwritten. No
        // scheme of that name has to exist, but the name must fit the record, or SetCurrentScheme
        // returns false.
        TOption option;
        ASSERT_TRUE(option.SetCurrentScheme(name));
        option.Save();
    }
    // The "*.color" names in the order the file system gives them.
    QStringList FileSystemOrder() const {
        // Uses readdir because QDir sorts its entries by default, while the tests need the raw
        // order. The extension's 6 characters are dropped and the rest cut to 20, so a
        // 22-character name loses its last two, just as in SchemeList.
        QStringList names;
        DIR* d = opendir(QFile::encodeName(Dir.path()).constData());
        while (const dirent* e = readdir(d)) {
            const QString n = QFile::decodeName(e->d_name);
            if (n.endsWith(QStringLiteral(".color")))
                names << n.chopped(6).left(20);
        }
        closedir(d);
        return names;
    }
    // An empty result means that Load succeeded. Exceptions of other types pass through and fail
    // the test.
    QString LoadError(TOption& option) const {
        try {
            option.Load();
        } catch (const EInOutError& e) {
            return e.Message();
        }
        return {};
    }

    QTemporaryDir Dir;
    // Blue and Green differ in each of their five colours, so taking even one from the wrong
    // scheme breaks the comparison.
    const TColorSchemeRec Blue{0x00FFFFFF, 0x00800000, 0x00FFEEDD, 0x00CCBBAA, 0x00998877};
    const TColorSchemeRec Green{0x00000001, 0x00008000, 0x00DDFFDD, 0x00AACCAA, 0x00779977};
};

} // namespace

// The list is filled by the first Load, but an entry is selected by the second, which finds the
// file already there.
TEST_F(SchemeTest, FirstStartWritesTheDefaultSchemeAndTheNextLoadSelectsIt) {
    TOption option;
    option.Load();
    EXPECT_EQ(Bytes(QStringLiteral("Кирпич.color")),
              QByteArray(reinterpret_cast<const char*>(DefaultSchemeFile), sizeof DefaultSchemeFile));
    EXPECT_EQ(option.SchemeList, QStringList({QStringLiteral("Кирпич")}));
    EXPECT_EQ(option.SchemeIndex, -1) << "no entry is selected when the default scheme was just written";
    EXPECT_EQ(option.Colors, DesignColors);
    option.Load();
    EXPECT_EQ(option.SchemeList, QStringList({QStringLiteral("Кирпич")}));
    EXPECT_EQ(option.SchemeIndex, 0);
}

// The argument of Load supplies the colours for a default scheme that has to be written; they go
// both into the file and into the object.
TEST_F(SchemeTest, TheDefaultSchemeCopiesTheColoursItIsGiven) {
    TOption option;
    option.Load(Blue);
    EXPECT_EQ(Bytes(QStringLiteral("Кирпич.color")), Blue.Encode());
    EXPECT_EQ(option.Colors, Blue);
}

// The default settings name the scheme with a capital letter and the folder has it in lower case.
// That is no match, so the first listed scheme is used, and the settings file keeps the name it
// had.
TEST_F(SchemeTest, TheNameMatchesExactlyAndCaseSensitivelyOrTheFirstSchemeServesInMemoryOnly) {
    WriteScheme(QStringLiteral("кирпич"), Green);
    // Encode on a fresh TOption gives the default settings without touching the folder, so no
    // default scheme is written by the way.
    const QByteArray settings = [] {
        TOption defaults;
        return defaults.Encode();
    }();
    Write(QStringLiteral("Option.opt"), settings);
    TOption option;
    option.Load();
    EXPECT_EQ(option.SchemeList, QStringList({QStringLiteral("кирпич")}));
    EXPECT_EQ(option.SchemeIndex, 0);
    EXPECT_EQ(option.CurrentScheme(), QStringLiteral("кирпич"));
    EXPECT_EQ(option.Colors, Green);
    EXPECT_EQ(Bytes(QStringLiteral("Option.opt")), settings) << "the replacement stays in memory";
    // The default scheme is created when the folder has no scheme at all, not when the named one
    // is absent.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("Кирпич.color"))));
}

// SchemeList holds the names cut for display and SchemeFiles the whole ones, in step with each
// other. Opening the file by the cut name would fail, as no such file exists.
TEST_F(SchemeTest, ALongNameIsListedCutToTwentyCharactersAndServesOnlyInMemory) {
    const QString longName = QStringLiteral("Морской бриз на закате");
    ASSERT_EQ(longName.size(), 22);
    WriteScheme(longName, Blue);
    const QByteArray settings = [] {
        TOption defaults;
        return defaults.Encode();
    }();
    Write(QStringLiteral("Option.opt"), settings);
    TOption option;
    // The fallback reads the scheme by its whole name; the record cannot hold it and keeps its own.
    EXPECT_EQ(LoadError(option), QString());
    EXPECT_EQ(option.SchemeList, QStringList({longName.left(20)}));
    EXPECT_EQ(option.SchemeFiles, QStringList({longName}));
    EXPECT_EQ(option.CurrentScheme(), longName);
    EXPECT_EQ(option.Colors, Blue);
    // 22 characters do not fit the 20 of the name field, so the record still holds the earlier
    // name; SetCurrentScheme refuses the long name for the same reason.
    EXPECT_EQ(option.Encode(), settings);
    EXPECT_FALSE(option.SetCurrentScheme(longName));
    EXPECT_FALSE(TOption::Storable(longName));
    EXPECT_TRUE(TOption::Storable(longName.left(20)));
}

// Both file names have 21 characters and share the first 20, which is the name in the settings.
// Matching cut names would pick one of the two by chance, so the comparison has to use whole
// names.
TEST_F(SchemeTest, ANameCutByAnEarlierVersionNoLongerMatchesTheLongerFileItCameFrom) {
    WriteScheme(QStringLiteral("abcdefghijklmnopqrstA"), Blue);
    WriteScheme(QStringLiteral("abcdefghijklmnopqrstB"), Green);
    WriteScheme(QStringLiteral("Другая"), Blue);
    ChooseScheme(QStringLiteral("abcdefghijklmnopqrst"));
    TOption option;
    // No file has the name the settings hold: the first listed scheme serves, and loads.
    EXPECT_EQ(LoadError(option), QString());
    // Which file comes first depends on the file system, so the expected order is read from the
    // folder and not written down here.
    const QStringList order = FileSystemOrder();
    EXPECT_EQ(option.SchemeList, order);
    EXPECT_EQ(option.SchemeList.count(QStringLiteral("abcdefghijklmnopqrst")), 2);
    EXPECT_EQ(option.SchemeIndex, 0);
    // CurrentScheme gives the whole name while the list is cut, so both must be cut before they
    // are compared.
    EXPECT_EQ(CutSchemeName(option.CurrentScheme()), order.front());
}

// Three entries count: the hidden file, the folder and the ordinary scheme. A folder is listed
// like a file and causes an error when it is the current scheme, as BadSchemeTest shows.
TEST_F(SchemeTest, HiddenEntriesAndFoldersAreListedInTheFileSystemsOrder) {
    WriteScheme(QStringLiteral(".Скрытая"), Blue);
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Папка.color")));
    // This is the name in the default settings, so its colours are loaded wherever it stands in
    // the list.
    WriteScheme(QStringLiteral("Кирпич"), Green);
    // Twenty bytes long like a real scheme, so it can be left out only because of its extension.
    Write(QStringLiteral("Не схема.colors"), QByteArray(20, 'x'));
    TOption option;
    option.Load();
    EXPECT_EQ(option.SchemeList, FileSystemOrder());
    EXPECT_EQ(option.SchemeList.size(), 3);
    EXPECT_EQ(option.Colors, Green);
}

// The second Load runs on the same object and must drop the list and colours of the first. The
// settings file still names the deleted scheme afterwards, so the fallback is not saved.
TEST_F(SchemeTest, TheCurrentSchemeDeletedFallsBackToTheFirstListedScheme) {
    WriteScheme(QStringLiteral("Синяя"), Blue);
    WriteScheme(QStringLiteral("Зелёная"), Green);
    ChooseScheme(QStringLiteral("Зелёная"));
    const QByteArray settings = Bytes(QStringLiteral("Option.opt"));
    TOption option;
    option.Load();
    EXPECT_EQ(option.Colors, Green);
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("Зелёная.color"))));
    option.Load();
    EXPECT_EQ(option.SchemeList, QStringList({QStringLiteral("Синяя")}));
    EXPECT_EQ(option.CurrentScheme(), QStringLiteral("Синяя"));
    EXPECT_EQ(option.Colors, Blue);
    EXPECT_EQ(Bytes(QStringLiteral("Option.opt")), settings);
}

// When folder is true, the byte count is not used.
struct BadSchemeCase {
    const char* name;
    bool folder;
    int bytes;
    const char* reason;
};

// Adds the parameter to the scheme fixture, so the cases can use its file helpers.
class BadSchemeTest : public SchemeTest, public ::testing::WithParamInterface<BadSchemeCase> {};

// A current scheme that exists but is unusable raises an error; falling back to another scheme is
// for a name that matches no file.
TEST_P(BadSchemeTest, ACurrentSchemeThatIsNotTwentyBytesIsReportedByName) {
    const BadSchemeCase c = GetParam();
    const QString file = QStringLiteral("Текущая.color");
    if (c.folder)
        ASSERT_TRUE(QDir(Dir.path()).mkdir(file));
    else
        Write(file, QByteArray(c.bytes, '\x11'));
    ChooseScheme(QStringLiteral("Текущая"));
    TOption option;
    // Set before Load so that a colour changed before the error was found would be noticed.
    option.Colors = Blue;
    const QString error = LoadError(option);
    EXPECT_TRUE(error.contains(file)) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
    EXPECT_EQ(option.Colors, Blue) << "the colours stay";
}

// The sizes are an empty file and one byte too few; the message must give both the actual and the
// required size.
INSTANTIATE_TEST_SUITE_P(Schemes, BadSchemeTest,
                         ::testing::Values(BadSchemeCase{"Folder", true, 0, "это папка"},
                                           BadSchemeCase{"Empty", false, 0, "0 байт из 20"},
                                           BadSchemeCase{"Short", false, 19, "19 байт из 20"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The star has no place in the record's one-byte character set. Such a scheme can be used for this
// run but cannot be chosen for the settings.
TEST_F(SchemeTest, ANameTheCodePageCannotHoldIsListedButNeverStoredInItsPlace) {
    const QString name = QStringLiteral("Океан★");
    WriteScheme(name, Blue);
    TOption option;
    option.Load();
    EXPECT_EQ(option.SchemeList, QStringList({name}));
    EXPECT_EQ(option.CurrentScheme(), name);
    EXPECT_EQ(option.Colors, Blue);
    // The record keeps the name it had: a lossy name could name another scheme at the next start.
    TOption defaults;
    // The length byte and the 20 name bytes make 21, so this compares the entire name field with
    // that of a default record.
    EXPECT_EQ(option.Encode().left(21), defaults.Encode().left(21));
    EXPECT_FALSE(option.SetCurrentScheme(name));
    EXPECT_TRUE(option.SetCurrentScheme(QStringLiteral("Ёжик")));
    EXPECT_EQ(option.CurrentScheme(), QStringLiteral("Ёжик"));
    // Four letters give the length 4 and then one byte for each letter.
    EXPECT_EQ(option.Encode().left(5), QByteArray("\x04\xA8\xE6\xE8\xEA"));
}

TEST_F(SchemeTest, AFolderThatCannotBeWrittenGivesAMessageNamingTheDefaultScheme) {
    // A folder that not even the superuser can write into.
    SetExeFolder(QStringLiteral("/proc/self/fdinfo"));
    TOption option;
    try {
        // Called directly because Load also needs Option.opt, and its failure on that file could
        // hide the one tested here. With no scheme in the folder, the list has to be started by
        // writing the default one, which fails.
        option.FillSchemeList(DesignColors);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Кирпич.color"))) << e.what();
    }
}
