#pragma once

// The windows' colours: those of the layouts, those of a scheme file, and how well text reads on them.

#include <QColor>

namespace dialmera {

// A colour as the layouts give it: $00BBGGRR.
inline QColor TColor(quint32 bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// A colour of a scheme file: $00BBGGRR, or with the top bit set a system colour whose index is the lowest
// byte, taken from the desktop's palette.
QColor SchemeColor(quint32 value);

// How far two colours stand apart, from 1 (the same) to 21 (black and white), by their relative
// luminance as the accessibility guidelines for text measure it.
double ContrastRatio(const QColor& a, const QColor& b);
// The text colour for a background where the colours are the program's own choice: `preferred` when it
// stands out from the background by at least 4.5:1, otherwise black or white, whichever stands out more.
QColor ReadableOn(const QColor& background, const QColor& preferred);
inline constexpr double ReadableContrast = 4.5;

// Colours of the layouts.
namespace Colors {
inline constexpr quint32 WindowText = 3821669;   // $003A5065
inline constexpr quint32 CaptionText = 14872561; // $00E2EFF1
inline constexpr quint32 Window = 12373986;      // $00BCCFE2
inline constexpr quint32 AboutWindow = 12702435; // $00C1D2E3
inline constexpr quint32 Panel = 11125210;       // $00A9C1DA
inline constexpr quint32 Button = 8560829;       // $0082A0BD
inline constexpr quint32 Red = 255;
inline constexpr quint32 Blue = 16711680;
inline constexpr quint32 Maroon = 128;
inline constexpr quint32 Teal = 8421376;
inline constexpr quint32 Purple = 8388736;
} // namespace Colors

} // namespace dialmera
