// End to end: the real program follows its colour scheme, and its settings window saves what the user
// clicks, through real pointer events.

#include "E2eFixture.h"

#include <csignal>

namespace dialmera::e2e {
namespace {

class SettingsE2eTest : public E2eTest {
protected:
    // "Option.opt" naming a scheme, with the window shown at start.
    void ChooseScheme(const std::string& cp1251Name) {
        TOptionRec settings = DefaultSettings();
        settings.ShowWindowAtStart = 1;
        settings.SchemeNameLength = static_cast<std::uint8_t>(cp1251Name.size());
        std::copy(cp1251Name.begin(), cp1251Name.end(), settings.SchemeName.begin());
        WriteSettings(settings);
    }
};

std::uint32_t Rgb(std::uint32_t bgr) {
    return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

TEST_F(SettingsE2eTest, TheWindowIsPaintedInTheChosenSchemesColours) {
    // Five colours, each unlike the others and the design's.
    const std::uint32_t colors[5] = {0x00F0F0F0, 0x00204080, 0x00C0E0D0, 0x0090A0B0, 0x00607050};
    std::string scheme;
    for (std::uint32_t c : colors)
        for (int i = 0; i < 4; ++i)
            scheme += static_cast<char>(c >> (8 * i) & 0xFF);
    WriteBytes(Folder / "Пять.color", scheme);
    ChooseScheme("\xCF\xFF\xF2\xFC"); // "Пять" in the settings file's code page

    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const XWindow main = MainWindow();
    ASSERT_GT(main.Width, 0);
    // The caption strip, right of its moving text and left of its buttons; the menu bar right of its
    // titles, which has the window's colour.
    const auto captionAndBar = [&] {
        const Screen s = Capture();
        return std::pair{s.At(main.X + 215, main.Y + 3), s.At(main.X + 230, main.Y + 25)};
    };
    std::pair<std::uint32_t, std::uint32_t> seen;
    EXPECT_TRUE(WaitUntil(
        [&] {
            seen = captionAndBar();
            return seen.first == Rgb(colors[1]) && seen.second == Rgb(colors[2]);
        },
        10s))
        << std::hex << "caption strip " << seen.first << ", background " << seen.second;
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

TEST_F(SettingsE2eTest, PerSecondBillingChosenInTheSettingsWindowIsSaved) {
    TOptionRec settings = DefaultSettings();
    settings.ShowWindowAtStart = 1;
    settings.SaveInterval = 60;
    WriteSettings(settings);
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const XWindow main = MainWindow();
    ASSERT_GT(main.Width, 0);
    // "Правка", then "  Настройка     ".
    Click(main, EditMenu);
    Click(main, LowerItem);
    const XWindow settingsWindow = FindWindow("Настройки");
    ASSERT_GT(settingsWindow.Width, 0);
    // The page "Программа", "Посекундная тарификац.", then "Применить".
    Click(settingsWindow, 198, 27);
    Click(settingsWindow, 79, 84);
    Click(settingsWindow, 272, 262);
    EXPECT_TRUE(WaitUntil([&] { return SavedInterval() == 1; }, 10s)) << "SaveInterval is " << SavedInterval();
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
}

} // namespace
} // namespace dialmera::e2e
