#include "core/Report/MonthChart.h"

#include "core/Interfase/CostTexts.h"
#include "core/Interfase/Journal.h"
#include "core/common/Texts.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <vector>

namespace dialmera {

namespace {

// The left margin also holds the grid's values, right-aligned in its first 72 pixels.
constexpr int Left = 78, Right = 22;
constexpr double BarShare = 0.66; // of a day's column
const QString FontFamily = QStringLiteral("DejaVu Sans");
const QColor TextColor(0x22, 0x22, 0x22);
const QColor MutedColor(0x6b, 0x6b, 0x6b);
const QColor GridColor(0xe3, 0xe3, 0xe3);
const QColor AxisColor(0x99, 0x99, 0x99);
const QColor WeekendColor(0xb0, 0x30, 0x30);

const char* const MonthNames[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                  "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed layout whatever
// the resolution of the paint device.
QFont Font(int pixels, bool bold = false) {
    QFont font(FontFamily);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// What one day holds: the journal's money, time and known traffic, and the running connection's when it is
// of that day.
struct TDayValues {
    bool Records = false;
    double Cost = 0;
    std::int64_t Seconds = 0;
    QString CostText, TimeText, TrafficText; // the traffic's empty where none of the day is known
    double RunningCost = 0;
    std::int64_t RunningSeconds = 0;
    bool TrafficKnown = false; // of a record of the day
    double Traffic = 0;
    bool RunningTrafficKnown = false;
    double RunningTraffic = 0;
    double Free = 0; // of Traffic, moved in a plan's free hours
};

// Negative, infinite and NaN values become 0, so one damaged figure can neither spoil the maximum
// the scale is computed from nor turn a bar downwards. The labels are made from the raw values
// instead.
double Finite(double v) {
    return std::isfinite(v) && v > 0 ? v : 0;
}

// A value of the traffic's axis as a count of bytes.
std::uint64_t Bytes(double v) {
    return v >= 18446744073709551615.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(std::round(Finite(v)));
}

std::vector<TDayValues> DayValues(const TMonthReport& report, int days) {
    std::vector<TDayValues> values(static_cast<std::size_t>(days) + 1);
    std::vector<const TReportDay*> journalDays(values.size(), nullptr);
    for (const TReportDay& day : report.Days) {
        const auto i = static_cast<std::size_t>(std::floor(day.Date) - report.Period.FirstDay) + 1;
        TDayValues& v = values[i];
        journalDays[i] = &day;
        v.Records = true;
        v.Cost = Finite(day.Cost);
        v.Seconds = ShownSeconds(day.Time);
        v.CostText = MoneyText(day.Cost);
        v.TimeText = HoursText(day.Time);
        v.TrafficKnown = day.Traffic.Known > 0;
        v.Traffic = static_cast<double>(day.Traffic.Total());
        v.Free = std::min(v.Traffic, static_cast<double>(day.Free.Total()));
        if (v.TrafficKnown)
            v.TrafficText = TrafficText(day.Traffic.Total());
    }
    if (report.Running) {
        const auto i = static_cast<std::size_t>(std::floor(report.Running->Date) - report.Period.FirstDay) + 1;
        TDayValues& v = values[i];
        v.RunningCost = Finite(report.Running->Cost);
        v.RunningSeconds = std::llround(Finite(report.Running->Duration) * SecsPerDay);
        // The label gives the figure of the whole bar, the journal's and the running connection's together.
        if (const TReportDay* day = journalDays[i]) {
            TTimeTotal time = day->Time;
            AddDuration(time, report.Running->Duration);
            v.CostText = MoneyText(day->Cost + report.Running->Cost);
            v.TimeText = HoursText(time);
        } else {
            v.CostText = MoneyText(report.Running->Cost);
            v.TimeText = LongTimeText(report.Running->Duration);
        }
        if (report.RunningTraffic) {
            TTrafficSum traffic = journalDays[i] ? journalDays[i]->Traffic : TTrafficSum{};
            traffic.Add(*report.RunningTraffic);
            v.RunningTrafficKnown = true;
            v.RunningTraffic = static_cast<double>(traffic.Total()) - v.Traffic;
            v.TrafficText = TrafficText(traffic.Total());
        }
    }
    return values;
}

// Grid steps: 1, 2 or 5 times a power of ten for money; whole minutes and hours for time.
double MoneyStep(double top) {
    // A step of at least a fifth of top gives at most five lines above the axis. For top = 63, raw
    // is 12.6 and power 10; 1 * 10 is too small, so the step is 20 and the lines stand at 0, 20,
    // 40 and 60. top must be above zero for the logarithm, which the fallback scale in
    // ChartLayoutOf ensures for a month without money.
    const double raw = top / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= raw)
            return m * power;
    // Reached when raw is over 5 * power: top = 35 gives raw 7, power 1 and a step of 10.
    return 10 * power;
}

// Bytes: 1, 2 or 5 times a power of ten of the unit the step is written in (Б, КБ, МБ, ГБ of 1024), so that
// the axis reads in round figures of one unit.
double TrafficStep(double top) {
    const double raw = std::max(1.0, top / 5);
    double unit = 1;
    for (int i = 0; i < 3 && raw >= unit * 1024; ++i)
        unit *= 1024;
    return std::max(1.0, unit * MoneyStep(top / unit));
}

double TimeStep(double top) {
    for (const double s : {60.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0, 10800.0, 21600.0, 43200.0})
        if (top / s <= 5)
            return s;
    return 86400;
}

enum class TPanelKind { Money, Time, Traffic };

// One of the plots, money above, time below it and traffic at the bottom, with what its steps draw.
struct TPanel {
    QRectF Area;
    double Scale;
    double (*Step)(double);
    QString (*TickText)(double);
    QRgb Color;
    bool Rotated; // value labels turned upright where they are wider than a column
    TPanelKind Kind;
    QString Title;
    QString Estimate;  // the estimate's text beside the title, empty without one
    double PerDay = 0; // the estimate's share of one day, 0 without one
    QString Note;      // a text beside the title without the estimate's line
    double Quota = 0;  // a plan's quota as its share of a day, 0 without one
    QString QuotaText; // written over the quota's line

    double Value(const TDayValues& v) const {
        return Kind == TPanelKind::Money  ? v.Cost
               : Kind == TPanelKind::Time ? static_cast<double>(v.Seconds)
                                          : v.Traffic;
    }
    double Running(const TDayValues& v) const {
        return Kind == TPanelKind::Money  ? v.RunningCost
               : Kind == TPanelKind::Time ? static_cast<double>(v.RunningSeconds)
                                          : v.RunningTraffic;
    }
    double Total(const TDayValues& v) const { return Value(v) + Running(v); }
    // A bar of the journal's: a day of records (of known traffic, for the traffic); and one of the running
    // connection's.
    bool HasBar(const TDayValues& v) const { return Kind == TPanelKind::Traffic ? v.TrafficKnown : v.Records; }
    bool HasRunning(const TDayValues& v) const {
        return Kind == TPanelKind::Traffic ? v.RunningTrafficKnown : v.RunningSeconds > 0;
    }
    const QString& Text(const TDayValues& v) const {
        return Kind == TPanelKind::Money ? v.CostText : Kind == TPanelKind::Time ? v.TimeText : v.TrafficText;
    }
};

// What every step of the drawing reads.
struct TChart {
    const TMonthReport& Report;
    TChartLayout Layout;
    std::vector<TDayValues> Values;
    int Today; // the day of the month that is today, 0 for another month
    std::optional<TChartQuota> Quota;
    bool Free = false; // a day has a share of free hours
};

// What the chart is of: "месяц", or a plan's "период".
QString Whole(const TMonthReport& report) {
    return report.PlanPeriod ? QStringLiteral("период") : QStringLiteral("месяц");
}

} // namespace

QString ChartTitle(const TMonthReport& report) {
    if (report.PlanPeriod)
        return QStringLiteral("Dialmera: период тарифа %1").arg(report.PeriodDaysText());
    return QStringLiteral("Dialmera: %1 %2 г.").arg(QString::fromUtf8(MonthNames[report.Month - 1])).arg(report.Year);
}

// Only the ending of the path decides, in either case of letters: "may.PNG" is Png. Any other
// ending gives no format.
std::optional<TChartFormat> ChartFormatOf(const QString& path) {
    if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        return TChartFormat::Png;
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive))
        return TChartFormat::Svg;
    return std::nullopt;
}

// Days count from 1. The width is not rounded, so the columns fill the area exactly and no
// remainder gathers at the right edge.
QRectF TChartLayout::Slot(const QRectF& area, int day) const {
    const double width = area.width() / Days;
    return QRectF(area.left() + (day - 1) * width, area.top(), width, area.height());
}

double TChartLayout::QuotaY(double perDay) const {
    return std::round(TrafficArea.bottom() - perDay * TrafficScale);
}

// value is stacked on base, both in the units of scale. The height is the difference of two
// rounded positions, not a rounded value, so stacked bars meet and end where the rounded sum does.
// With scale 1, base 10.4 and value 10.4, the bar starts at 10 and ends at 21, 11 pixels high;
// rounding the value alone would give 10 and end a pixel short.
QRectF TChartLayout::Bar(const QRectF& area, int day, double value, double scale, double base) const {
    const QRectF slot = Slot(area, day);
    const double width = std::round(slot.width() * BarShare);
    const double left = std::round(slot.center().x() - width / 2);
    const double bottom = area.bottom() - std::round(base * scale);
    // A day with connections always shows a bar, however little it holds.
    const double height = std::max(1.0, std::round((base + value) * scale) - std::round(base * scale));
    return QRectF(left, bottom - height, width, height);
}

TChartLayout ChartLayoutOf(const TMonthReport& report, const std::optional<TChartQuota>& quota) {
    TChartLayout layout;
    layout.Days = static_cast<int>(report.Period.EndDay - report.Period.FirstDay);
    layout.MoneyArea = QRectF(Left, 118, TChartLayout::Width - Left - Right, 222);
    layout.TimeArea = QRectF(Left, 384, TChartLayout::Width - Left - Right, 136);
    if (report.HasTraffic()) {
        layout.TrafficArea = QRectF(Left, 568, TChartLayout::Width - Left - Right, 136);
        layout.Height = TChartLayout::TrafficHeight;
    }

    // The highest bar leaves room above it for its label.
    const std::vector<TDayValues> values = DayValues(report, layout.Days);
    double money = 0, seconds = 0, bytes = 0;
    qreal moneyLabel = 0, timeLabel = 0, trafficLabel = 0;
    const QFontMetricsF metrics(Font(11));
    const double column = layout.MoneyArea.width() / layout.Days;
    for (const TDayValues& v : values) {
        money = std::max(money, v.Cost + v.RunningCost);
        seconds = std::max(seconds, static_cast<double>(v.Seconds + v.RunningSeconds));
        bytes = std::max(bytes, v.Traffic + v.RunningTraffic);
        moneyLabel = std::max(moneyLabel, metrics.horizontalAdvance(v.CostText));
        timeLabel = std::max(timeLabel, metrics.horizontalAdvance(v.TimeText));
        trafficLabel = std::max(trafficLabel, metrics.horizontalAdvance(v.TrafficText));
    }
    if (report.Estimate) {
        money = std::max(money, Finite(report.Estimate->Cost) / report.Estimate->DaysInMonth);
        seconds = std::max(seconds, static_cast<double>(report.Estimate->Seconds) / report.Estimate->DaysInMonth);
    }
    if (quota)
        bytes = std::max(bytes, quota->PerDay());
    const auto room = [&](qreal label) { return (label > column - 2 ? label : metrics.height()) + 6; };
    layout.MoneyScale = (layout.MoneyArea.height() - room(moneyLabel)) / (money > 0 ? money : 10.0);
    layout.TimeScale = (layout.TimeArea.height() - room(timeLabel)) / (seconds > 0 ? seconds : 3600.0);
    if (layout.HasTraffic())
        layout.TrafficScale =
            (layout.TrafficArea.height() - room(trafficLabel)) / (bytes > 0 ? bytes : 1024.0 * 1024.0);
    return layout;
}

namespace {

// The title and the month's totals, as the report writes them.
void DrawTitle(QPainter& p, const TMonthReport& report) {
    p.setPen(TextColor);
    p.setFont(Font(22, true));
    p.drawText(QRectF(Left, 14, TChartLayout::Width - Left - Right, 30), Qt::AlignLeft | Qt::AlignVCenter,
               ChartTitle(report));
    p.setFont(Font(13));
    QString totals = QStringLiteral("Подключений: %1    Время: %2    Расходы: %3 единиц")
                         .arg(report.Connections)
                         .arg(HoursText(report.Time), MoneyText(report.Cost));
    if (report.Running)
        totals += QStringLiteral("    Идёт подключение: %1, %2 единиц")
                      .arg(LongTimeText(report.Running->Duration), MoneyText(report.Running->Cost)) +
                  (report.RunningTraffic ? QStringLiteral(", ") + TrafficText(TrafficTotal(*report.RunningTraffic))
                                         : QString());
    p.setPen(MutedColor);
    p.drawText(QRectF(Left, 48, TChartLayout::Width - Left - Right, 20), Qt::AlignLeft | Qt::AlignVCenter, totals);
    if (report.Estimate)
        p.drawText(
            QRectF(Left, 68, TChartLayout::Width - Left - Right, 20), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("Прогноз на весь %1 при нынешнем темпе: время %2, расходы %3 единиц")
                .arg(Whole(report), SecondsText(report.Estimate->Seconds), RoundedMoneyText(report.Estimate->Cost)));
}

// Today's columns, behind everything else.
void DrawTodayColumns(QPainter& p, const TChart& chart) {
    if (chart.Today > 0)
        for (const QRectF& area : {chart.Layout.MoneyArea, chart.Layout.TimeArea, chart.Layout.TrafficArea})
            if (!area.isEmpty())
                p.fillRect(chart.Layout.Slot(area, chart.Today), QColor::fromRgb(ChartTodayColor));
}

// The money's plot, the time's and, for a month with traffic, the traffic's, each with its labels turned
// upright where one is wider than a column.
std::vector<TPanel> Panels(const TChart& chart) {
    const TChartLayout& layout = chart.Layout;
    const QFontMetricsF label(Font(11));
    const double column = layout.MoneyArea.width() / layout.Days;
    bool moneyRotated = false, timeRotated = false, trafficRotated = false;
    for (const TDayValues& v : chart.Values) {
        moneyRotated = moneyRotated || label.horizontalAdvance(v.CostText) > column - 2;
        timeRotated = timeRotated || label.horizontalAdvance(v.TimeText) > column - 2;
        trafficRotated = trafficRotated || label.horizontalAdvance(v.TrafficText) > column - 2;
    }
    std::vector<TPanel> panels = {
        {layout.MoneyArea, layout.MoneyScale, MoneyStep, [](double v) { return MoneyText(v); }, ChartMoneyColor,
         moneyRotated, TPanelKind::Money, QStringLiteral("Расходы за день, единиц"), QString(), 0, QString(), 0,
         QString()},
        {layout.TimeArea, layout.TimeScale, TimeStep,
         [](double v) { return SecondsText(static_cast<std::int64_t>(v)); }, ChartTimeColor, timeRotated,
         TPanelKind::Time, QStringLiteral("Время за день"), QString(), 0, QString(), 0, QString()},
    };
    if (layout.HasTraffic()) {
        const TMonthReport& r = chart.Report;
        TPanel traffic{layout.TrafficArea,
                       layout.TrafficScale,
                       TrafficStep,
                       [](double v) { return TrafficText(Bytes(v)); },
                       ChartTrafficColor,
                       trafficRotated,
                       TPanelKind::Traffic,
                       QStringLiteral("Трафик за день"),
                       QString(),
                       0,
                       QString(),
                       0,
                       QString()};
        // Of the records whose traffic is known; those whose is not are counted, never drawn as 0.
        if (r.Traffic.Known > 0)
            traffic.Note = QStringLiteral("за %1 по журналу: %2 (принято %3, отправлено %4)")
                               .arg(Whole(r), TrafficText(r.Traffic.Total()), TrafficText(r.Traffic.Traffic.Received),
                                    TrafficText(r.Traffic.Traffic.Sent));
        if (r.Traffic.Known < r.Connections)
            traffic.Note += (traffic.Note.isEmpty() ? QString() : QStringLiteral("; ")) +
                            QStringLiteral("неизвестен у %1 из %2 подключений")
                                .arg(r.Connections - r.Traffic.Known)
                                .arg(r.Connections);
        if (chart.Quota) {
            traffic.Quota = chart.Quota->PerDay();
            traffic.QuotaText = QStringLiteral("квота: %1 за %2 дн., %3 в день")
                                    .arg(CoarseTrafficText(chart.Quota->Bytes))
                                    .arg(chart.Quota->Days)
                                    .arg(CoarseTrafficText(Bytes(traffic.Quota)));
        }
        panels.push_back(traffic);
    }
    if (chart.Report.Estimate) {
        const TMonthEstimate& e = *chart.Report.Estimate;
        panels[0].PerDay = Finite(e.Cost) / e.DaysInMonth;
        panels[1].PerDay = static_cast<double>(e.Seconds) / e.DaysInMonth;
        panels[0].Estimate =
            QStringLiteral("прогноз: %1 единиц за %2, в среднем %3 в день")
                .arg(RoundedMoneyText(e.Cost), Whole(chart.Report), RoundedMoneyText(panels[0].PerDay));
        panels[1].Estimate =
            QStringLiteral("прогноз: %1 за %2, в среднем %3 в день")
                .arg(SecondsText(e.Seconds), Whole(chart.Report), SecondsText(std::llround(panels[1].PerDay)));
    }
    return panels;
}

// The plot's title, and on the same line the estimate with a sample of its line.
void DrawPanelTitle(QPainter& p, const TPanel& panel) {
    const QRectF& area = panel.Area;
    p.setPen(TextColor);
    p.setFont(Font(13, true));
    p.drawText(QRectF(area.left(), area.top() - 26, area.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, panel.Title);
    if (!panel.Note.isEmpty()) {
        p.setFont(Font(12));
        p.drawText(QRectF(area.left(), area.top() - 26, area.width(), 20), Qt::AlignRight | Qt::AlignVCenter,
                   panel.Note);
    }
    if (panel.Estimate.isEmpty())
        return;
    p.setFont(Font(12));
    const QRectF text(area.left(), area.top() - 26, area.width(), 20);
    const qreal width = QFontMetricsF(Font(12)).horizontalAdvance(panel.Estimate);
    p.setPen(QPen(QColor::fromRgb(ChartEstimateColor), 2, Qt::DashLine));
    p.drawLine(QPointF(area.right() - width - 40, text.center().y()),
               QPointF(area.right() - width - 8, text.center().y()));
    p.setPen(TextColor);
    p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, panel.Estimate);
}

// The value axis: the grid and its values; then the estimate, the month's total at the pace so far, as its
// share of one day.
void DrawAxis(QPainter& p, const TPanel& panel) {
    const QRectF& area = panel.Area;
    const double top = area.height() / panel.Scale;
    const double step = panel.Step(top);
    p.setFont(Font(11));
    for (double v = 0; v <= top + 1e-9; v += step) {
        const double y = std::round(area.bottom() - v * panel.Scale);
        p.setPen(v == 0 ? AxisColor : GridColor);
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(MutedColor);
        p.drawText(QRectF(0, y - 8, area.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter, panel.TickText(v));
    }
    if (panel.PerDay > 0) {
        const double y = std::round(area.bottom() - panel.PerDay * panel.Scale);
        p.setPen(QPen(QColor::fromRgb(ChartEstimateColor), 2, Qt::DashLine));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
}

// The quota's share of a day, over the bars, with its text at its right end on the background.
void DrawQuota(QPainter& p, const TChart& chart, const TPanel& panel) {
    if (panel.Quota <= 0)
        return;
    const QRectF& area = panel.Area;
    const double y = chart.Layout.QuotaY(panel.Quota);
    p.setPen(QPen(QColor::fromRgb(ChartQuotaColor), 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    p.setFont(Font(11));
    const qreal width = QFontMetricsF(Font(11)).horizontalAdvance(panel.QuotaText) + 6;
    const QRectF box(area.right() - width, y - 17, width, 14);
    p.fillRect(box, QColor::fromRgb(ChartBackground));
    p.setPen(QColor::fromRgb(ChartQuotaColor));
    p.drawText(box, Qt::AlignCenter, panel.QuotaText);
}

// The bars: the journal's (a plan's free share atop), then the running connection's on top of its day's; the quota's
// line; then each day's text above its bars, on the background's colour where it crosses a line.
void DrawBars(QPainter& p, const TChart& chart, const TPanel& panel) {
    const TChartLayout& layout = chart.Layout;
    const QRectF& area = panel.Area;
    p.setPen(Qt::NoPen);
    for (int day = 1; day <= layout.Days; ++day) {
        const TDayValues& v = chart.Values[static_cast<std::size_t>(day)];
        const double value = panel.Value(v);
        if (panel.HasBar(v)) {
            // The free hours' share atop the counted traffic, which the quota's line is read against.
            const double free = panel.Kind == TPanelKind::Traffic ? v.Free : 0;
            p.setBrush(QColor::fromRgb(panel.Color));
            p.drawRect(layout.Bar(area, day, value - free, panel.Scale));
            if (free > 0) {
                p.setBrush(QColor::fromRgb(ChartFreeColor));
                p.drawRect(layout.Bar(area, day, free, panel.Scale, value - free));
            }
        }
        if (panel.HasRunning(v)) {
            p.setBrush(QColor::fromRgb(ChartRunningColor));
            p.drawRect(layout.Bar(area, day, panel.Running(v), panel.Scale, panel.HasBar(v) ? value : 0));
        }
    }
    // Over the bars, under their texts.
    DrawQuota(p, chart, panel);
    const QFontMetricsF label(Font(11));
    p.setFont(Font(11));
    for (int day = 1; day <= layout.Days; ++day) {
        const TDayValues& v = chart.Values[static_cast<std::size_t>(day)];
        const QString& text = panel.Text(v);
        if (text.isEmpty())
            continue;
        const double barTop = area.bottom() - std::max(1.0, std::round(panel.Total(v) * panel.Scale));
        const QRectF slot = layout.Slot(area, day);
        const qreal width = label.horizontalAdvance(text) + 4;
        p.save();
        if (panel.Rotated) {
            p.translate(slot.center().x(), barTop - 3);
            p.rotate(-90);
        } else {
            p.translate(slot.center().x() + width / 2, barTop - 9);
        }
        const QRectF box(-2 - (panel.Rotated ? 0 : width), -7, width, 14);
        p.fillRect(box, QColor::fromRgb(day == chart.Today ? ChartTodayColor : ChartBackground));
        p.setPen(TextColor);
        p.drawText(box, Qt::AlignCenter, text);
        p.restore();
    }
}

// The days of the month under the lower plot; Saturdays and Sundays in red, today marked.
void DrawDayAxis(QPainter& p, const TChart& chart) {
    const TChartLayout& layout = chart.Layout;
    p.setFont(Font(11));
    for (int day = 1; day <= layout.Days; ++day) {
        const QRectF slot = layout.Slot(layout.LowestArea(), day);
        const int weekday = DayOfWeek(chart.Report.Period.FirstDay + day - 1);
        p.setPen(weekday == 0 || weekday == 6 ? WeekendColor : TextColor);
        p.setFont(Font(11, day == chart.Today));
        int year, month, dayOfMonth;
        DecodeDate(chart.Report.Period.FirstDay + day - 1, year, month, dayOfMonth);
        p.drawText(QRectF(slot.left() - 4, slot.bottom() + 4, slot.width() + 8, 16), Qt::AlignCenter,
                   QString::number(dayOfMonth));
    }
    if (chart.Today > 0) {
        const QRectF slot = layout.Slot(layout.LowestArea(), chart.Today);
        const QRectF mark(slot.center().x() - 30, slot.bottom() + 21, 60, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(ChartTodayColor));
        p.drawRect(mark);
        p.setPen(TextColor);
        p.setFont(Font(11));
        p.drawText(mark, Qt::AlignCenter, QStringLiteral("сегодня"));
    }
}

// The legend: a key for each colour the chart shows.
void DrawLegend(QPainter& p, const TChart& chart) {
    struct TKey {
        QRgb Color;
        QString Text;
        bool Line;
    };
    std::vector<TKey> keys = {{ChartMoneyColor, QStringLiteral("расходы по журналу"), false},
                              {ChartTimeColor, QStringLiteral("время по журналу"), false}};
    if (chart.Layout.HasTraffic())
        keys.push_back({ChartTrafficColor, QStringLiteral("трафик по журналу"), false});
    if (chart.Layout.HasTraffic() && chart.Free)
        keys.push_back({ChartFreeColor, QStringLiteral("трафик в бесплатные часы"), false});
    if (chart.Layout.HasTraffic() && chart.Quota)
        keys.push_back({ChartQuotaColor, QStringLiteral("квота тарифа на день"), true});
    if (chart.Report.Running)
        keys.push_back({ChartRunningColor, QStringLiteral("идущее подключение"), false});
    if (chart.Today > 0)
        keys.push_back({ChartTodayColor, QStringLiteral("сегодня"), false});
    if (chart.Report.Estimate)
        keys.push_back({ChartEstimateColor, QStringLiteral("прогноз: среднее за день"), true});
    p.setFont(Font(12));
    const QFontMetricsF legend(Font(12));
    // In rows as wide as the plots, the last one at the bottom.
    std::vector<QPointF> at;
    double x = Left;
    int row = 0;
    for (const TKey& key : keys) {
        const double width = 28 + legend.horizontalAdvance(key.Text);
        if (x > Left && x + width > TChartLayout::Width - Right) {
            x = Left;
            ++row;
        }
        at.emplace_back(x, row);
        x += width + 24;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const TKey& key = keys[i];
        const double x = at[i].x();
        const double y = chart.Layout.Height - 26 - 20 * (row - at[i].y());
        if (key.Line) {
            p.setPen(QPen(QColor::fromRgb(key.Color), 2, key.Color == ChartQuotaColor ? Qt::SolidLine : Qt::DashLine));
            p.drawLine(QPointF(x, y + 7), QPointF(x + 22, y + 7));
        } else {
            p.setPen(QColor::fromRgb(AxisColor.rgb()));
            p.setBrush(QColor::fromRgb(key.Color));
            p.drawRect(QRectF(x + 4, y, 14, 14));
        }
        p.setPen(TextColor);
        const qreal width = legend.horizontalAdvance(key.Text);
        p.drawText(QRectF(x + 28, y - 2, width + 4, 18), Qt::AlignLeft | Qt::AlignVCenter, key.Text);
    }
}

} // namespace

void DrawMonthChart(QPainter& p, const TMonthReport& report, const std::optional<TChartQuota>& quota) {
    TChart chart{report, ChartLayoutOf(report, quota), {}, report.Estimate ? report.Estimate->DaysElapsed : 0, quota,
                 false};
    chart.Values = DayValues(report, chart.Layout.Days);
    chart.Free = std::any_of(chart.Values.begin(), chart.Values.end(), [](const TDayValues& v) { return v.Free > 0; });

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(QRectF(0, 0, TChartLayout::Width, chart.Layout.Height), QColor::fromRgb(ChartBackground));
    DrawTitle(p, report);
    DrawTodayColumns(p, chart);
    for (const TPanel& panel : Panels(chart)) {
        DrawPanelTitle(p, panel);
        DrawAxis(p, panel);
        DrawBars(p, chart, panel);
    }
    if (report.Days.empty() && !report.Running) {
        p.setPen(MutedColor);
        p.setFont(Font(16));
        p.drawText(chart.Layout.MoneyArea, Qt::AlignCenter,
                   QStringLiteral("В журнале нет подключений за этот %1").arg(Whole(report)));
    }
    DrawDayAxis(p, chart);
    DrawLegend(p, chart);
}

QByteArray MonthChartBytes(const TMonthReport& report, TChartFormat format, const std::optional<TChartQuota>& quota) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const int height = ChartLayoutOf(report, quota).Height;
    if (format == TChartFormat::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(QSize(TChartLayout::Width, height));
        svg.setViewBox(QRect(0, 0, TChartLayout::Width, height));
        svg.setResolution(96); // a pixel of the PNG is a CSS pixel
        svg.setTitle(ChartTitle(report));
        QPainter painter(&svg);
        DrawMonthChart(painter, report, quota);
    } else {
        QImage image(TChartLayout::Width, height, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            DrawMonthChart(painter, report, quota);
        }
        image.save(&buffer, "PNG");
    }
    return bytes;
}

} // namespace dialmera
