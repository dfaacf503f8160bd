// What reaches a terminal: whatever the arguments or limits.conf held, the command line's output carries no
// raw control character (escape sequences that retitle the terminal or clear it, a bell, NUL); they are
// written out as "\x1b" and the like. Only line ends (CRLF in a CSV export) and tabs go out as they are.

#include "CliFixture.h"
#include "core/Limits/Limits.h"
#include "core/common/ControlCharacters.h"

using namespace dialmera;

namespace {

// The first raw control character of an output, or 0.
char32_t RawControl(const std::string& s) {
    for (const char32_t c : QString::fromStdString(s).toUcs4())
        if (IsControlCharacter(c) && c != U'\n' && c != U'\r' && c != U'\t')
            return c;
    return 0;
}

struct ControlCase {
    const char* name;
    QStringList args;
    const char* shown; // how the hostile part is shown on standard error
};

class ControlCharactersTest : public CliFixture, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCharactersTest, AnArgumentIsEchoedWithItsControlsWrittenOut) {
    const TRun run = Run(GetParam().args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(RawControl(run.Out), 0u);
    EXPECT_EQ(RawControl(run.Err), 0u) << run.Err;
    EXPECT_NE(run.Err.find(GetParam().shown), std::string::npos) << run.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ControlCharactersTest,
    ::testing::Values(
        ControlCase{"TitleSequence", {QStringLiteral("--nope\x1b]0;owned\x07")}, "--nope\\x1b]0;owned\\x07"},
        ControlCase{"ClearScreenInADate",
                    {QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--from"),
                     QStringLiteral("\x1b[2J\x1b[H01.01.2026")},
                    "\\x1b[2J\\x1b[H01.01.2026"},
        ControlCase{"NulAndDel",
                    {QStringLiteral("--report"), QString::fromUtf8("12.20\0\x7f"
                                                                   "26",
                                                                   9)},
                    "12.20\\x00\\x7f26"},
        ControlCase{"C1AndBidi", {QString::fromUtf8("--x\xc2\x9b\xe2\x80\xae")}, "--x\\x9b\\u202e"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlCharactersTest, TheReportShowsASkippedLineOfTheLimitsFileWrittenOut) {
    Put(LimitsFileName, QByteArray("month = 5\x1b[2J\x07\nconnection = 1:00:00\n"));
    const TRun run = Run({QStringLiteral("--report")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(RawControl(run.Out), 0u);
    EXPECT_NE(run.Out.find("(«month = 5\\x1b[2J\\x07»)"), std::string::npos) << run.Out;
}

} // namespace
