/*
 * Checks the conversions between stored numbers and the texts a user reads or types: dates and
 * times, money, typed times and prices, and traffic amounts. Most tests are tables of an input and
 * its expected result, each row run as its own test; the traffic tests loop over a local table
 * instead. The formatters take a number and return a text, while StrToTime and StrToPrice go the
 * other way and throw EConvertError on bad input. Expected numbers are compared exactly, without a
 * tolerance, so a change in the last bit of a parsed or rounded value fails here.
 */
#include "core/Interfase/CostTexts.h"
#include "core/common/Errors.h"
#include "core/common/Texts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dialmera;

// ---- Short date ----

struct DateTextCase {
    // Counted in days from 30.12.1899, with the time of day as the fraction, so 46371.5 is noon on
    // 15.12.2026.
    TDateTime value;
    const char* text;
};

// The case type is shared with the long time suite below, which shows the same kind of value as a
// time.
class ShortDateTextTest : public ::testing::TestWithParam<DateTextCase> {};

TEST_P(ShortDateTextTest, IsDayMonthYear) {
    EXPECT_EQ(ShortDateText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Dates, ShortDateTextTest,
                         ::testing::Values(DateTextCase{0, "30.12.1899"}, DateTextCase{2, "01.01.1900"},
                                           DateTextCase{36585, "29.02.2000"}, DateTextCase{46371, "15.12.2026"},
                                           // The time of day does not move the date.
                                           DateTextCase{46371.999, "15.12.2026"},
                                           DateTextCase{EncodeDate(2026, 1, 9), "09.01.2026"}));

// ---- Long time ----

class LongTimeTextTest : public ::testing::TestWithParam<DateTextCase> {};

// Only the hour goes without a leading zero; minutes and seconds keep two digits, as in 9:05:07.
TEST_P(LongTimeTextTest, IsHoursWithoutLeadingZero) {
    EXPECT_EQ(LongTimeText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Times, LongTimeTextTest,
                         ::testing::Values(DateTextCase{0, "0:00:00"}, DateTextCase{EncodeTime(8, 0, 0), "8:00:00"},
                                           DateTextCase{EncodeTime(9, 5, 7), "9:05:07"},
                                           DateTextCase{EncodeTime(23, 59, 59), "23:59:59"},
                                           // Seconds are cut, not rounded.
                                           DateTextCase{EncodeTime(12, 34, 56, 500), "12:34:56"},
                                           DateTextCase{EncodeTime(23, 59, 59, 999), "23:59:59"},
                                           // A value of a day or more shows its time of day.
                                           DateTextCase{1 + EncodeTime(1, 2, 3), "1:02:03"},
                                           DateTextCase{46371.5, "12:00:00"},
                                           // Less than half a millisecond before midnight is midnight.
                                           DateTextCase{1 - 0.4 / MSecsPerDay, "0:00:00"}));

TEST(LongTimeTextSumTest, SumsOfSecondStepsReadAsWholeSeconds) {
    // The monitor adds 1/86400 per second; the sum lies a hair off the exact value.
    TDateTime sum = 0;
    for (int i = 1; i <= 3600; ++i) {
        sum += OneSecond;
        if (i == 60) {
            EXPECT_EQ(LongTimeText(sum), "0:01:00");
        }
        // Were the sum cut to seconds directly, one lying slightly below 1799 steps would read
        // 0:29:58. Rounding to the millisecond first absorbs that error.
        if (i == 1799) {
            EXPECT_EQ(LongTimeText(sum), "0:29:59");
        }
    }
    EXPECT_EQ(LongTimeText(sum), "1:00:00");
}

// ---- Money text ----

struct MoneyCase {
    double value;
    const char* text;
};

class MoneyTextTest : public ::testing::TestWithParam<MoneyCase> {};

// The text carries at most 15 significant digits without trailing zeros, which hides binary noise:
// 0.1 + 0.2 is stored as 0.30000000000000004 and reads 0,3. Negative zero loses its sign.
TEST_P(MoneyTextTest, IsGeneralDecimalTextWithComma) {
    EXPECT_EQ(MoneyText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Money, MoneyTextTest,
    ::testing::Values(MoneyCase{0, "0"}, MoneyCase{-0.0, "0"}, MoneyCase{20, "20"}, MoneyCase{100, "100"},
                      MoneyCase{12.5, "12,5"}, MoneyCase{0.1 + 0.2, "0,3"}, MoneyCase{-1.5, "-1,5"},
                      MoneyCase{1.0 / 3.0, "0,333333333333333"}, MoneyCase{2.0 / 3.0, "0,666666666666667"},
                      MoneyCase{16.0 / 3600.0, "0,00444444444444444"}, MoneyCase{1234567.89, "1234567,89"},
                      MoneyCase{123456789012345.0, "123456789012345"}, MoneyCase{0.00001, "0,00001"},
                      // Past 15 digits or below 0.00001 the text turns to an exponent.
                      MoneyCase{1e15, "1E15"}, MoneyCase{1.5e-6, "1,5E-6"}, MoneyCase{-2.5e20, "-2,5E20"}));

// ---- Rounded money ----

class RoundMoneyTest : public ::testing::TestWithParam<MoneyCase> {};

TEST_P(RoundMoneyTest, RoundsTheEighteenDigitTextToCents) {
    // The case's text is the expected result.
    EXPECT_EQ(MoneyText(RoundMoney(GetParam().value)), GetParam().text);
    // The direct text must agree with formatting the rounded number, so both ways are held to the
    // same expected text.
    EXPECT_EQ(RoundedMoneyText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Money, RoundMoneyTest,
    ::testing::Values(MoneyCase{0, "0"}, MoneyCase{0.004, "0"}, MoneyCase{0.001, "0"}, MoneyCase{0.005, "0,01"},
                      MoneyCase{0.25, "0,25"}, MoneyCase{0.125, "0,13"}, MoneyCase{-0.125, "-0,13"},
                      // Stored a hair below the half (1.00499999999999989...): the 18-digit text rounds down.
                      MoneyCase{1.005, "1"}, MoneyCase{2.675, "2,67"}, MoneyCase{0.285, "0,28"},
                      MoneyCase{std::nextafter(12.345, 0.0), "12,34"},
                      // Stored a hair above the half (12.3450000000000006...): rounds up.
                      MoneyCase{12.345, "12,35"}, MoneyCase{99.995, "100"}, MoneyCase{0.135, "0,14"},
                      MoneyCase{10.456, "10,46"}, MoneyCase{0.1 + 0.2, "0,3"}, MoneyCase{123456.789, "123456,79"},
                      MoneyCase{20, "20"}, MoneyCase{9.999, "10"}, MoneyCase{1234567890123.456, "1234567890123,46"}));

TEST(RoundMoneySumTest, AnHourOfSecondsAtTwentyIsTwenty) {
    double sum = 0;
    for (int i = 0; i < 3600; ++i)
        sum += 20.0 / 3600.0;
    // If the sum came out exact, the checks below would pass even without any rounding, so the
    // test first makes sure there is an error to remove.
    ASSERT_NE(sum, 20.0); // the running sum is not exact
    EXPECT_EQ(RoundMoney(sum), 20.0);
    EXPECT_EQ(RoundedMoneyText(sum), "20");
}

// ---- Time typed by the user ----

struct TimeInputCase {
    const char* text;
    int h, m, s;
};

class StrToTimeTest : public ::testing::TestWithParam<TimeInputCase> {};

// The result must equal EncodeTime bit for bit, so both have to compute the day fraction in a way
// that gives the same double.
TEST_P(StrToTimeTest, ReadsHoursMinutesSeconds) {
    const TimeInputCase c = GetParam();
    EXPECT_EQ(StrToTime(QString::fromUtf8(c.text)), EncodeTime(c.h, c.m, c.s));
}

// Minutes and seconds left out count as zero, a part may have one digit or two, and spaces around
// the whole text are ignored.
INSTANTIATE_TEST_SUITE_P(Valid, StrToTimeTest,
                         ::testing::Values(TimeInputCase{"8", 8, 0, 0}, TimeInputCase{"8:0", 8, 0, 0},
                                           TimeInputCase{"08:00:00", 8, 0, 0}, TimeInputCase{"20:00:00", 20, 0, 0},
                                           TimeInputCase{"0:0:0", 0, 0, 0}, TimeInputCase{"23:59:59", 23, 59, 59},
                                           TimeInputCase{" 7:30 ", 7, 30, 0}, TimeInputCase{"1:2:3", 1, 2, 3}));

class StrToTimeBadTest : public ::testing::TestWithParam<const char*> {};

// The message has to quote the text as it was typed, including its outer spaces, as well as say
// that the time is wrong.
TEST_P(StrToTimeBadTest, IsAConversionErrorNamingTheText) {
    const QString text = QString::fromUtf8(GetParam());
    try {
        StrToTime(text);
        // Reached only when StrToTime returns normally, so a text accepted by mistake fails
        // instead of passing silently.
        FAIL() << "accepted " << GetParam();
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("неверное время"))) << e.what();
        EXPECT_TRUE(e.Message().contains(text)) << e.what();
    }
}

// The rows cover values just past the range (24 hours, 60 minutes, 60 seconds), empty parts, a
// fourth part, other separators, inner spaces and a digit outside ASCII. A part that is written
// must have digits: "8" is valid but "8:" is not.
INSTANTIATE_TEST_SUITE_P(Invalid, StrToTimeBadTest,
                         ::testing::Values("", "   ", "24", "24:00", "8:60", "8:00:60", "8:", ":30", "8::0",
                                           "8:00:00:00", "a", "8.00", "8,30", "-1", "8 : 30", "123", "8:5a", "٨:00"));

// ---- Price typed by the user ----

struct PriceCase {
    const char* text;
    double value;
};

class StrToPriceTest : public ::testing::TestWithParam<PriceCase> {};

TEST_P(StrToPriceTest, ReadsDecimalComma) {
    EXPECT_EQ(StrToPrice(QString::fromUtf8(GetParam().text)), GetParam().value);
}

// Digits may be missing on one side of the comma, so ",5" is 0.5 and "16," is 16. A sign is
// accepted, and a negative price is parsed here rather than refused.
INSTANTIATE_TEST_SUITE_P(Valid, StrToPriceTest,
                         ::testing::Values(PriceCase{"20", 20}, PriceCase{"0", 0}, PriceCase{"10,456", 10.456},
                                           PriceCase{"0,001", 0.001}, PriceCase{",5", 0.5}, PriceCase{"16,", 16},
                                           PriceCase{" 16,5 ", 16.5}, PriceCase{"-2,5", -2.5}, PriceCase{"+3", 3}));

// A 1 with 400 zeros is well formed but exceeds the largest double, about 1.8e308, so it must be
// refused rather than become infinity. The string lives at namespace scope because the suite below
// keeps only the pointer from c_str().
const std::string HugePrice = "1" + std::string(400, '0');

class StrToPriceBadTest : public ::testing::TestWithParam<const char*> {};

TEST_P(StrToPriceBadTest, IsAConversionError) {
    EXPECT_THROW(StrToPrice(QString::fromUtf8(GetParam())), EConvertError) << GetParam();
}

// A decimal point, an exponent, a grouping space and the words for infinity and not-a-number are
// refused, though general number parsers often take some of them. A comma or sign alone fails for
// lack of digits.
INSTANTIATE_TEST_SUITE_P(Invalid, StrToPriceBadTest,
                         ::testing::Values("", " ", "1.5", "abc", "1,2,3", "1e3", "-", ",", "+", "12a", "inf", "nan",
                                           "1 000", "--1", "1-", HugePrice.c_str()));

// ---- Traffic ----

// Russian writing, units of 1024, one decimal rounded half up; the next unit once the amount rounds to 1024
// of this one; the largest counts exactly, where a double would lose the last bytes.
TEST(TrafficTextTest, IsRussianWithUnitsOf1024) {
    // The rows sit on both sides of each rounding step: 1075 / 1024 is 1.0498 and gives 1,0, while
    // 1076 / 1024 is 1.0508 and gives 1,1. Likewise 1024 * 1024 - 51 bytes are 1023.9502 KB, which
    // would round to 1024,0 and so move to the next unit. Gigabytes are the last unit, hence
    // 3000,0 ГБ.
    const struct {
        std::optional<std::uint64_t> bytes;
        const char* text;
    } cases[] = {
        {std::nullopt, "—"},
        {0, "0 Б"},
        {1023, "1023 Б"},
        {1024, "1,0 КБ"},
        {1075, "1,0 КБ"},
        {1076, "1,1 КБ"},
        {1024 * 1024 - 52, "1023,9 КБ"},
        {1024 * 1024 - 51, "1,0 МБ"},
        {13002342, "12,4 МБ"},
        {5ull << 30, "5,0 ГБ"},
        {3000ull << 30, "3000,0 ГБ"},
        {~0ull, "17179869184,0 ГБ"},
    };
    // An absent count is printed as 0 in a failure message, so tell it from a real zero by the
    // expected dash.
    for (const auto& c : cases)
        EXPECT_EQ(TrafficText(c.bytes), QString::fromUtf8(c.text)) << (c.bytes ? *c.bytes : 0);
}

// A plan's figures: the same under 100 of a unit, whole units from there (rounded half up, the next unit once
// that is 1024).
TEST(TrafficTextTest, CoarseIsWholeFrom100OfAUnit) {
    // The decimal is dropped according to the rounded amount, not the raw one: 102349 bytes are
    // still under 100 KB but round to 100,0 and so read 100 КБ. After a step up to the next unit
    // the amount is small again and regains its decimal, as in 1,0 ГБ.
    const struct {
        std::optional<std::uint64_t> bytes;
        const char* text;
    } cases[] = {
        {std::nullopt, "—"},
        {1023, "1023 Б"},
        {1024, "1,0 КБ"},
        {102348, "99,9 КБ"}, // 99,949 KB
        {102349, "100 КБ"},  // 99,950 KB
        {3435973837, "3,2 ГБ"},
        {280ull << 20, "280 МБ"},
        {(280ull << 20) + (1 << 19) - 1, "280 МБ"},
        {(280ull << 20) + (1 << 19), "281 МБ"},
        {(1023ull << 20) + (1 << 19) - 1, "1023 МБ"},
        {(1023ull << 20) + (1 << 19), "1,0 ГБ"},
        {~0ull, "17179869184 ГБ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CoarseTrafficText(c.bytes), QString::fromUtf8(c.text)) << (c.bytes ? *c.bytes : 0);
}

// An allowance: the same figures rounded down, never more than it is.
TEST(TrafficTextTest, AnAllowanceIsRoundedDown) {
    // Each row lies at or just under a step where rounding half up would promise too much: 2047
    // bytes are 1.999 KB and read 1,9 КБ. One byte short of a gigabyte therefore stays at 1023 МБ
    // and does not change unit. The count is not optional here, so there is no dash case.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {1023, "1023 Б"},
        {2047, "1,9 КБ"},
        {102399, "99,9 КБ"},
        {102400, "100 КБ"},
        {(275ull << 20) - 1, "274 МБ"},
        {275ull << 20, "275 МБ"},
        {(1ull << 30) - 1, "1023 МБ"},
        {1ull << 30, "1,0 ГБ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AllowanceTrafficText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}
