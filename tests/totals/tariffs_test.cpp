#include "core/Interfase/Tariffs.h"
#include "platform/fake/FakeClock.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dialmera;

namespace {

// Every tariff field set here, so that the tests do not lean on the record's defaults.
TOptionRec Tariffs(double dayStart, double eveningStart, double nightStart) {
    TOptionRec s;
    s.DayStart = dayStart;
    s.DayPrice = 20.0;
    s.EveningStart = eveningStart;
    s.EveningPrice = 16.0;
    s.NightStart = nightStart;
    s.NightPrice = 12.0;
    s.SaturdayOn = 1;
    s.SaturdayPrice = 9.0;
    s.SundayOn = 1;
    s.SundayPrice = 7.0;
    return s;
}

// The tariffs of a first start, with distinct prices so that each window can be told apart.
TOptionRec DefaultTariffs() {
    return Tariffs(EncodeTime(8, 0, 0), EncodeTime(20, 0, 0), EncodeTime(0, 0, 0));
}

enum class Kind { Day, Evening, Night, Saturday, Sunday };

double HourPrice(const TOptionRec& s, Kind k) {
    switch (k) {
    case Kind::Day:
        return s.DayPrice;
    case Kind::Evening:
        return s.EveningPrice;
    case Kind::Night:
        return s.NightPrice;
    case Kind::Saturday:
        return s.SaturdayPrice;
    case Kind::Sunday:
        return s.SundayPrice;
    }
    return NAN;
}

// 15 December 2026 is a Tuesday; 19 December a Saturday, 20 December a Sunday, 21 December a Monday.
constexpr int Tuesday = 15, Friday = 18, Saturday = 19, Sunday = 20, Monday = 21;

struct MomentCase {
    int day; // of December 2026
    int h, m, s, ms;
    Kind expected;
};

void PrintTo(const MomentCase& c, std::ostream* os) {
    *os << c.day << ".12.2026 " << c.h << ':' << c.m << ':' << c.s << '.' << c.ms;
}

LocalMoment At(const MomentCase& c) {
    FakeClock clock;
    clock.Set(2026, 12, c.day, c.h, c.m, c.s, c.ms);
    return clock.Now();
}

} // namespace

// ---- The windows of the defaults on a weekday ----

class DefaultWindowsTest : public ::testing::TestWithParam<MomentCase> {};

TEST_P(DefaultWindowsTest, PricesEachBoundary) {
    const TOptionRec s = DefaultTariffs();
    EXPECT_EQ(PricePerSecond(s, At(GetParam())), HourPrice(s, GetParam().expected) / 3600.0);
}

INSTANTIATE_TEST_SUITE_P(
    Weekday, DefaultWindowsTest,
    ::testing::Values(MomentCase{Tuesday, 0, 0, 0, 0, Kind::Night}, MomentCase{Tuesday, 7, 59, 59, 0, Kind::Night},
                      MomentCase{Tuesday, 7, 59, 59, 999, Kind::Night}, MomentCase{Tuesday, 8, 0, 0, 0, Kind::Day},
                      MomentCase{Tuesday, 19, 59, 59, 0, Kind::Day}, MomentCase{Tuesday, 19, 59, 59, 999, Kind::Day},
                      MomentCase{Tuesday, 20, 0, 0, 0, Kind::Evening},
                      MomentCase{Tuesday, 23, 59, 59, 500, Kind::Evening},
                      MomentCase{Tuesday, 23, 59, 59, 999, Kind::Evening},
                      MomentCase{Friday, 23, 59, 59, 999, Kind::Evening}, MomentCase{Monday, 0, 0, 0, 0, Kind::Night}));

// ---- A day window that runs past midnight ----

class AcrossMidnightTest : public ::testing::TestWithParam<MomentCase> {};

TEST_P(AcrossMidnightTest, DayWindowWrapsAroundMidnight) {
    const TOptionRec s = Tariffs(EncodeTime(20, 0, 0), EncodeTime(8, 0, 0), EncodeTime(12, 0, 0));
    EXPECT_EQ(PricePerSecond(s, At(GetParam())), HourPrice(s, GetParam().expected) / 3600.0);
}

INSTANTIATE_TEST_SUITE_P(
    Weekday, AcrossMidnightTest,
    ::testing::Values(MomentCase{Tuesday, 23, 0, 0, 0, Kind::Day}, MomentCase{Tuesday, 3, 0, 0, 0, Kind::Day},
                      MomentCase{Tuesday, 0, 0, 0, 0, Kind::Day}, MomentCase{Tuesday, 7, 59, 59, 0, Kind::Day},
                      MomentCase{Tuesday, 8, 0, 0, 0, Kind::Evening}, MomentCase{Tuesday, 11, 59, 59, 0, Kind::Evening},
                      MomentCase{Tuesday, 12, 0, 0, 0, Kind::Night}, MomentCase{Tuesday, 19, 59, 59, 0, Kind::Night},
                      MomentCase{Tuesday, 20, 0, 0, 0, Kind::Day}));

// ---- Weekend switches ----

struct WeekendCase {
    bool saturdayOn, sundayOn;
    MomentCase at;
};

void PrintTo(const WeekendCase& c, std::ostream* os) {
    *os << "Sat " << c.saturdayOn << " Sun " << c.sundayOn << ' ';
    PrintTo(c.at, os);
}

class WeekendTest : public ::testing::TestWithParam<WeekendCase> {};

TEST_P(WeekendTest, WeekendTariffWinsOnlyWhenOnAndOnItsDay) {
    TOptionRec s = DefaultTariffs();
    s.SaturdayOn = GetParam().saturdayOn;
    s.SundayOn = GetParam().sundayOn;
    EXPECT_EQ(PricePerSecond(s, At(GetParam().at)), HourPrice(s, GetParam().at.expected) / 3600.0);
}

INSTANTIATE_TEST_SUITE_P(Switches, WeekendTest,
                         ::testing::Values(
                             // On: wins over every window of its day, from midnight to midnight.
                             WeekendCase{true, true, {Saturday, 0, 0, 0, 0, Kind::Saturday}},
                             WeekendCase{true, true, {Saturday, 12, 0, 0, 0, Kind::Saturday}},
                             WeekendCase{true, true, {Saturday, 23, 59, 59, 999, Kind::Saturday}},
                             WeekendCase{true, true, {Sunday, 0, 0, 0, 0, Kind::Sunday}},
                             WeekendCase{true, true, {Sunday, 9, 0, 0, 0, Kind::Sunday}},
                             WeekendCase{true, true, {Sunday, 23, 59, 59, 999, Kind::Sunday}},
                             // Off: the day is priced by the windows.
                             WeekendCase{false, true, {Saturday, 12, 0, 0, 0, Kind::Day}},
                             WeekendCase{false, true, {Saturday, 21, 0, 0, 0, Kind::Evening}},
                             WeekendCase{false, true, {Sunday, 12, 0, 0, 0, Kind::Sunday}},
                             WeekendCase{true, false, {Sunday, 3, 0, 0, 0, Kind::Night}},
                             WeekendCase{true, false, {Saturday, 3, 0, 0, 0, Kind::Saturday}},
                             WeekendCase{false, false, {Saturday, 8, 0, 0, 0, Kind::Day}},
                             WeekendCase{false, false, {Sunday, 20, 0, 0, 0, Kind::Evening}},
                             // A switch never reaches into the neighbouring weekdays.
                             WeekendCase{true, true, {Friday, 23, 59, 59, 999, Kind::Evening}},
                             WeekendCase{true, true, {Monday, 0, 0, 0, 0, Kind::Night}}));

// ---- The weekday is the local one, east and west of UTC ----

struct ZoneCase {
    int utcOffsetHours;
    MomentCase local;
};

void PrintTo(const ZoneCase& c, std::ostream* os) {
    *os << "UTC" << (c.utcOffsetHours >= 0 ? "+" : "") << c.utcOffsetHours << ' ';
    PrintTo(c.local, os);
}

class LocalWeekdayTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(LocalWeekdayTest, WeekendTariffFollowsLocalMidnight) {
    const ZoneCase c = GetParam();
    const TOptionRec s = DefaultTariffs();
    const LocalMoment local = At(c.local);
    // The same instant on the UTC clock falls on another weekday: pricing by it would be wrong.
    const TDateTime utc = local.Date + local.Time - c.utcOffsetHours / 24.0;
    ASSERT_NE(DayOfWeek(std::floor(utc)), local.DayOfWeek());

    EXPECT_EQ(PricePerSecond(s, local), HourPrice(s, c.local.expected) / 3600.0);
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalWeekdayTest,
                         ::testing::Values(
                             // UTC+3: local Saturday 01:00 is Friday 22:00 UTC.
                             ZoneCase{3, {Saturday, 1, 0, 0, 0, Kind::Saturday}},
                             // UTC+3: local Monday 01:00 is Sunday 22:00 UTC.
                             ZoneCase{3, {Monday, 1, 0, 0, 0, Kind::Night}},
                             // UTC+3: local Sunday 02:59 is Saturday 23:59 UTC.
                             ZoneCase{3, {Sunday, 2, 59, 0, 0, Kind::Sunday}},
                             // UTC-5: local Friday 22:00 is Saturday 03:00 UTC.
                             ZoneCase{-5, {Friday, 22, 0, 0, 0, Kind::Evening}},
                             // UTC-5: local Sunday 23:00 is Monday 04:00 UTC.
                             ZoneCase{-5, {Sunday, 23, 0, 0, 0, Kind::Sunday}},
                             // UTC-5: local Saturday 20:30 is Sunday 01:30 UTC.
                             ZoneCase{-5, {Saturday, 20, 30, 0, 0, Kind::Saturday}}));

// ---- Open cases and prices ----

TEST(PricePerSecondTest, AllStartsEqualCostsTheDayPrice) {
    const TOptionRec s = Tariffs(EncodeTime(8, 0, 0), EncodeTime(8, 0, 0), EncodeTime(8, 0, 0));
    for (int h : {0, 7, 8, 13, 23})
        EXPECT_EQ(PricePerSecond(s, At({Tuesday, h, 0, 0, 0, Kind::Day})), 20.0 / 3600.0) << h;
}

TEST(PricePerSecondTest, OverlappingWindowsAreTriedDayEveningNight) {
    // Night start inside the day window: from 14:00 both day and night would hold; day is tried first.
    const TOptionRec s = Tariffs(EncodeTime(8, 0, 0), EncodeTime(20, 0, 0), EncodeTime(14, 0, 0));
    EXPECT_EQ(PricePerSecond(s, At({Tuesday, 15, 0, 0, 0, Kind::Day})), 20.0 / 3600.0);
    // Evening window 20:00..14:00 runs past midnight and holds 03:00 before the night window does.
    EXPECT_EQ(PricePerSecond(s, At({Tuesday, 3, 0, 0, 0, Kind::Evening})), 16.0 / 3600.0);
}

TEST(PricePerSecondTest, PriceOfZeroIsZeroPerSecond) {
    TOptionRec s = DefaultTariffs();
    s.DayPrice = 0;
    s.SundayPrice = 0;
    EXPECT_EQ(PricePerSecond(s, At({Tuesday, 10, 0, 0, 0, Kind::Day})), 0.0);
    EXPECT_EQ(PricePerSecond(s, At({Sunday, 10, 0, 0, 0, Kind::Sunday})), 0.0);
    EXPECT_EQ(PricePerSecond(s, At({Tuesday, 21, 0, 0, 0, Kind::Evening})), 16.0 / 3600.0);
}
