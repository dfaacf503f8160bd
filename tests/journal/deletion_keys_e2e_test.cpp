// End to end: a row of the table deleted by real key presses, Delete and then Return answering the real
// message box that asks. The caption strip under a real window manager is caption_e2e_test.cpp.

#include "E2eFixture.h"

#include <csignal>

namespace dialmera::e2e {
namespace {

// The suite shares its name with the caption's test, and so its fixture.
using KeysE2eTest = E2eTest;

// The journal's records of today, ten minutes each, an hour apart from 9:05:12 on.
std::vector<TConnectionRec> Day(int count) {
    std::vector<TConnectionRec> records;
    for (int i = 0; i < count; ++i)
        records.push_back(
            {Today(), EncodeTime(9 + i, 5, 12), EncodeTime(9 + i, 15, 12), EncodeTime(0, 10, 0), 1.5 + i});
    return records;
}

TEST_F(KeysE2eTest, ARowClickedDeleteAndReturnRemoveThatRecordAloneByteForByte) {
    const std::vector<TConnectionRec> journal = Day(6);
    WriteBytes(Folder / "Data.data", Bytes(journal));
    TOptionRec settings = DefaultSettings();
    settings.ShowWindowAtStart = 1;
    settings.ConfirmActions = 1;
    WriteSettings(settings);

    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const XWindow main = MainWindow();
    ASSERT_GT(main.Width, 0);
    // Row 2 of the table (the frame, the strip, the menu bar, the date panel, the header row, row 1).
    Click(main, 60, 1 + 65 + 16 + 16 + 8);
    Key("Delete");
    const XWindow question = FindWindow("Confirm");
    ASSERT_GT(question.Width, 0);
    PointAt(question); // where the pointer is, the keys go: there is no window manager
    Key("Return");     // "&Yes" is the default button

    const std::string expected = Bytes({journal[0], journal[2], journal[3], journal[4], journal[5]});
    EXPECT_TRUE(WaitUntil([&] { return ReadText(Folder / "Data.data") == expected; }, 10s))
        << "journal after the deletion:\n"
        << Describe(Journal());
    // No second question follows, and a second Return (as a user gives one to a question that came back)
    // deletes nothing more: the sleeps prove that nothing comes.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(Shown("Confirm")) << "the key ran the command again";
    Key("Return");
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(Shown("Confirm"));
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
    EXPECT_EQ(ReadText(Folder / "Data.data"), expected) << Describe(Journal());
    EXPECT_FALSE(fs::exists(Folder / "DataCopy.data"));
}

} // namespace
} // namespace dialmera::e2e
