#pragma once

#include "core/Report/MonthReport.h"

#include <QRectF>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <optional>

class QPainter;

// The month as a picture: one bar per day for the day's money and, under it, one for the day's time, and
// when the month has traffic known, under them one for the day's traffic (received and sent together, of
// the records whose traffic is known); the running connection stacked on its day's bars; for the month of today, today
// marked and the report's estimate of the month drawn as the day's share of it (a dashed line at the estimate divided
// by the days of the month); with a plan's free hours, the share of a day's traffic moved in them lighter atop
// its bar, and with a quota, its share of a day as a line. Every text is in Russian, the money and time texts as the
// report writes them. Drawn with QPainter: a PNG through QImage, an SVG through QSvgGenerator, with no window and no
// display.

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
inline constexpr QRgb ChartFreeColor = 0xffcdb8e3u;  // a day's traffic in a plan's free hours, atop its bar
inline constexpr QRgb ChartQuotaColor = 0xff00838fu; // a plan's quota, as its share of a day

// A plan's quota on the traffic's plot: a line at the quota divided by the days of its period, on the bars'
// own scale, so that a day whose counted traffic stands above it went faster than the quota allows.
struct TChartQuota {
    std::uint64_t Bytes = 0;
    int Days = 0; // of the plan's period
    double PerDay() const { return Days > 0 ? static_cast<double>(Bytes) / Days : 0; }
};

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
    // Where the traffic's plot draws a quota's share of a day, perDay bytes: a whole pixel's row.
    double QuotaY(double perDay) const;
    // A bar of the day for a value (pixels whole, so that a PNG has sharp edges), from `base` upward.
    QRectF Bar(const QRectF& area, int day, double value, double scale, double base = 0) const;
};

// "Dialmera: март 2026 г."; for a plan's period "Dialmera: период тарифа 15.12.2026–14.01.2027".
QString ChartTitle(const TMonthReport& report);

// quota: drawn on the traffic's plot, when the month has one.
TChartLayout ChartLayoutOf(const TMonthReport& report, const std::optional<TChartQuota>& quota = {});

// Draws the chart on a painter of TChartLayout::Width x ChartLayoutOf(report).Height pixels.
void DrawMonthChart(QPainter& painter, const TMonthReport& report, const std::optional<TChartQuota>& quota = {});

// The chart in that format. Needs a QGuiApplication (fonts): the program entry makes one, offscreen.
QByteArray MonthChartBytes(const TMonthReport& report, TChartFormat format,
                           const std::optional<TChartQuota>& quota = {});

} // namespace dialmera
