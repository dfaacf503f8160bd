// End to end: the real window driven by real pointer and key events through its panel menus.

#include "E2eFixture.h"

#include <csignal>

namespace dialmera::e2e {
namespace {

// Writes a journal and settings to the data folder, starts the program on them and picks the month
// deletion with three clicks and a confirmation. The verdict comes from the bytes of the journal
// file, compared once while the program runs and once after it has ended. The files have to be in
// place before the start, and the clicks need the main window's position, so the order of the
// steps matters.
class MenusE2eTest : public E2eTest {};

TEST_F(MenusE2eTest, DeletingTheMonthThroughTheMenuLeavesExactlyTheOtherMonthsRecords) {
    const std::tm now = LocalNow();
    const int year = now.tm_year + 1900;
    const int month = now.tm_mon + 1;
    const TDateTime thisMonth = EncodeDate(year, month, 1);
    // Day 28 exists in every month. In January the month before lies in the previous year: January
    // 2027 gives 28 December 2026.
    const TDateTime lastMonth = month == 1 ? EncodeDate(year - 1, 12, 28) : EncodeDate(year, month - 1, 28);
    const TDateTime nextMonth = month == 12 ? EncodeDate(year + 1, 1, 2) : EncodeDate(year, month + 1, 2);
    const auto rec = [](TDateTime date, int hour, double cost) {
        return TConnectionRec{date, EncodeTime(hour, 0, 0), EncodeTime(hour, 10, 0), EncodeTime(0, 10, 0), cost};
    };
    const std::vector<TConnectionRec> journal = {
        rec(lastMonth, 9, 1.5), rec(thisMonth, 10, 2.5), rec(nextMonth, 11, 3.5),
        rec(Today(), 12, 4.5),  rec(lastMonth, 13, 5.5), rec(thisMonth + 9, 14, 6.5),
    };
    WriteBytes(Folder / "Data.data", Bytes(journal));
    TOptionRec settings = DefaultSettings();
    settings.ShowWindowAtStart = 1;
    WriteSettings(settings);

    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const XWindow main = MainWindow();
    ASSERT_GT(main.Width, 0);
    // "Правка", then "  Удалить     >>" in the drop-down, then "  Данные за месяц" in the submenu.
    Click(main, EditMenu);
    Click(main, UpperItem);
    Click(main, MonthItem);
    const XWindow question = FindWindow("Confirm");
    ASSERT_GT(question.Width, 0);
    X("mousemove " + std::to_string(question.X + question.Width / 2) + " " +
      std::to_string(question.Y + question.Height / 2));
    Key("Return"); // "&Yes" is the default button

    // Records 1, 3 and 5 lie in the current month, so 0, 2 and 4 stay, in their old order.
    const std::string expected = Bytes({journal[0], journal[2], journal[4]});
    EXPECT_TRUE(WaitUntil([&] { return ReadText(Folder / "Data.data") == expected; }, 10s))
        << "journal after the deletion:\n"
        << Describe(Journal());
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
    // Read again after the exit, so that a write made while shutting down would show.
    EXPECT_EQ(ReadText(Folder / "Data.data"), expected);
    EXPECT_FALSE(fs::exists(Folder / "DataCopy.data"));
}

} // namespace
} // namespace dialmera::e2e
