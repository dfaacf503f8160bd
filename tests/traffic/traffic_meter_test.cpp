/*
 * Checks how TTrafficMeter turns absolute byte counters into the amounts moved between readings.
 * The table drives one parameterised test, which feeds each step to Advance on a fresh meter and
 * compares both the single results and their sum with the expected ones. Two further tests seed
 * the meter through Resume and inspect what it holds between calls. Step order matters, because a
 * result depends on the reading kept from an earlier step.
 */
#include "core/Interfase/Traffic.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace dialmera;

// What the meter makes of a run of readings of the timed link's counters, one a tick.

namespace {

// Going from Max - 5 to 0 would give 6 in wrapping unsigned arithmetic; the case using this
// expects 0, so a plain subtraction fails it.
constexpr std::uint64_t Max = std::numeric_limits<std::uint64_t>::max();

struct TReadingStep {
    std::uint32_t Link;
    // Empty means the read failed, which is not the same as zeros: after 100, an empty step and
    // then 130 must give 30.
    std::optional<TTraffic> Counters;
    TTraffic Moved; // what the meter must add for this tick
};

struct TMeterCase {
    const char* Name;
    std::vector<TReadingStep> Steps;
};

// Received and sent are judged separately: 9000 to 40 gives 40, while 800 to 900 in the same step
// gives 100. Across the 32-bit edge, 0x100000100 - 0xFFFFFF00 is 0x200.
const TMeterCase MeterCases[] = {
    {"first reading of a link that came up is all its counters hold",
     {{5, TTraffic{1200, 300}, {1200, 300}}, {5, TTraffic{1500, 450}, {300, 150}}}},
    {"counters that stand still move nothing", {{5, TTraffic{10, 20}, {10, 20}}, {5, TTraffic{10, 20}, {0, 0}}}},
    {"large 64-bit counters beyond 4 GiB count as they are, no wrap at 32 bits",
     {{5, TTraffic{0xFFFFFF00ull, 7}, {0xFFFFFF00ull, 7}}, {5, TTraffic{0x100000100ull, 9}, {0x200, 2}}}},
    {"a received counter that went back starts from its new value; the sent one goes on",
     {{5, TTraffic{9000, 800}, {9000, 800}}, {5, TTraffic{40, 900}, {40, 100}}}},
    {"both counters back to zero move nothing, never a wrap's worth",
     {{5, TTraffic{Max - 5, Max - 1}, {Max - 5, Max - 1}}, {5, TTraffic{0, 0}, {0, 0}}, {5, TTraffic{3, 4}, {3, 4}}}},
    {"another interface (a new index under the same name) counts from its new value",
     {{5, TTraffic{7000, 7000}, {7000, 7000}}, {6, TTraffic{100, 50}, {100, 50}}, {6, TTraffic{160, 70}, {60, 20}}}},
    {"another interface with counters above the old one's is not taken for the same link's growth",
     {{5, TTraffic{100, 100}, {100, 100}}, {9, TTraffic{150, 120}, {150, 120}}}},
    {"no reading (the link vanished between probe and read) moves nothing and keeps the last one",
     {{5, TTraffic{100, 10}, {100, 10}}, {5, std::nullopt, {0, 0}}, {5, TTraffic{130, 15}, {30, 5}}}},
    {"no link named moves nothing", {{0, TTraffic{100, 10}, {0, 0}}, {5, TTraffic{100, 10}, {100, 10}}}},
    {"back to an earlier link after another one counts from its counters again",
     {{5, TTraffic{10, 10}, {10, 10}}, {6, TTraffic{1, 1}, {1, 1}}, {5, TTraffic{12, 12}, {12, 12}}}},
};

class MeterTest : public testing::TestWithParam<TMeterCase> {};

} // namespace

TEST_P(MeterTest, AddsWhatMovedAtEveryTick) {
    TTrafficMeter meter;
    TTraffic total;
    TTraffic expectedTotal;
    int tick = 0;
    for (const TReadingStep& step : GetParam().Steps) {
        const TTraffic moved = meter.Advance(step.Link, step.Counters);
        // The tick number tells which step failed, since all steps share these two lines.
        EXPECT_EQ(moved.Received, step.Moved.Received) << "tick " << tick;
        EXPECT_EQ(moved.Sent, step.Moved.Sent) << "tick " << tick;
        total += moved;
        expectedTotal += step.Moved;
        ++tick;
    }
    EXPECT_EQ(total, expectedTotal);
}

INSTANTIATE_TEST_SUITE_P(Readings, MeterTest, testing::ValuesIn(MeterCases),
                         [](const testing::TestParamInfo<TMeterCase>& info) {
                             // GoogleTest allows no spaces or punctuation in a parameter's name,
                             // so the index stands in for the sentence in Name.
                             return "Case" + std::to_string(info.index);
                         });

TEST(TrafficMeterTest, ResumedLinkCountsOnlyWhatMovedAfterTheCarriedReading) {
    // Counted up to 5000 / 700 already (a link already up when the timing started): not counted again.
    TTrafficMeter meter;
    meter.Resume(12, TTraffic{5000, 700});
    // Same link, so only the differences count: 5600 - 5000 = 600 and 760 - 700 = 60.
    EXPECT_EQ(meter.Advance(12, TTraffic{5600, 760}), (TTraffic{600, 60}));
    // A carried reading of another link says nothing of this one: it counts whole.
    TTrafficMeter other;
    other.Resume(11, TTraffic{5000, 700});
    EXPECT_EQ(other.Advance(12, TTraffic{300, 40}), (TTraffic{300, 40}));
}

TEST(TrafficMeterTest, KeepsTheLastReadingForTheCheckpoint) {
    TTrafficMeter meter;
    EXPECT_FALSE(meter.LastLink());
    meter.Advance(3, TTraffic{10, 20});
    // A failed read must leave both the link and its counters as the previous call set them.
    meter.Advance(3, std::nullopt);
    ASSERT_EQ(meter.LastLink(), std::optional<std::uint32_t>(3));
    EXPECT_EQ(meter.LastCounters(), (TTraffic{10, 20}));
    meter.Reset();
    EXPECT_FALSE(meter.LastLink());
    // With the reading forgotten, the same link counts whole again: 15 and 25, not the differences
    // of 5.
    EXPECT_EQ(meter.Advance(3, TTraffic{15, 25}), (TTraffic{15, 25}));
}
