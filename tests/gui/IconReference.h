#pragma once

// The icon compared with PNG files that another renderer (rsvg-convert, at build time) made from the
// same SVG.

#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace dialmera {

// The PNG that rsvg-convert made from the same SVG at this size in pixels.
inline QImage Reference(int pixels) {
    const QString dir = QStringLiteral(DIALMERA_ICON_DIR);
    const QString file = pixels == 32 ? dir + QStringLiteral("/dialmera.png")
                                      : dir + QStringLiteral("/reference/dialmera-%1.png").arg(pixels);
    return QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// How far two drawings of the same picture lie apart: the largest difference of a channel, and the mean
// one. Two renderers differ only in the smoothing of edges; a picture scaled up from fewer pixels, or
// another picture, differs everywhere along its edges.
struct TDifference {
    int Max = 0;
    double Mean = 0;
    // Measured: rsvg-convert and Qt's SVG renderer lie 0.2 to 2.4 apart on the mean from 16 to 128
    // pixels; the 32-pixel drawing scaled up to 64 lies 10 apart.
    bool Close() const { return Mean < 4.0 && Max < 100; }
};
inline TDifference Difference(const QImage& a, const QImage& b) {
    TDifference d;
    long long sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int c : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)}) {
                d.Max = std::max(d.Max, std::abs(c));
                sum += std::abs(c);
            }
        }
    d.Mean = static_cast<double>(sum) / (4.0 * a.width() * a.height());
    return d;
}

inline void ExpectDrawnFromTheSvg(const QImage& image, int pixels) {
    const QImage reference = Reference(pixels);
    ASSERT_FALSE(reference.isNull()) << pixels;
    ASSERT_EQ(image.size(), QSize(pixels, pixels));
    const TDifference d = Difference(image, reference);
    EXPECT_TRUE(d.Close()) << pixels << " px: mean difference " << d.Mean << ", largest " << d.Max;
}

} // namespace dialmera
