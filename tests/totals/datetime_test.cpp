/*
 * Checks the conversions between calendar dates, times of day and the numbers that stand for them.
 * A date is a count of days from 1899-12-30, which is day 0, and a time is a fraction of a day.
 */
#include "core/common/DateTime.h"

#include <gtest/gtest.h>

using namespace dialmera;

struct DateCase {
    int y, m, d;
    double days;
    int weekday;
    friend void PrintTo(const DateCase& c, std::ostream* os) { *os << c.y << '-' << c.m << '-' << c.d; }
};

class EncodeDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(EncodeDateTest, RoundTripsAndKnowsTheWeekday) {
    const DateCase c = GetParam();
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days);
    int y, m, d;
    DecodeDate(c.days, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
    EXPECT_EQ(DayOfWeek(c.days), c.weekday);
}

// Weekdays count from Monday as 1, so day 0, a Saturday, gives 6. The day before it encodes as -1.
INSTANTIATE_TEST_SUITE_P(Calendar, EncodeDateTest,
                         ::testing::Values(DateCase{1899, 12, 30, 0, 6}, DateCase{1900, 3, 1, 61, 4},
                                           DateCase{2000, 2, 29, 36585, 2}, DateCase{2026, 12, 15, 46371, 2},
                                           DateCase{2026, 12, 19, 46375, 6}, DateCase{1899, 12, 29, -1, 5}));

// The comparisons are exact, with no tolerance: 8 of 24 hours must equal 1.0 / 3.0.
TEST(EncodeTimeTest, MatchesTheSettingsFileDefaults) {
    EXPECT_EQ(EncodeTime(8, 0, 0), 1.0 / 3.0);
    EXPECT_EQ(EncodeTime(20, 0, 0), 5.0 / 6.0);
    EXPECT_EQ(EncodeTime(0, 0, 1), 1000.0 / 86400000.0);
}
