// A plan that bills traffic: its period, its free hours, the money of its volume.

#include "core/Limits/TrafficPlan.h"
#include "core/common/Texts.h"

#include <gtest/gtest.h>
#include <limits>

using namespace dialmera;

namespace {

struct PeriodCase {
    const char* name;
    TDateTime date;
    int start;
    const char* first;
    const char* last;
};

class PlanPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(PlanPeriodTest, FirstAndLastDay) {
    const PeriodCase& c = GetParam();
    const TDatePeriod period = PlanPeriodOf(c.date, c.start);
    EXPECT_EQ(ShortDateText(period.FirstDay).toStdString(), c.first);
    EXPECT_EQ(ShortDateText(LastDayOf(period)).toStdString(), c.last);
    EXPECT_EQ(period.FirstDay, std::floor(period.FirstDay)) << "whole days";
    EXPECT_EQ(period.EndDay, std::floor(period.EndDay));
    EXPECT_TRUE(period.Holds(std::floor(c.date)));
    // The day after the period is the first of the next one.
    EXPECT_EQ(PlanPeriodOf(period.EndDay, c.start).FirstDay, period.EndDay);
    EXPECT_EQ(PlanPeriodOf(period.FirstDay - 1, c.start).EndDay, period.FirstDay);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, PlanPeriodTest,
    ::testing::Values(PeriodCase{"AcrossTheYearsEnd", EncodeDate(2026, 12, 20), 15, "15.12.2026", "14.01.2027"},
                      PeriodCase{"BeforeTheStartDay", EncodeDate(2027, 1, 10), 15, "15.12.2026", "14.01.2027"},
                      PeriodCase{"ItsLastDayLate", EncodeDate(2027, 1, 14) + EncodeTime(23, 59, 59, 999), 15,
                                 "15.12.2026", "14.01.2027"},
                      PeriodCase{"ItsFirstDay", EncodeDate(2027, 1, 15), 15, "15.01.2027", "14.02.2027"},
                      PeriodCase{"ThroughFebruary", EncodeDate(2027, 3, 1), 15, "15.02.2027", "14.03.2027"},
                      PeriodCase{"CalendarMonth", EncodeDate(2026, 12, 31) + 0.5, 1, "01.12.2026", "31.12.2026"},
                      PeriodCase{"CalendarFebruary", EncodeDate(2027, 2, 28), 1, "01.02.2027", "28.02.2027"},
                      PeriodCase{"LeapFebruary", EncodeDate(2028, 2, 29), 1, "01.02.2028", "29.02.2028"},
                      PeriodCase{"CalendarJanuary", EncodeDate(2027, 1, 1), 1, "01.01.2027", "31.01.2027"},
                      PeriodCase{"LatestStartInFebruary", EncodeDate(2027, 2, 28), 28, "28.02.2027", "27.03.2027"},
                      PeriodCase{"LatestStartBeforeIt", EncodeDate(2027, 2, 27), 28, "28.01.2027", "27.02.2027"},
                      PeriodCase{"LatestStartInALeapYear", EncodeDate(2028, 3, 1), 28, "28.02.2028", "27.03.2028"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
