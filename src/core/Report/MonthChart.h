#pragma once

#include "core/Report/MonthReport.h"

#include <QRectF>
#include <QRgb>
#include <QString>
#include <optional>

class QPainter;

// The month as a picture: one bar per day for the day's money and, under it, one for the day's time, and
// when the month has traffic known, under them one for the day's traffic (received and sent together, of
// the records whose traffic is known); the running connection stacked on its day's bars; for the month of today, today
// marked and the report's estimate of the month drawn as the day's share of it (a dashed line at the estimate divided
// by the days of the month). Every text is in Russian, the money and time texts as the report writes them. Drawn with
// QPainter: a PNG through QImage, an SVG through QSvgGenerator, with no window and no display.

namespace dialmera {

enum class TChartFormat { Png, Svg };

// By the file's ending, ".png" or ".svg" in any case; none for anything else.
std::optional<TChartFormat> ChartFormatOf(const QString& path);

inline constexpr QRgb ChartBackground = 0xffffffu;
inline constexpr QRgb ChartMoneyColor = 0xff2f6fb0u;   // a day's money
inline constexpr QRgb ChartTimeColor = 0xff3f9a6bu;    // a day's time
inline constexpr QRgb ChartTrafficColor = 0xff8a5cb8u; // a day's traffic
inline constexpr QRgb ChartRunningColor = 0xfff0a030u; // the running connection, on its day's bars
inline constexpr QRgb ChartTodayColor = 0xfffff3c4u;   // behind today's bars
inline constexpr QRgb ChartEstimateColor = 0xffc0392bu;

// Where everything goes: the drawing and the tests take the places from here.
struct TChartLayout {
    static constexpr int Width = 1000;
    static constexpr int BaseHeight = 600;    // without traffic
    static constexpr int TrafficHeight = 800; // with the traffic's plot under the others

    int Height = BaseHeight;
    int Days = 0;
    QRectF MoneyArea;        // the plot of the money bars, the value 0 at its bottom edge
    QRectF TimeArea;         // the plot of the time bars
    QRectF TrafficArea;      // the plot of the traffic bars; empty for a month without traffic
    double MoneyScale = 0;   // pixels per unit of money
    double TimeScale = 0;    // pixels per second
    double TrafficScale = 0; // pixels per byte

    bool HasTraffic() const { return !TrafficArea.isEmpty(); }
    // The plot the days of the month are written under.
    const QRectF& LowestArea() const { return HasTraffic() ? TrafficArea : TimeArea; }

    // The day's column, day 1 to Days, as wide as the plot divided by the days.
    QRectF Slot(const QRectF& area, int day) const;
    // A bar of the day for a value (pixels whole, so that a PNG has sharp edges), from `base` upward.
    QRectF Bar(const QRectF& area, int day, double value, double scale, double base = 0) const;
};

// "Dialmera: март 2026 г."
QString ChartTitle(const TMonthReport& report);

TChartLayout ChartLayoutOf(const TMonthReport& report);

// Draws the chart on a painter of TChartLayout::Width x ChartLayoutOf(report).Height pixels.
void DrawMonthChart(QPainter& painter, const TMonthReport& report);

// The chart in that format. Needs a QGuiApplication (fonts): the program entry makes one, offscreen.
QByteArray MonthChartBytes(const TMonthReport& report, TChartFormat format);

} // namespace dialmera
