// The icon and the About picture at the screen's pixel ratio. The ctest run gui_scale2 runs these on a
// screen at twice the scale (QT_SCALE_FACTOR=2); the ordinary run checks the same at the ratio 1.

#include "GuiFixture.h"
#include "IconReference.h"
#include "gui/controls/AppIcon.h"
#include "gui/controls/TLabel.h"

#include <QApplication>
#include <QPixmap>

using namespace dialmera;

namespace {

class HiDpiTest : public GuiFixture {
protected:
    static qreal AskedRatio() {
        const QByteArray scale = qgetenv("DIALMERA_TEST_SCALE");
        return scale.isEmpty() ? 1.0 : scale.toDouble();
    }
};

TEST_F(HiDpiTest, TheScreenIsAtTheScaleTheRunAsksFor) {
    EXPECT_EQ(qApp->devicePixelRatio(), AskedRatio());
}

TEST_F(HiDpiTest, TheAboutPictureHasAPixelForEachPixelOfTheScreen) {
    CreateWindows();
    Form3->show();
    const qreal ratio = Form3->devicePixelRatioF();
    const QPixmap picture = Form3->Image1->pixmap();
    EXPECT_EQ(picture.devicePixelRatio(), ratio);
    EXPECT_EQ(picture.size(), QSize(81, 97) * ratio);
    EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(81, 97));
    EXPECT_EQ(Form3->Image1->size(), QSize(81, 97));
    // Drawn, not scaled up: the rim of the finger wheel is as thin in the screen's pixels at every scale,
    // so a row through the middle crosses more unmixed pixels of the wheel's colour than a scaled copy has.
    const QImage image = picture.toImage();
    const int y = image.height() * 385 / 970; // the wheel's centre line, 38.5 of 97
    int sharpEdges = 0;
    for (int x = 1; x < image.width(); ++x) {
        const int step = std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x - 1, y)));
        sharpEdges += step > 60 ? 1 : 0;
    }
    EXPECT_GE(sharpEdges, 8) << "the picture's edges are blurred";
}

TEST_F(HiDpiTest, TheTrayAndWindowIconsAreDrawnFromTheSvgInTheScreensPixels) {
    CreateWindows();
    const qreal ratio = Form2->devicePixelRatioF();
    for (const int size : {16, 32, 64}) {
        SCOPED_TRACE(size);
        const QPixmap pm = Tray.Icon.pixmap(QSize(size, size), ratio);
        EXPECT_EQ(pm.deviceIndependentSize(), QSizeF(size, size));
        ExpectDrawnFromTheSvg(pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), qRound(size * ratio));
    }
}

} // namespace
