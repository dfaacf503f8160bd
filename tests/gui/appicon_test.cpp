/*
 * Checks the 32-pixel rendering of the program's icon. One test compares it whole with the PNG
 * from the build, one compares single pixels with the default scheme's colours, and one creates
 * the windows and compares the tray's icon with it. Both image comparisons pass through the same
 * helper, so size and pixel format match before the pixels are judged.
 */
#include "GuiFixture.h"
#include "controls/AppIcon.h"

#include <QImage>

using namespace dialmera;

namespace {

QImage Image32(const QIcon& icon) {
    // QImage calls two images of different formats unequal, so one fixed format leaves only the
    // pixels to differ.
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(AppIcon, IsThePngThatTheBuildMadeFromTheSvg) {
    const QIcon icon = AppIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));

    QImage built(QStringLiteral(DIALMERA_ICON_PNG));
    ASSERT_FALSE(built.isNull());
    EXPECT_EQ(Image32(icon), built.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// Points of the design in the colours of the default scheme, so a blank or hand-drawn stand-in fails.
TEST(AppIcon, ShowsTheFingerWheelAndClockFaceInTheSchemeColours) {
    const QImage image = Image32(AppIcon());
    // The points below reach up to 31,31, the last pixel of a 32 by 32 image.
    ASSERT_EQ(image.size(), QSize(32, 32));
    struct Point {
        int x, y;
        QRgb colour;
        const char* what;
    };
    const Point points[] = {
        {0, 0, qRgba(0, 0, 0, 0), "transparent corner"},
        {31, 31, qRgba(0, 0, 0, 0), "transparent corner"},
        {15, 5, qRgb(0x65, 0x50, 0x3A), "finger hole at twelve, caption colour"},
        {5, 15, qRgb(0x65, 0x50, 0x3A), "finger hole at nine, caption colour"},
        {16, 1, qRgb(0x65, 0x50, 0x3A), "rim, caption colour"},
        {8, 8, qRgb(0xDA, 0xC1, 0xA9), "wheel between two holes, panel colour"},
        {13, 17, qRgb(0xF1, 0xEF, 0xE2), "clock face, caption text colour"},
    };
    for (const Point& p : points)
        EXPECT_EQ(image.pixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

class AppIconUse : public GuiFixture {};

TEST_F(AppIconUse, TrayShowsTheProgramIcon) {
    CreateWindows();
    ASSERT_TRUE(Tray.Added);
    EXPECT_EQ(Image32(Tray.Icon), Image32(AppIcon()));
}

} // namespace
