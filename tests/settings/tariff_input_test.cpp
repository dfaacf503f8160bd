// What the settings window accepts as tariffs: prices at two decimals and the place of the night start.

#include "core/ReadOption/TariffInput.h"
#include "core/common/Errors.h"

#include <gtest/gtest.h>

using namespace dialmera;

namespace {

// Two tables of cases drive the parameterised tests: each row holds the inputs with the expected
// answer, and googletest runs the test body once per row. Night starts are judged against the day
// and evening starts; prices go in as typed text and come back as a number or an exception. A
// separate test pins the exact wording of the night start's refusal.
TDateTime T(int h, int m = 0, int s = 0) {
    return EncodeTime(h, m, s);
}

// Times of day without a date, so only the order of day and evening tells whether the period
// between them crosses midnight.
struct NightCase {
    TDateTime day, evening, night;
    bool accepted;
};

class NightStartTest : public ::testing::TestWithParam<NightCase> {};

TEST_P(NightStartTest, TheNightBeginsInsideTheEveningsPeriod) {
    const NightCase c = GetParam();
    EXPECT_EQ(NightStartAccepted(c.day, c.evening, c.night), c.accepted);
}

// The period includes its first second and excludes its end: with day 8 and evening 20, 7:59:59
// passes and 8:00:00 fails. Swapping the two turns midnight from accepted to refused.
INSTANTIATE_TEST_SUITE_P(Starts, NightStartTest,
                         ::testing::Values(
                             // The defaults.
                             NightCase{T(8), T(20), T(0), true},
                             // Day before evening: the night from 20:00:00 up to 8:00:00.
                             NightCase{T(8), T(20), T(20), true}, NightCase{T(8), T(20), T(7, 59, 59), true},
                             NightCase{T(8), T(20), T(23, 59, 59), true}, NightCase{T(8), T(20), T(8), false},
                             NightCase{T(8), T(20), T(12), false}, NightCase{T(8), T(20), T(19, 59, 59), false},
                             // Day and evening alike: any night start.
                             NightCase{T(9), T(9), T(9), true}, NightCase{T(9), T(9), T(3), true},
                             NightCase{T(9), T(9), T(21), true},
                             // Day after evening (a day across midnight): the night from 8:00:00 up to 20:00:00.
                             NightCase{T(20), T(8), T(8), true}, NightCase{T(20), T(8), T(12), true},
                             NightCase{T(20), T(8), T(19, 59, 59), true}, NightCase{T(20), T(8), T(20), false},
                             NightCase{T(20), T(8), T(22), false}, NightCase{T(20), T(8), T(3), false},
                             NightCase{T(20), T(8), T(0), false}, NightCase{T(20), T(8), T(23, 59, 59), false}));

TEST(NightStartRefusalTest, NamesTheEveningStartThenTheDayStart) {
    // The day start is passed first but named second, and its hour has no leading zero.
    EXPECT_EQ(NightStartRefusal(T(8), T(20)),
              QStringLiteral("Данные на вкладке \"Тарифы\" введены не корректно! Начало ночного тарифа должно "
                             "находиться между началами вечернего и дневного тарифов, т.е. между 20:00:00 и 8:00:00 "
                             "соответственно."));
}

struct PriceCase {
    const char* text;
    double saved; // negative: refused
};

class SavedPriceTest : public ::testing::TestWithParam<PriceCase> {};

TEST_P(SavedPriceTest, APriceIsSavedAtTwoDecimalsOrRefused) {
    const PriceCase c = GetParam();
    // Zero is a valid price, so only values below it mark a refusal.
    if (c.saved < 0) {
        EXPECT_THROW(SavedPrice(QString::fromUtf8(c.text)), EConvertError);
    } else {
        // Exact comparison of doubles: the result must equal the literal in the table, with no
        // tolerance.
        EXPECT_EQ(SavedPrice(QString::fromUtf8(c.text)), c.saved);
    }
}

// The decimal separator is a comma, so "1.5" is refused. A half rounds up, 0,005 to 0.01; 0,001
// would round to zero and is refused, though a typed 0 is accepted.
INSTANTIATE_TEST_SUITE_P(Prices, SavedPriceTest,
                         ::testing::Values(PriceCase{"0", 0}, PriceCase{"0,00", 0}, PriceCase{"10,456", 10.46},
                                           PriceCase{"10,454", 10.45}, PriceCase{"16", 16}, PriceCase{"0,005", 0.01},
                                           PriceCase{"0,001", -1}, PriceCase{"", -1}, PriceCase{"1,2,3", -1},
                                           PriceCase{"abc", -1}, PriceCase{"1.5", -1}));

} // namespace
