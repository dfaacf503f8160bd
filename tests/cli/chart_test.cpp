#include "CliFixture.h"
#include "core/Report/MonthChart.h"
#include "core/Report/ReadOnlyFiles.h"

#include <QGuiApplication>
#include <QImage>
#include <QXmlStreamReader>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

using namespace dialmera;

namespace {

// A filled rectangle of the SVG with the fill of the group it is in.
struct TSvgRect {
    QRectF Rect;
    QString Fill;
    QString Transform;
};

struct TSvg {
    QString Error;
    QString Title;
    QStringList Texts; // every <text>, in order
    std::vector<TSvgRect> Rects;
};

TSvg ParseSvg(const QByteArray& bytes) {
    TSvg svg;
    QXmlStreamReader xml(bytes);
    std::vector<std::pair<QString, QString>> groups; // fill, transform of each open <g>
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == QLatin1String("g")) {
                const auto& outer = groups.empty() ? std::pair<QString, QString>() : groups.back();
                groups.emplace_back(a.hasAttribute("fill") ? a.value("fill").toString() : outer.first,
                                    a.hasAttribute("transform") ? a.value("transform").toString() : outer.second);
            } else if (xml.name() == QLatin1String("rect")) {
                svg.Rects.push_back({QRectF(a.value("x").toDouble(), a.value("y").toDouble(),
                                            a.value("width").toDouble(), a.value("height").toDouble()),
                                     groups.empty() ? QString() : groups.back().first,
                                     groups.empty() ? QString() : groups.back().second});
            } else if (xml.name() == QLatin1String("text")) {
                svg.Texts << xml.readElementText();
            } else if (xml.name() == QLatin1String("title")) {
                svg.Title = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("g")) {
            groups.pop_back();
        }
    }
    if (xml.hasError())
        svg.Error = xml.errorString();
    return svg;
}

QString SvgColor(QRgb rgb) {
    return QColor::fromRgb(rgb).name();
}

class ChartTest : public CliFixture {
protected:
    // The report the chart of that month is drawn from, read as the command reads it.
    TMonthReport Report(int year, int month) const {
        TJournalReader journal;
        return BuildMonthReport(journal, ReadCheckpoint(), year, month, Today);
    }

    QByteArray Chart(const QStringList& args, const QString& file) {
        const TRun run = Run(args + QStringList{QStringLiteral("--output"), PathOf(file)});
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "");
        return Get(file);
    }

    // The bars of one colour inside an area, by the day whose column holds their centre.
    static std::map<int, QRectF> Bars(const TSvg& svg, const TChartLayout& layout, const QRectF& area, QRgb color) {
        std::map<int, QRectF> bars;
        for (const TSvgRect& r : svg.Rects) {
            if (r.Fill != SvgColor(color) || !area.contains(r.Rect.center()))
                continue;
            EXPECT_EQ(r.Transform, QStringLiteral("matrix(1,0,0,1,0,0)"));
            const int day = static_cast<int>((r.Rect.center().x() - area.left()) / (area.width() / layout.Days)) + 1;
            EXPECT_EQ(bars.count(day), 0u) << "two bars on day " << day;
            bars[day] = r.Rect;
        }
        return bars;
    }
};

TEST_F(ChartTest, SvgHasOneBarPerDayWithHeightInProportionToItsMoney) {
    const TDateTime nov = EncodeDate(2026, 11, 1);
    WriteJournal({Rec(nov, 9, 0, 0, 600, 10), Rec(nov + 1, 9, 0, 0, 3600, 20), Rec(nov + 4, 9, 0, 0, 60, 3),
                  Rec(nov + 1, 12, 0, 0, 1800, 5.5), Rec(nov + 16, 9, 0, 0, 7200, 0.5),
                  Rec(nov + 30, 9, 0, 0, 60, 1000)}); // December
    const TSvg svg = ParseSvg(Chart({"--chart", "11.2026"}, QStringLiteral("november.svg")));
    ASSERT_EQ(svg.Error, QString());
    const TMonthReport report = Report(2026, 11);
    const TChartLayout layout = ChartLayoutOf(report);
    ASSERT_EQ(layout.Days, 30);

    const std::map<int, double> money = {{1, 10}, {2, 25.5}, {5, 3}, {17, 0.5}};
    const std::map<int, double> seconds = {{1, 600}, {2, 5400}, {5, 60}, {17, 7200}};
    for (const auto& [area, color, values] :
         {std::tuple{layout.MoneyArea, ChartMoneyColor, money}, std::tuple{layout.TimeArea, ChartTimeColor, seconds}}) {
        const std::map<int, QRectF> bars = Bars(svg, layout, area, color);
        ASSERT_EQ(bars.size(), values.size());
        double highest = 0, tallest = 0;
        for (const auto& [day, value] : values)
            if (value > highest) {
                highest = value;
                tallest = bars.at(day).height();
            }
        for (const auto& [day, value] : values) {
            ASSERT_EQ(bars.count(day), 1u) << "no bar on day " << day;
            const QRectF& bar = bars.at(day);
            EXPECT_NEAR(bar.height(), value / highest * tallest, 1.0) << "day " << day;
            EXPECT_NEAR(bar.bottom(), area.bottom(), 0.01) << "day " << day;
            EXPECT_TRUE(layout.Slot(area, day).contains(bar)) << "day " << day;
        }
    }
    // The texts of the days, as the report writes them.
    for (const char* text : {"25,5", "0,5", "1:30:00", "2:00:00"})
        EXPECT_TRUE(svg.Texts.contains(QString::fromUtf8(text))) << text;
}

TEST_F(ChartTest, PngHasItsSizeAndItsBarsWhereTheLayoutPutsThem) {
    // Today is 15.12.2026: days 1 and 14 have records, today a connection is running.
    const TDateTime dec = EncodeDate(2026, 12, 1);
    WriteJournal({Rec(dec, 9, 0, 0, 3600, 40), Rec(dec + 13, 9, 0, 0, 1800, 12)});
    Put(CheckpointFileName, Bytes({Rec(Today, 10, 0, 0, 1200, 8)}));
    const QImage image = QImage::fromData(Chart({"--chart"}, QStringLiteral("december.PNG")), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1000, 600));
    const TChartLayout layout = ChartLayoutOf(Report(2026, 12));
    const auto pixel = [&](QPointF at) { return image.pixel(at.toPoint()) & 0xffffffu; };
    const auto rgb = [](QRgb c) { return c & 0xffffffu; };

    for (const int day : {1, 14}) {
        const double cost = day == 1 ? 40 : 12;
        const QRectF bar = layout.Bar(layout.MoneyArea, day, cost, layout.MoneyScale);
        EXPECT_EQ(pixel(bar.center()), rgb(ChartMoneyColor)) << day;
        EXPECT_EQ(pixel(bar.topLeft() + QPointF(1, 1)), rgb(ChartMoneyColor)) << day;
        EXPECT_EQ(pixel(bar.topLeft() + QPointF(1, -2)), rgb(ChartBackground)) << day;
        EXPECT_EQ(pixel(layout.Bar(layout.TimeArea, day, day == 1 ? 3600 : 1800, layout.TimeScale).center()),
                  rgb(ChartTimeColor))
            << day;
    }
    // Read back: the 40 units of day 1 stand ten thirds as high as the 12 of day 14, within a pixel.
    const auto height = [&](int day) {
        const int x = static_cast<int>(layout.Slot(layout.MoneyArea, day).center().x());
        int y = static_cast<int>(layout.MoneyArea.bottom()) - 1;
        int n = 0;
        for (; y > 0 && pixel(QPointF(x, y)) == rgb(ChartMoneyColor); --y)
            ++n;
        return n;
    };
    EXPECT_NEAR(height(1), height(14) * 40.0 / 12, 1.0);
    EXPECT_NEAR(height(1), 40 * layout.MoneyScale, 1.0);
    // No bar on a day without records; today's column is marked and holds the running connection.
    const QPointF empty(layout.Slot(layout.MoneyArea, 2).center().x(), layout.MoneyArea.bottom() - 3);
    EXPECT_EQ(pixel(empty), rgb(ChartBackground));
    const QRectF running = layout.Bar(layout.MoneyArea, 15, 8, layout.MoneyScale);
    EXPECT_EQ(pixel(running.center()), rgb(ChartRunningColor));
    int marked = 0;
    for (int dy = 0; dy < 40; ++dy)
        marked += pixel(QPointF(layout.Slot(layout.MoneyArea, 15).left() + 1, layout.MoneyArea.top() + dy)) ==
                  rgb(ChartTodayColor);
    EXPECT_GE(marked, 38) << "between the grid lines, today's column is marked";
    // The estimate's dashed line crosses the plot at the day's share of the month's estimate.
    const TMonthReport report = Report(2026, 12);
    ASSERT_TRUE(report.Estimate);
    const double y = std::round(layout.MoneyArea.bottom() - report.Estimate->Cost / 31 * layout.MoneyScale);
    int red = 0;
    for (int x = static_cast<int>(layout.MoneyArea.left()); x < layout.MoneyArea.right(); ++x)
        red += pixel(QPointF(x, y)) == rgb(ChartEstimateColor) || pixel(QPointF(x, y - 1)) == rgb(ChartEstimateColor);
    EXPECT_GT(red, layout.MoneyArea.width() / 3);
}

// The label over a day gives the figure its bar stands for: with a connection running on a day of records,
// journal and running together. A record of values no sound program writes draws nothing and counts nowhere.
TEST_F(ChartTest, TheLabelOverADayWithARunningConnectionIsThatOfTheWholeBar) {
    const TDateTime dec = EncodeDate(2026, 12, 1);
    WriteJournal({Rec(dec, 9, 0, 0, 3600, 40), Rec(Today, 8, 0, 0, 1800, 12.5),
                  Rec(Today, 9, 0, 0, 60, std::numeric_limits<double>::quiet_NaN())});
    Put(CheckpointFileName, Bytes({Rec(Today, 10, 0, 0, 1200, 8.25)}));
    const TSvg svg = ParseSvg(Chart({"--chart"}, QStringLiteral("december.svg")));
    ASSERT_EQ(svg.Error, QString());
    for (const char* text : {"20,75", "0:50:00", "40", "1:00:00"})
        EXPECT_TRUE(svg.Texts.contains(QString::fromUtf8(text))) << text << "\n" << svg.Texts.join(' ').toStdString();
    // (0:30:00 is a line of the time's grid: only the running connection's own time is looked for.)
    for (const char* text : {"12,5", "8,25", "0:20:00", "NAN", "nan"})
        EXPECT_FALSE(svg.Texts.contains(QString::fromUtf8(text))) << text;
    // The bar of today: the journal's 12,5 and the running 8,25 on top, as high as the label says.
    const TChartLayout layout = ChartLayoutOf(Report(2026, 12));
    const std::map<int, QRectF> journal = Bars(svg, layout, layout.MoneyArea, ChartMoneyColor);
    const std::map<int, QRectF> running = Bars(svg, layout, layout.MoneyArea, ChartRunningColor);
    ASSERT_EQ(journal.count(15), 1u);
    ASSERT_EQ(running.count(15), 1u);
    EXPECT_NEAR(journal.at(15).height() + running.at(15).height(), 20.75 * layout.MoneyScale, 1.5);
}

TEST_F(ChartTest, EmptyMonthDrawsAnEmptyChartWithItsTitle) {
    const TSvg svg = ParseSvg(Chart({"--chart=02.2027"}, QStringLiteral("empty.svg")));
    ASSERT_EQ(svg.Error, QString());
    EXPECT_EQ(svg.Title, QStringLiteral("Dialmera: февраль 2027 г."));
    // Qt writes a text in runs of one script: the Latin name, then the Russian rest.
    EXPECT_TRUE(svg.Texts.join(QString()).contains(QStringLiteral("Dialmera: февраль 2027 г.")));
    EXPECT_TRUE(svg.Texts.contains(QStringLiteral("В журнале нет подключений за этот месяц")));
    const TChartLayout layout = ChartLayoutOf(Report(2027, 2));
    EXPECT_EQ(layout.Days, 28);
    EXPECT_TRUE(Bars(svg, layout, layout.MoneyArea, ChartMoneyColor).empty());
    EXPECT_TRUE(Bars(svg, layout, layout.TimeArea, ChartTimeColor).empty());
    // The days are there, the 28th the last of them.
    EXPECT_TRUE(svg.Texts.contains(QStringLiteral("28")));
    EXPECT_FALSE(svg.Texts.contains(QStringLiteral("29")));
}

struct TrafficPanelCase {
    const char* name;
    bool journalTraffic; // days 1 and 3 known, day 5 not
    bool otherMonth;     // traffic of a November record
    bool runningTraffic; // "Process.traffic" of the connection running today
    bool panel;
};

void PrintTo(const TrafficPanelCase& c, std::ostream* os) {
    *os << c.name;
}

class TrafficPanelTest : public ChartTest, public ::testing::WithParamInterface<TrafficPanelCase> {};

// The traffic's plot is under the others exactly when the month has traffic known; a day whose records'
// traffic is not known has no bar there, and no bar of 0 either.
TEST_P(TrafficPanelTest, ThePanelIsThereExactlyWhenTheMonthHasTraffic) {
    const TrafficPanelCase& c = GetParam();
    const TDateTime dec = EncodeDate(2026, 12, 1);
    const std::vector<TConnectionRec> journal = {Rec(EncodeDate(2026, 11, 20), 9, 0, 0, 60, 1),
                                                 Rec(dec, 9, 0, 0, 3600, 40), Rec(dec + 2, 9, 0, 0, 1800, 12),
                                                 Rec(dec + 4, 9, 0, 0, 600, 3)};
    const TConnectionRec running = Rec(Today, 10, 0, 0, 1200, 8);
    WriteJournal(journal);
    Put(CheckpointFileName, Bytes({running}));
    const std::uint64_t MiB = 1024 * 1024;
    QByteArray traffic;
    if (c.otherMonth)
        traffic += TrafficBytes(0, journal[0], {50 * MiB, 0});
    if (c.journalTraffic)
        traffic += TrafficBytes(1, journal[1], {2 * MiB, MiB}) + TrafficBytes(2, journal[2], {MiB / 2, MiB / 2});
    if (!traffic.isEmpty())
        Put(TrafficFileName, traffic);
    if (c.runningTraffic)
        Put(CheckpointTrafficFileName, TrafficBytes(TTrafficRec::NoPosition, running, {MiB, MiB}));

    const QByteArray png = Chart({"--chart"}, QStringLiteral("december.png"));
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_FALSE(image.isNull());
    const TChartLayout layout = ChartLayoutOf(Report(2026, 12));
    EXPECT_EQ(layout.HasTraffic(), c.panel);
    EXPECT_EQ(image.size(), QSize(1000, c.panel ? 800 : 600));
    if (!c.panel) {
        // As without any traffic beside the journal.
        QFile::remove(PathOf(TrafficFileName));
        QFile::remove(PathOf(CheckpointTrafficFileName));
        EXPECT_EQ(Chart({"--chart"}, QStringLiteral("plain.png")), png);
        return;
    }
    const auto pixel = [&](QPointF at) { return image.pixel(at.toPoint()) & 0xffffffu; };
    const auto rgb = [](QRgb color) { return color & 0xffffffu; };
    // The traffic's plot lies under the time's; the days are written under it.
    EXPECT_GT(layout.TrafficArea.top(), layout.TimeArea.bottom() + 30);
    EXPECT_LT(layout.TrafficArea.bottom() + 60, image.height());
    // The pixels of one colour in a day's column of the traffic's plot, from its bottom up.
    const auto column = [&](int day, QRgb color) {
        const int x = static_cast<int>(layout.Slot(layout.TrafficArea, day).center().x());
        int n = 0;
        for (int y = static_cast<int>(layout.TrafficArea.bottom()) - 1; y > layout.TrafficArea.top(); --y)
            n += pixel(QPointF(x, y)) == rgb(color);
        return n;
    };
    EXPECT_EQ(column(5, ChartTrafficColor), 0) << "a day of unknown traffic";
    EXPECT_EQ(column(2, ChartTrafficColor), 0) << "a day without records";
    if (c.journalTraffic) {
        EXPECT_NEAR(column(1, ChartTrafficColor), 3 * MiB * layout.TrafficScale, 1.0);
        EXPECT_NEAR(column(1, ChartTrafficColor), 3 * column(3, ChartTrafficColor), 1.5);
    } else {
        EXPECT_EQ(column(1, ChartTrafficColor), 0);
    }
    // The running connection's traffic on its day, today.
    EXPECT_NEAR(column(15, ChartRunningColor), c.runningTraffic ? 2 * MiB * layout.TrafficScale : 0, 1.0);
    // The day of most traffic stands as high as the plot leaves room for.
    EXPECT_GT(std::max(column(1, ChartTrafficColor), column(15, ChartRunningColor)), layout.TrafficArea.height() / 2);

    // The month's traffic and how many connections have it unknown, beside the plot's title.
    const TSvg svg = ParseSvg(Chart({"--chart"}, QStringLiteral("december.svg")));
    ASSERT_EQ(svg.Error, QString());
    const QString texts = svg.Texts.join(QLatin1Char('|'));
    EXPECT_TRUE(texts.contains(QStringLiteral("Трафик за день"))) << texts.toStdString();
    EXPECT_EQ(texts.contains(QStringLiteral("за месяц по журналу: 4,0 МБ (принято 2,5 МБ, отправлено 1,5 МБ); "
                                            "неизвестен у 1 из 3 подключений")),
              c.journalTraffic)
        << texts.toStdString();
    EXPECT_EQ(texts.contains(QStringLiteral("неизвестен у 3 из 3 подключений")), !c.journalTraffic);
}

INSTANTIATE_TEST_SUITE_P(Traffic, TrafficPanelTest,
                         ::testing::Values(TrafficPanelCase{"NoTrafficFile", false, false, false, false},
                                           TrafficPanelCase{"OnlyAnotherMonthsTraffic", false, true, false, false},
                                           TrafficPanelCase{"SomeDaysKnown", true, true, false, true},
                                           TrafficPanelCase{"OnlyTheRunningConnectionsKnown", false, false, true, true},
                                           TrafficPanelCase{"BothKnown", true, false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartTest, AFileThatCannotBeWrittenEndsWithStatusOneAndLeavesNothing) {
    WriteJournal({Rec(Today, 9, 0, 0, 60, 1)});
    const QByteArray journal = Get(JournalFileName);
    struct TCase {
        QString Path;
        QString Reason;
    };
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("folder.png")));
    for (const TCase& c : {TCase{PathOf(QStringLiteral("missing/chart.png")), QStringLiteral("не найдены")},
                           TCase{PathOf(QStringLiteral("folder.png")), QStringLiteral("это папка, а не файл")}}) {
        const TRun run = Run({"--chart", "--output", c.Path});
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Out, "");
        const QString err = QString::fromStdString(run.Err);
        EXPECT_TRUE(err.startsWith(QStringLiteral("dialmera: Не удаётся записать рисунок в файл «"))) << run.Err;
        EXPECT_TRUE(err.contains(c.Reason)) << run.Err;
    }
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("missing"))));
    EXPECT_EQ(Get(JournalFileName), journal);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{JournalFileName});
}

// A plan on the traffic's plot: the quota's share of a day as a line at its height, and a day's free hours' share
// lighter atop its bar; neither without its line in "limits.conf", and then the chart is the one without the file.
TEST_F(ChartTest, TheQuotaIsALineAtItsShareOfADayAndTheFreeHoursAreAtopTheirBars) {
    const TDateTime dec = EncodeDate(2026, 12, 1);
    const std::uint64_t MiB = 1024 * 1024;
    const std::vector<TConnectionRec> journal = {Rec(dec, 9, 0, 0, 3600, 40), Rec(dec + 2, 3, 0, 0, 1800, 12),
                                                 Rec(dec + 4, 9, 0, 0, 600, 3)};
    WriteJournal(journal);
    Put(TrafficFileName, TrafficBytes(0, journal[0], {2 * MiB, MiB}) + TrafficBytes(1, journal[1], {3 * MiB, MiB}) +
                             TrafficBytes(2, journal[2], {MiB / 2, 0}));
    const QByteArray plain = Chart({"--chart"}, QStringLiteral("plain.png"));
    Put(QStringLiteral("limits.conf"), "month = 500\n");
    EXPECT_EQ(Chart({"--chart"}, QStringLiteral("month-limit.png")), plain) << "no plan line, the chart as before";

    // Day 3 moved 1 MB of its 4 MB in the night's free hours; the quota of 31 MB is 1 MB a day of December.
    Put(QString::fromLatin1(FreeTraffic.Data), TrafficBytes(1, journal[1], {MiB, 0}));
    const QString free = QStringLiteral("free_traffic = 01:00-07:00\n");
    for (const bool quota : {false, true}) {
        Put(QStringLiteral("limits.conf"), (free + (quota ? QStringLiteral("traffic = 31 MB\n") : QString())).toUtf8());
        const QImage image = QImage::fromData(Chart({"--chart"}, QStringLiteral("plan.png")), "PNG");
        ASSERT_FALSE(image.isNull());
        const std::optional<TChartQuota> drawn = quota ? std::optional(TChartQuota{31 * MiB, 31}) : std::nullopt;
        const TChartLayout layout = ChartLayoutOf(Report(2026, 12), drawn);
        const auto pixel = [&](int x, int y) { return image.pixel(x, y) & 0xffffffu; };
        const auto rgb = [](QRgb color) { return color & 0xffffffu; };
        const auto column = [&](int day, QRgb color) {
            const int x = static_cast<int>(layout.Slot(layout.TrafficArea, day).center().x());
            int n = 0;
            for (int y = static_cast<int>(layout.TrafficArea.bottom()) - 1; y > layout.TrafficArea.top(); --y)
                n += pixel(x, y) == rgb(color);
            return n;
        };
        // The free share lighter atop the counted traffic, each as high as its bytes (the quota's line crosses the
        // counted 3 MB); none on the other days.
        const int crossed = quota ? 2 : 0;
        EXPECT_NEAR(column(3, ChartTrafficColor) + crossed, 3 * MiB * layout.TrafficScale, 1.0);
        EXPECT_NEAR(column(3, ChartFreeColor), MiB * layout.TrafficScale, 1.0);
        const int x3 = static_cast<int>(layout.Slot(layout.TrafficArea, 3).center().x());
        const int freeBottom =
            static_cast<int>(layout.TrafficArea.bottom() - std::round(3 * MiB * layout.TrafficScale));
        EXPECT_EQ(pixel(x3, freeBottom - 2), rgb(ChartFreeColor));
        EXPECT_EQ(pixel(x3, freeBottom + 2), rgb(ChartTrafficColor));
        EXPECT_EQ(column(1, ChartFreeColor), 0);
        EXPECT_NEAR(column(1, ChartTrafficColor) + crossed, 3 * MiB * layout.TrafficScale, 1.0);
        EXPECT_EQ(column(5, ChartFreeColor), 0);

        // The quota's line across the plot at 1 MB, over an empty day and behind no text.
        int quotaRows = 0, quotaElsewhere = 0;
        const int x20 = static_cast<int>(layout.Slot(layout.TrafficArea, 20).center().x());
        const int y = static_cast<int>(layout.QuotaY(MiB));
        for (int row = static_cast<int>(layout.TrafficArea.top()); row < layout.TrafficArea.bottom(); ++row)
            (std::abs(row - y) <= 1 ? quotaRows : quotaElsewhere) += pixel(x20, row) == rgb(ChartQuotaColor);
        EXPECT_EQ(quotaRows, quota ? 2 : 0);
        EXPECT_EQ(quotaElsewhere, 0);
        if (quota) {
            EXPECT_NEAR(layout.TrafficArea.bottom() - y, MiB * layout.TrafficScale, 0.5);
            // The scale leaves room for the line when every bar stands below it.
            EXPECT_LT(layout.TrafficArea.top(), y - 20);
        }
    }
    const TSvg svg = ParseSvg(Chart({"--chart"}, QStringLiteral("plan.svg")));
    const QString texts = svg.Texts.join(QLatin1Char('|'));
    EXPECT_TRUE(texts.contains(QStringLiteral("|квота: 31,0 МБ за 31 дн., 1,0 МБ в день|"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("|трафик в бесплатные часы|")));
    EXPECT_TRUE(texts.contains(QStringLiteral("|квота тарифа на день|")));
}

// --chart --period: the plan's period, its days as the calendar numbers them, and its quota's share of a day.
TEST_F(ChartTest, APlansPeriodIsDrawnWithItsOwnDays) {
    Today = EncodeDate(2027, 1, 3);
    const TConnectionRec rec = Rec(EncodeDate(2026, 12, 20), 9, 0, 0, 600, 3);
    WriteJournal({rec});
    Put(TrafficFileName, TrafficBytes(0, rec, {1024 * 1024, 0}));
    Put(QStringLiteral("limits.conf"), "traffic = 62 MB\nperiod_start = 15\n");
    const TSvg svg = ParseSvg(Chart({"--chart", "--period"}, QStringLiteral("period.svg")));
    ASSERT_EQ(svg.Error, QString());
    EXPECT_EQ(svg.Title, QStringLiteral("Dialmera: период тарифа 15.12.2026–14.01.2027"));
    const QString texts = svg.Texts.join(QLatin1Char('|'));
    EXPECT_TRUE(texts.contains(QStringLiteral("|15|16|17|")) && texts.contains(QStringLiteral("|31|1|2|3|")) &&
                texts.contains(QStringLiteral("|13|14|сегодня|")))
        << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("|квота: 62,0 МБ за 31 дн., 2,0 МБ в день|"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("за период по журналу: 1,0 МБ")));
    EXPECT_FALSE(texts.contains(QStringLiteral("месяц"))) << texts.toStdString();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
