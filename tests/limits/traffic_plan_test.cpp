// A plan that bills traffic: its period, its free hours, the money of its volume.

#include "core/Limits/TrafficPlan.h"
#include "core/common/Texts.h"

#include <gtest/gtest.h>
#include <limits>

using namespace dialmera;

namespace {

// Checks the traffic billing functions against tables of worked cases. A case struct, an empty
// fixture and one TEST_P body form a suite, and INSTANTIATE_TEST_SUITE_P feeds the rows to that
// body, so a new case is usually just a new row. Plain tests beside them sweep ranges that a table
// can't cover, such as the minutes of a day or a growing byte count. The results build on one
// another: the pace is worked out for a period that PlanPeriodOf returns. Money is compared
// exactly, so prices and units must be chosen to give sums a double holds without rounding.
struct PeriodCase {
    // Becomes the last part of the test's name through the lambda at the end of the instantiation.
    // GoogleTest accepts only letters, digits and underscores there, and no name twice within an
    // instantiation.
    const char* name;
    // May carry a time of day as its fraction: the row at 23:59:59.999 on 14 January still belongs
    // to the period that ends that day.
    TDateTime date;
    // The day of the month on which a period begins. The rows go from 1, a calendar month, to 28,
    // the last day that every month has.
    int start;
    const char* first;
    const char* last;
};

class PlanPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(PlanPeriodTest, FirstAndLastDay) {
    const PeriodCase& c = GetParam();
    const TDatePeriod period = PlanPeriodOf(c.date, c.start);
    // As std::string the text is compared with the C string by content; two char pointers would be
    // compared by address.
    EXPECT_EQ(ShortDateText(period.FirstDay).toStdString(), c.first);
    EXPECT_EQ(ShortDateText(LastDayOf(period)).toStdString(), c.last);
    EXPECT_EQ(period.FirstDay, std::floor(period.FirstDay)) << "whole days";
    EXPECT_EQ(period.EndDay, std::floor(period.EndDay));
    // EndDay is the first day after the period, so a last day of 14.01.2027 goes with an EndDay of
    // 15.01.2027.
    EXPECT_TRUE(period.Holds(std::floor(c.date)));
    // The day after the period is the first of the next one.
    EXPECT_EQ(PlanPeriodOf(period.EndDay, c.start).FirstDay, period.EndDay);
    // Looks the other way: the day before FirstDay lies in the previous period, which must end
    // exactly where this one starts. With the check above, that rules out a gap or an overlap
    // between neighbours.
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

// Windows are given in whole seconds of the day, times as fractions of a day. A window whose end
// is not after its start runs past midnight: 23:00 to 6:00 is 82800 to 21600, and an end of 0
// means up to midnight.
struct FreeCase {
    const char* name;
    std::vector<TFreeWindow> windows;
    // A time of day and whether it must be free. The value std::nextafter(1.0, 0.0) is the largest
    // double below a full day; rounding it to a second would turn it into midnight and give the
    // wrong answer in UntilMidnight and FromMidnight.
    std::vector<std::pair<TDateTime, bool>> times;
};

class FreeTimeTest : public ::testing::TestWithParam<FreeCase> {};

// Seconds since midnight, the unit of a window's edges: At(22, 30) is 81000.
constexpr int At(int hour, int minute) {
    return hour * 3600 + minute * 60;
}

TEST_P(FreeTimeTest, StartIncludedEndExcluded) {
    const FreeCase& c = GetParam();
    for (const auto& [time, free] : c.times)
        EXPECT_EQ(IsFreeTime(c.windows, time), free) << LongTimeText(time).toStdString() << " (" << time << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FreeTimeTest,
    ::testing::Values(FreeCase{"Night",
                               {{At(1, 0), At(7, 0)}},
                               {{EncodeTime(0, 59, 59, 999), false},
                                {EncodeTime(1, 0, 0), true},
                                {EncodeTime(6, 59, 59, 999), true},
                                {EncodeTime(7, 0, 0), false},
                                {EncodeTime(12, 0, 0), false},
                                {0, false}}},
                      FreeCase{"AcrossMidnight",
                               {{At(23, 0), At(6, 0)}},
                               {{EncodeTime(22, 59, 59, 999), false},
                                {EncodeTime(23, 0, 0), true},
                                {EncodeTime(23, 59, 59, 999), true},
                                {std::nextafter(1.0, 0.0), true}, // a hair before midnight is still this day
                                {0, true},
                                {EncodeTime(5, 59, 59, 999), true},
                                {EncodeTime(6, 0, 0), false},
                                {EncodeTime(12, 0, 0), false}}},
                      FreeCase{"UntilMidnight",
                               {{At(23, 0), 0}},
                               {{EncodeTime(23, 30, 0), true}, {std::nextafter(1.0, 0.0), true}, {0, false}}},
                      FreeCase{"FromMidnight",
                               {{0, At(0, 1)}},
                               {{0, true},
                                {EncodeTime(0, 0, 59, 999), true},
                                {EncodeTime(0, 1, 0), false},
                                {std::nextafter(1.0, 0.0), false}}},
                      FreeCase{"SeveralWindows",
                               {{At(13, 0), At(14, 0)}, {At(22, 30), At(1, 0)}},
                               {{EncodeTime(13, 30, 0), true},
                                {EncodeTime(14, 0, 0), false},
                                {EncodeTime(22, 29, 59), false},
                                {EncodeTime(22, 30, 0), true},
                                {EncodeTime(0, 30, 0), true},
                                {EncodeTime(1, 0, 0), false}}},
                      FreeCase{"None", {}, {{0, false}, {EncodeTime(3, 0, 0), false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every hour and minute against a window of every length from 01:00: the edges, not only a few times.
TEST(FreeTimeTest, EveryMinuteOfTheDayAgainstItsWindow) {
    // The lengths are 1, 38, 75 and so on up to 1407 minutes. They stay below 1440, where the
    // window's start and end would be the same second.
    for (int length = 1; length < 24 * 60; length += 37) {
        // The remainder carries an end past midnight into the next day: 1407 minutes from 01:00
        // end at 88020 seconds, which becomes 1620, or 00:27.
        const TFreeWindow window{At(1, 0), (At(1, 0) + length * 60) % 86400};
        for (int minute = 0; minute < 24 * 60; ++minute) {
            // Minutes since the last 01:00, from 0 to 1439. In C++ the remainder of a negative
            // number is negative, hence the added day: 00:30 gives -30, then 1410. The expected
            // answer thus needs no special case for midnight.
            const int since = ((minute - 60) % (24 * 60) + 24 * 60) % (24 * 60);
            const TDateTime time = EncodeTime(minute / 60, minute % 60, 0);
            // ASSERT ends the test at the first wrong minute, where EXPECT could print thousands
            // of failures.
            ASSERT_EQ(IsFreeTime({window}, time), since < length) << length << " " << minute;
        }
    }
}

// Typed as 64 bits so that products such as 5 * GB do not overflow an int.
constexpr std::uint64_t KB = 1024, MB = 1024 * KB, GB = 1024 * MB;

struct VolumeCase {
    const char* name;
    std::uint64_t counted;
    // Empty means that there is no quota and all bytes are charged, while 0 means a quota already
    // used up. At the unit of 100 KB, one byte costs a unit in both cases.
    std::optional<std::uint64_t> quotaLeft;
    // For a megabyte, not for a unit: at 0.5, a unit of 100 KB costs 100 / 1024 * 0.5 =
    // 0.048828125.
    double price;
    // In bytes; a unit of 1 charges to the byte, so half a megabyte at 1 costs 0.5.
    std::uint64_t unit;
    double money;
};

class VolumeCostTest : public ::testing::TestWithParam<VolumeCase> {};

// The quota is taken off first and only the rest is rounded up: 10 MB + 250 KB with 10 MB left
// leaves 250 KB, which is 3 units. The largest 64-bit count must round up to 2^44 megabytes, so
// adding unit - 1 before dividing would overflow and fail that row.
TEST_P(VolumeCostTest, RoundedUpToWholeUnitsBeyondTheQuota) {
    const VolumeCase& c = GetParam();
    EXPECT_EQ(VolumeCost(c.counted, c.quotaLeft, c.price, c.unit), c.money);
}

// A 100 KB unit is 100/1024 of a megabyte: 0.09765625, exact, and so is every sum below.
INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeCostTest,
    ::testing::Values(VolumeCase{"Nothing", 0, std::nullopt, 0.5, 100 * KB, 0},
                      VolumeCase{"OneByteIsAUnit", 1, std::nullopt, 0.5, 100 * KB, 100.0 / 1024 * 0.5},
                      VolumeCase{"AWholeUnit", 100 * KB, std::nullopt, 0.5, 100 * KB, 0.048828125},
                      VolumeCase{"AByteMoreIsTwo", 100 * KB + 1, std::nullopt, 0.5, 100 * KB, 0.09765625},
                      VolumeCase{"WithinTheQuota", 3 * MB, 5 * MB, 0.5, 100 * KB, 0},
                      VolumeCase{"ToTheQuota", MB, MB, 0.5, 100 * KB, 0},
                      VolumeCase{"OneByteBeyond", MB + 1, MB, 0.5, 100 * KB, 0.048828125},
                      VolumeCase{"QuotaUsedUp", 1, 0, 0.5, 100 * KB, 0.048828125},
                      VolumeCase{"BeyondByUnits", 10 * MB + 300 * KB, 10 * MB, 0.5, 100 * KB, 3 * 0.048828125},
                      VolumeCase{"BeyondByUnitsAndAPart", 10 * MB + 250 * KB, 10 * MB, 0.5, 100 * KB, 3 * 0.048828125},
                      VolumeCase{"PartOfAUnitBeyond", 150 * KB, 100 * KB, 0.5, 100 * KB, 0.048828125},
                      VolumeCase{"NothingWithTheQuotaUsedUp", 0, 0, 0.5, 100 * KB, 0},
                      VolumeCase{"NoUnitExactBytes", MB / 2, std::nullopt, 1, 1, 0.5},
                      VolumeCase{"AMegabyteUnit", 10 * MB + 1, std::nullopt, 2.5, MB, 27.5},
                      VolumeCase{"FiveGigabytes", 5 * GB, std::nullopt, 0.5, 100 * KB, 2560.009765625},
                      VolumeCase{"FreeOfMoney", 5 * GB, std::nullopt, 0, 100 * KB, 0},
                      // The help's examples: 1 234 567 bytes are 13 units of 100 KB; 300 MB with 220 MB of a
                      // 5 GB quota left are 80 MB beyond it, at 2 a megabyte.
                      VolumeCase{"HelpsPricePerMegabyte", 1'234'567, std::nullopt, 0.5, 100 * KB, 0.634765625},
                      VolumeCase{"HelpsTimePlanWithACap", 300 * MB, 220 * MB, 2, MB, 160},
                      VolumeCase{"TheLargestCount", std::numeric_limits<std::uint64_t>::max(), std::nullopt, 1, MB,
                                 17592186044416.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Shares its name with the parameterized suite without a clash, since that one is registered with
// its prefix as Cases/VolumeCostTest. The steps below build on one another: a limit once set stays
// set for the later checks, so their order matters.
TEST(VolumeCostTest, UnderTheFilesLines) {
    TLimits limits;
    EXPECT_EQ(VolumeCost(limits, 5 * GB, 0), 0) << "no price, no money";
    limits.MbPrice = 0.5;
    EXPECT_EQ(VolumeCost(limits, MB + 1, 0), 0.5 * (MB + 1) / MB) << "no unit: to the byte, all of it";
    limits.TrafficUnitBytes = 100 * KB;
    EXPECT_EQ(VolumeCost(limits, 1, 0), 0.048828125);
    EXPECT_EQ(VolumeCost(limits, 1, 7 * GB), 0.048828125) << "without a quota the period's count does not matter";
    limits.TrafficBytes = 2 * MB;
    EXPECT_EQ(VolumeCost(limits, MB, MB), 0) << "the quota left is 1 MB";
    EXPECT_EQ(VolumeCost(limits, MB + 1, MB), 0.048828125);
    // The third argument is what the period had counted before these bytes. Here it exceeds the
    // quota of 2 MB, so the quota left must be 0; an unsigned 2 MB - 3 MB would wrap to a huge
    // quota and charge nothing.
    EXPECT_EQ(VolumeCost(limits, 1, 3 * MB), 0.048828125) << "past the quota before it started";
    EXPECT_EQ(VolumeCost(limits, 2 * MB, 0), 0);
}

// The money grows with the bytes and never goes back: the monitor adds it as the bytes come.
TEST(VolumeCostTest, GrowsByWholeUnitsAsTheBytesCome) {
    double last = 0;
    int steps = 0;
    // A step of 4099 bytes is far smaller than the unit of 102400, so the money can rise by one
    // unit at most between two calls. The last count is 2,094,589, a little short of 2 MB but
    // already within the eleventh unit.
    for (std::uint64_t bytes = 0; bytes <= 2 * MB; bytes += 4099) {
        const double money = VolumeCost(bytes, MB, 0.5, 100 * KB);
        ASSERT_GE(money, last) << bytes;
        if (money > last) {
            ++steps;
            // Exact equality holds because the sums are small multiples of 25/512, which a double
            // stores and subtracts without error.
            EXPECT_EQ(money - last, 0.048828125) << bytes;
        }
        last = money;
    }
    EXPECT_EQ(steps, 11) << "1 MB beyond the quota is 10.24 units, rounded up";
}

struct PaceCase {
    const char* name;
    TDateTime date; // a day of the period, which starts on the 15th, or 1 for a calendar month
    int start;
    // Kept apart from the date that picks the period, so that today can lie before or after it.
    TDateTime today;
    std::uint64_t counted;
    std::optional<std::uint64_t> limit;
    // Filled by position: days elapsed, days in the period, days left, counted, estimate, left,
    // daily allowance. The fourth value stays 0 in the rows, as the test compares Counted with the
    // case's own count.
    TPeriodPace pace;
};

class PeriodPaceTest : public ::testing::TestWithParam<PaceCase> {};

// Today counts both as elapsed and as left, so within the period the two add up to one more than
// its days: 3 + 29 for 31. The estimate is counted * days / elapsed to the nearest byte: 10 * 31 /
// 3 gives 103, and 11 * 31 / 3 gives 114. At the largest count it stays at the 64-bit maximum
// instead of wrapping.
TEST_P(PeriodPaceTest, EstimateLeftAndAllowance) {
    const PaceCase& c = GetParam();
    const TPeriodPace pace = PeriodPaceOf(PlanPeriodOf(c.date, c.start), c.today, c.counted, c.limit);
    EXPECT_EQ(pace.DaysElapsed, c.pace.DaysElapsed);
    EXPECT_EQ(pace.DaysInPeriod, c.pace.DaysInPeriod);
    EXPECT_EQ(pace.DaysLeft, c.pace.DaysLeft);
    EXPECT_EQ(pace.Counted, c.counted);
    EXPECT_EQ(pace.Estimate, c.pace.Estimate);
    // Empty without a limit, and 0 rather than a wrapped difference once the count is past it.
    EXPECT_EQ(pace.Left, c.pace.Left);
    // What is left over the days left, rounded down: 6 MB over 15 days is 419430. It is empty
    // without a limit, and also when no day is left to divide by.
    EXPECT_EQ(pace.DailyAllowance, c.pace.DailyAllowance);
}

// Any day of the period would do; the 20th picks the one from 15.12.2026 to 14.01.2027.
const TDateTime December = EncodeDate(2026, 12, 20);
constexpr auto None = std::nullopt;

// The period of December 2026 from the 15th has 31 days; 1948 MB over 31 days is 65,891,162.8 bytes a day.
INSTANTIATE_TEST_SUITE_P(
    Days, PeriodPaceTest,
    ::testing::Values(
        PaceCase{"ItsFirstDay",
                 December,
                 15,
                 EncodeDate(2026, 12, 15) + 0.75,
                 100 * MB,
                 2 * GB,
                 {1, 31, 31, 0, 3100 * MB, 1948 * MB, 65891162}},
        PaceCase{"ItsLastDay", December, 15, EncodeDate(2027, 1, 14), GB, 2 * GB, {31, 31, 1, 0, GB, GB, GB}},
        PaceCase{"EstimateToTheNearestByteDown",
                 December,
                 15,
                 EncodeDate(2026, 12, 17),
                 10,
                 None,
                 {3, 31, 29, 0, 103, None, None}},
        PaceCase{"EstimateToTheNearestByteUp",
                 December,
                 15,
                 EncodeDate(2026, 12, 17),
                 11,
                 None,
                 {3, 31, 29, 0, 114, None, None}},
        PaceCase{"PastTheLimit",
                 December,
                 15,
                 EncodeDate(2026, 12, 25),
                 3 * GB,
                 2 * GB,
                 {11, 31, 21, 0, 9'077'999'057, 0, 0}},
        PaceCase{"AMonthOfFebruary",
                 EncodeDate(2027, 2, 3),
                 1,
                 EncodeDate(2027, 2, 14),
                 14 * MB,
                 20 * MB,
                 {14, 28, 15, 0, 28 * MB, 6 * MB, 419430}},
        PaceCase{
            "APeriodGoneBy", December, 15, EncodeDate(2027, 2, 1), 5 * GB, 2 * GB, {31, 31, 0, 0, 5 * GB, 0, None}},
        PaceCase{
            "APeriodToCome", December, 15, EncodeDate(2026, 12, 1), 0, 2 * GB, {1, 31, 31, 0, 0, 2 * GB, 2 * GB / 31}},
        PaceCase{"TheLargestCount",
                 December,
                 15,
                 EncodeDate(2026, 12, 15),
                 std::numeric_limits<std::uint64_t>::max(),
                 None,
                 {1, 31, 31, 0, std::numeric_limits<std::uint64_t>::max(), None, None}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The share of the quota as the notices and the report state it: to the nearest per cent, never 100 below the quota.
TEST(QuotaShareTest, NearestPerCentNever100BelowTheQuota) {
    // Of 2 MB, 1,800,000 bytes are 85.8 per cent and give 86, yet one byte short of the quota
    // gives 99, although the nearest is 100. A quota of 0 gives 0, and a share too large for an
    // int stops at its maximum, 2147483647.
    const struct {
        std::uint64_t counted, quota;
        int share;
    } cases[] = {
        {0, 2 * MB, 0},
        {1'800'000, 2 * MB, 86},
        {1'800'000 + 400'000, 2 * MB, 105},
        {2 * MB - 1, 2 * MB, 99},
        {2 * MB, 2 * MB, 100},
        {2 * MB * 199 / 100 + 1, 2 * MB, 199},
        {5 * GB, 0, 0},
        {~std::uint64_t{0}, 1, 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuotaShare(c.counted, c.quota), c.share) << c.counted << " of " << c.quota;
}
