/*
 * Checks the running totals of connection time, which must show hours beyond 24 although a time
 * text wraps at midnight. A total is split in two: a counter of whole hours, and a remainder whose
 * time text supplies the minutes and seconds. AddDuration updates both, and the day and month
 * texts join them behind a fixed prefix. Tables fix the carry rules, one random test compares the
 * total with an integer sum, and another compares the counter with a slow model that works on the
 * texts.
 */
#include "core/Interfase/TimeTotals.h"

#include "core/common/Texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace dialmera;

namespace {
struct Hms {
    int H, M, S;
};

struct TotalCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // characters that GoogleTest allows there, such as letters and digits.
    const char* Name;
    std::vector<Hms> Durations;
    THoursCounter Hours;   // the counter afterwards
    const char* Remainder; // the remainder's time text afterwards
    const char* Shown;     // what follows the prefix
};
} // namespace

class TotalTableTest : public ::testing::TestWithParam<TotalCase> {};

// In LongestDay, 23 + 23 gives 46 hours; the seconds carry a minute, the minutes then reach 119
// and carry an hour, so the counter ends at 47 while the remainder reads 23:59:58.
TEST_P(TotalTableTest, CountsHoursPastADay) {
    const TotalCase& c = GetParam();
    TTimeTotal total;
    for (const Hms& d : c.Durations)
        AddDuration(total, EncodeTime(d.H, d.M, d.S));
    EXPECT_EQ(total.Hours, c.Hours);
    EXPECT_EQ(LongTimeText(total.Time), QString::fromUtf8(c.Remainder));
    // The prefixes are spelled out here instead of taken from the constants, so that a change to a
    // constant is noticed.
    EXPECT_EQ(DayTotalText(total), QStringLiteral("Общее время за день:     ") + QString::fromUtf8(c.Shown));
    EXPECT_EQ(MonthTotalText(total), QStringLiteral("Общее время за месяц:   ") + QString::fromUtf8(c.Shown));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, TotalTableTest,
    ::testing::Values(TotalCase{"Reset", {}, 0, "0:00:00", "0:00:00"},
                      TotalCase{"MinutesCarry", {{0, 50, 0}, {0, 20, 0}}, 1, "1:10:00", "1:10:00"},
                      TotalCase{"SecondsCarryIntoMinutes", {{0, 0, 30}, {0, 59, 30}}, 1, "1:00:00", "1:00:00"},
                      TotalCase{"ThirtyHours", {{10, 0, 0}, {10, 0, 0}, {10, 0, 0}}, 30, "6:00:00", "30:00:00"},
                      TotalCase{"OneDigitHour", {{5, 34, 56}}, 5, "5:34:56", "5:34:56"},
                      TotalCase{"TwoDigitHour", {{12, 0, 0}}, 12, "12:00:00", "12:00:00"},
                      TotalCase{"SecondsCarryWithoutHour", {{0, 10, 45}, {0, 10, 45}}, 0, "0:21:30", "0:21:30"},
                      TotalCase{"ExactlyAnHour", {{0, 59, 59}, {0, 0, 1}}, 1, "1:00:00", "1:00:00"},
                      TotalCase{"JustBelowAnHour", {{0, 59, 58}, {0, 0, 1}}, 0, "0:59:59", "0:59:59"},
                      TotalCase{"LongestDay", {{23, 59, 59}, {23, 59, 59}}, 47, "23:59:58", "47:59:58"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The paddings differ, five spaces against three. An edit that trims or evens them out would fail
// here.
TEST(TimeTotalsTest, PrefixesAreExact) {
    EXPECT_EQ(DayTotalPrefix.size(), 25);
    EXPECT_EQ(MonthTotalPrefix.size(), 24);
    EXPECT_TRUE(DayTotalPrefix.endsWith(QStringLiteral(":     ")));
    EXPECT_TRUE(MonthTotalPrefix.endsWith(QStringLiteral(":   ")));
}

// This overload changes the counter through its reference but leaves the remainder to the caller,
// who must store the returned sum for the next addition.
TEST(TimeTotalsTest, AddDurationChangesTheCounterAndReturnsTheSum) {
    THoursCounter hours = 7;
    const TDateTime remainder = EncodeTime(3, 40, 0);
    const TDateTime sum = AddDuration(hours, remainder, EncodeTime(2, 30, 0));
    EXPECT_EQ(sum, remainder + EncodeTime(2, 30, 0));
    EXPECT_EQ(hours, 10); // 7 + 2 + the carry of 40 + 30 minutes
}

TEST(TimeTotalsTest, ResetStartsAgain) {
    TTimeTotal total;
    AddDuration(total, EncodeTime(9, 9, 9));
    // Both halves have to be cleared: a remainder left behind would still show its minutes and
    // could carry an hour into the next addition.
    total.Reset();
    EXPECT_EQ(total.Hours, 0);
    EXPECT_EQ(total.Time, 0.0);
    EXPECT_EQ(DayTotalText(total), DayTotalPrefix + "0:00:00");
}

// Hours are taken from the duration's time of day, so 25 hours add 1, not 25. Totals are right
// only for durations below a day.
TEST(TimeTotalsTest, ADurationOfADayOrMoreLosesItsWholeDays) {
    TTimeTotal total;
    AddDuration(total, 1.0 + EncodeTime(1, 0, 0));
    EXPECT_EQ(total.Hours, 1);
    EXPECT_EQ(DayTotalText(total), DayTotalPrefix + "1:00:00");
}

TEST(TimeTotalsTest, ARunningTotalWorksOnCopies) {
    // The monitor shows stored totals plus the running connection without changing them.
    TTimeTotal stored;
    AddDuration(stored, EncodeTime(1, 50, 0));
    // The counter is copied first because AddDuration would otherwise raise the stored hours: 50 +
    // 20 minutes carry, taking the copy from 1 to 2.
    THoursCounter copy = stored.Hours;
    const TDateTime shown = AddDuration(copy, stored.Time, EncodeTime(0, 20, 0));
    EXPECT_EQ(DayTotalText(copy, shown), DayTotalPrefix + "2:10:00");
    EXPECT_EQ(DayTotalText(stored), DayTotalPrefix + "1:50:00");
}

// For random lists of whole-second durations below a day, the total shows the exact sum.
TEST(TimeTotalsTest, TheTotalIsTheExactSumForRandomDurations) {
    // The fixed seed makes a failing list come back on the next run with the same standard
    // library.
    std::mt19937 random(20041214);
    std::uniform_int_distribution<int> seconds(0, 86399);
    std::uniform_int_distribution<int> length(0, 120);
    std::uniform_int_distribution<int> form(0, 2);
    for (int list = 0; list < 400; ++list) {
        TTimeTotal total;
        // Kept in integers, so that the reference has no rounding error of its own.
        long long exact = 0;
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            // Short ones are common in a real journal; mix them with long ones.
            const int s = form(random) == 0 ? seconds(random) % 600 : seconds(random);
            exact += s;
            // Durations reach the journal both as encoded times and as sums of one-second steps.
            TDateTime d;
            if (form(random) == 0) {
                d = 0;
                // At most 4999 steps are added one by one, and the rest comes from a single call:
                // 12345 seconds are 2345 steps plus 10000 seconds. That call relies on EncodeTime
                // accepting seconds far above 59, up to 85000 here.
                for (int k = 0; k < s % 5000; ++k)
                    d += OneSecond;
                d += EncodeTime(0, 0, s - s % 5000);
            } else {
                d = EncodeTime(s / 3600, s / 60 % 60, s % 60);
            }
            // Up to 120 inexact values pile up in the remainder, so this also shows that the
            // accumulated error does not upset a carry at a full minute or hour.
            AddDuration(total, d);
        }
        // Hours are neither padded nor wrapped, while minutes and seconds have two digits.
        const QString expected = QStringLiteral("%1:%2:%3")
                                     .arg(exact / 3600)
                                     .arg(exact / 60 % 60, 2, 10, QLatin1Char('0'))
                                     .arg(exact % 60, 2, 10, QLatin1Char('0'));
        ASSERT_EQ(DayTotalText(total), DayTotalPrefix + expected) << "list " << list << " of " << n;
    }
}

// The carry rule read literally from the time texts: the hours from the first two characters (or the first
// alone), the minutes and seconds from the end.
static TDateTime AddByTheTexts(THoursCounter& hours, TDateTime remainder, TDateTime duration) {
    // The remainder's own hours are not added below, since they were counted when it was built up;
    // it matters only for the carry.
    const QString r = LongTimeText(remainder), d = LongTimeText(duration);
    bool two = false;
    // For "5:34:56" the first two characters are "5:", which is no number, so the first character
    // alone is used. "12:00:00" gives 12 directly.
    const int h = d.left(2).toInt(&two);
    hours += two ? h : d.left(1).toInt();
    const int s = r.right(2).toInt() + d.right(2).toInt();
    const int m = r.mid(r.size() - 5, 2).toInt() + d.mid(d.size() - 5, 2).toInt();
    // A carry from the seconds counts as one more minute: 2:58:59 plus 0:01:01 has 60 seconds and
    // 59 minutes, which makes 60 minutes and so one more hour.
    if (s > 59) {
        if (m + 1 > 59)
            ++hours;
    } else if (m > 59) {
        ++hours;
    }
    return remainder + duration;
}

TEST(TimeTotalsTest, AgreesWithTheTextRuleForAnyValue) {
    std::mt19937_64 random(38335);
    // Negative values and values of several days are included on purpose: the two ways must agree
    // even where the total itself would mean little.
    std::uniform_real_distribution<double> anyTime(-3.0, 3.0);
    std::uniform_int_distribution<int> millis(0, 86'400'000 * 2);
    // Values around half a millisecond and just below a full second or day, where rounding decides
    // which second is shown, plus magnitudes too large to hold a time of day and a NaN.
    const std::vector<double> odd{0.0,
                                  -0.0,
                                  1.0,
                                  0.5 / MSecsPerDay,
                                  1.5 / MSecsPerDay,
                                  999.5 / MSecsPerDay,
                                  1.0 - 0.4 / MSecsPerDay,
                                  1e-12,
                                  46371.999999,
                                  1e15,
                                  -1e15,
                                  std::numeric_limits<double>::quiet_NaN()};
    std::vector<double> values = odd;
    for (int i = 0; i < 20000; ++i)
        values.push_back(i % 2 ? anyTime(random) : millis(random) / MSecsPerDay);
    // Both counters start alike and are not reset between values, so they stay equal only while
    // each addition agrees; the assertion stops at the first that does not.
    THoursCounter fast = 3, byText = 3;
    TDateTime remainder = EncodeTime(2, 58, 59);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Both ways must see the same remainder, so it is replaced only after the two calls and
        // the comparison.
        const TDateTime next = AddDuration(fast, remainder, values[i]);
        AddByTheTexts(byText, remainder, values[i]);
        ASSERT_EQ(fast, byText) << "adding " << values[i] << " to " << remainder;
        // Keep the remainder a time that the texts can show.
        remainder = std::isfinite(next) && std::fabs(next) < 1e6 ? next : 0.25;
    }
}
