/*
 * Checks that the month report and the main window show the same figures for the same files. Each
 * test writes a journal, builds the window over it, then compares a freshly built report with the
 * window's labels. The first test does so for finished records spread over four months, picking
 * one date after another; the second for a running connection, as timer ticks move its checkpoint
 * on.
 */
#include "GuiFixture.h"
#include "core/Interfase/TimeTotals.h"
#include "core/Report/MonthReport.h"
#include "core/Report/ReadOnlyFiles.h"
#include "core/common/Texts.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TStringGrid.h"

#include <QDateEdit>
#include <set>

using namespace dialmera;

namespace {

// The month report and the main window, built over the same files.
class ReportWindowTest : public GuiFixture {
protected:
    // Reads the journal and the checkpoint anew at each call, so a report built in the middle of a
    // connection includes its latest checkpoint.
    TMonthReport Report(int year, int month) const {
        TJournalReader journal;
        return BuildMonthReport(journal, ReadCheckpoint(), year, month, Clock.Today());
    }

    void Pick(TDateTime date) {
        int y, m, d;
        DecodeDate(date, y, m, d);
        Form2->DateTime->setDate(QDate(y, m, d));
        ASSERT_EQ(ShortDateText(date), Form2->DateTime->date().toString(QStringLiteral("dd.MM.yyyy")));
    }

    // The line of the report's day table for this day.
    static QString DayLine(const QString& text, TDateTime date) {
        // The two spaces after the date are part of the match. With no such line the result is
        // empty, which fails the callers' checks.
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (line.startsWith(ShortDateText(date) + QStringLiteral("  ")))
                return line;
        return {};
    }
};

} // namespace

TEST_F(ReportWindowTest, MonthTotalsAndDayLinesEqualTheWindowsLabels) {
    // Records over four months in no date order, durations counted second by second as the monitor counts
    // them, and costs with the binary fractions that sums of prices leave; some days pass 24 hours together.
    std::vector<TConnectionRec> records;
    // A fixed start value gives the same sequence of numbers on each run. Unsigned arithmetic
    // wraps on overflow, and the weak low eight bits are shifted out; the result lies from 0 to n
    // - 1.
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // December appears in two years, so a sum that matched the month number alone would mix them.
    const TDateTime months[] = {EncodeDate(2026, 11, 1), EncodeDate(2026, 12, 1), EncodeDate(2025, 12, 1),
                                EncodeDate(2027, 1, 1)};
    for (int i = 0; i < 240; ++i) {
        const TDateTime date = months[next(4)] + next(28);
        // About one record in ten lasts from 23:59:00 to 23:59:59, the others under four hours, so
        // a second record can take a day past 24 hours.
        const int seconds = next(10) == 0 ? 86399 - static_cast<int>(next(60)) : static_cast<int>(next(4 * 3600));
        TDateTime duration = 0;
        double cost = 0;
        for (int s = 0; s < seconds; ++s) {
            duration = duration + EncodeTime(0, 0, 1);
            cost = cost + 0.0133;
        }
        const TDateTime start = EncodeTime(static_cast<int>(next(24)), static_cast<int>(next(60)), 0);
        records.push_back({date, start, start + duration, duration, RoundMoney(cost)});
    }
    WriteJournal(records);
    CreateWindows();

    for (const TDateTime first : months) {
        int year, month, day;
        DecodeDate(first, year, month, day);
        SCOPED_TRACE(ShortDateText(first).toStdString());
        const TMonthReport report = Report(year, month);
        const QString text = report.Text();

        // Offsets go up to 27, so the 28th is the last day that can hold a record.
        Pick(first + 27);
        EXPECT_EQ(report.MonthTimeText(), Form2->Label4->text());
        EXPECT_EQ(report.MonthCostText(), Form2->Label6->text());
        // The line breaks on both sides require the label's text to be a whole line of the report.
        EXPECT_TRUE(text.contains(QLatin1Char('\n') + Form2->Label4->text() + QLatin1Char('\n'))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1Char('\n') + Form2->Label6->text() + QLatin1Char('\n')));

        // Several records of one day count once here, as the report has one entry per day.
        std::set<TDateTime> days;
        for (const TConnectionRec& r : records)
            if (MonthOf(first).Holds(r.Date))
                days.insert(r.Date);
        ASSERT_EQ(report.Days.size(), days.size());
        for (const TReportDay& d : report.Days) {
            Pick(d.Date);
            const QString shownTime = Form2->Label1->text().mid(DayTotalPrefix.size());
            EXPECT_EQ(HoursText(d.Time), shownTime);
            EXPECT_EQ(DayCostText(MoneyText(d.Cost)), Form2->Label5->text());
            const QString line = DayLine(text, d.Date);
            EXPECT_TRUE(line.contains(QStringLiteral("  ") + shownTime + QStringLiteral("  "))) << line.toStdString();
            EXPECT_TRUE(line.endsWith(QStringLiteral("  ") + MoneyText(d.Cost))) << line.toStdString();
            // The table's header and its empty last row are not connections: two connections make
            // four rows.
            EXPECT_EQ(d.Connections, Form2->Table->RowCount() - 2);
        }
    }
}

TEST_F(ReportWindowTest, TotalsWithTheRunningConnectionEqualTheWindowsLabelsAtEachCheckpoint) {
    // 23:10:00 and 1:49:59 add up to 24:59:59, so the first running second carries the total to 25
    // hours, and 90 seconds bring it to 25:01:29.
    WriteJournal({{EncodeDate(2026, 12, 1), 0.25, 0.25 + EncodeTime(23, 10, 0), EncodeTime(23, 10, 0), 95.33},
                  {EncodeDate(2026, 12, 14), 0.5, 0.5 + EncodeTime(1, 49, 59), EncodeTime(1, 49, 59), 7.41}});
    CreateWindows();
    Settings->SaveInterval = 1;
    Probe.Connections = 1;
    for (int tick = 0; tick < 2 * 90; ++tick) {
        Clock.AdvanceMsecs(500);
        Form2->MainTimerTimer();
        // Two ticks of 500 ms make one second, the save interval, so figures are compared on odd
        // ticks only, from tick 3 on.
        if (tick % 2 == 0 || tick < 2)
            continue;
        // A checkpoint was written on this tick, and the labels updated with it.
        const TMonthReport report = Report(2026, 12);
        // The month's own total leaves the running connection out and stays at 24:59:59; the
        // running texts add the checkpoint to it.
        ASSERT_TRUE(report.Running.has_value());
        EXPECT_EQ(report.MonthTimeText(), QStringLiteral("Общее время за месяц:   24:59:59"));
        EXPECT_EQ(report.RunningTimeText(), Form2->Label4->text()) << tick;
        EXPECT_EQ(report.RunningCostText(), Form2->Label6->text()) << tick;
    }
    EXPECT_EQ(Form2->Label4->text(), QStringLiteral("Общее время за месяц:   25:01:29"));
}
