#include "GuiFixture.h"
#include "IconReference.h"
#include "gui/controls/AppIcon.h"

#include <QImage>

using namespace dialmera;

namespace {

QImage Image(const QIcon& icon, int size, qreal ratio = 1) {
    return icon.pixmap(QSize(size, size), ratio).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Image32(const QIcon& icon) {
    return Image(icon, 32);
}

TEST(AppIcon, EverySizeIsTheSvgDrawnAtThatSize) {
    const QIcon icon = AppIcon();
    ASSERT_FALSE(icon.isNull());
    // What a tray over D-Bus and the window manager take: every size up to 64 pixels and more.
    for (const int size : {16, 22, 24, 32, 48, 64, 128})
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    for (const int size : {16, 22, 32, 48, 64, 128}) {
        SCOPED_TRACE(size);
        ExpectDrawnFromTheSvg(Image(icon, size), size);
    }
}

// The comparison is tight enough to tell the SVG drawn at a size from a smaller drawing scaled up.
TEST(AppIcon, AScaledUpSmallerDrawingIsNotTakenForTheSvg) {
    const QImage scaled = Reference(32)
                              .scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const TDifference d = Difference(scaled, Reference(64));
    EXPECT_FALSE(d.Close()) << "mean " << d.Mean << ", largest " << d.Max;
}

// Points of the design in the colours of the default scheme, so a blank or hand-drawn stand-in fails.
TEST(AppIcon, ShowsTheFingerWheelAndClockFaceInTheSchemeColours) {
    const QImage image = Image32(AppIcon());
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
