// Performance rating arithmetic: ranges from measured cars, normalisation by direction, combined
// ratings, bars and tiers, and matching fractions.
#include "game/physics/PerformanceRating.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoRatings.h"
#include "game/core/attrib/Vault.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

using namespace Physics::Info;

namespace {

// The values grow with the index, so one scale orders whole cars: Car(1.0f).v[10] is 11 and
// Car(2.0f).v[10] is 22. Only the measured values in v are written; the n array and the combined
// entries are left for the code under test to fill.
PerformanceTable Car(float scale)
{
    PerformanceTable t;
    for (int i = 0; i < kMeasuredValues; ++i)
        t.v[i] = float(i + 1) * scale;
    return t;
}

// Each entry is {index of a value, invert, weight}. List k feeds the combined rating at index 36 +
// k, which is why the tests below look at 36, 37 and 39 and treat 38, whose list is empty, apart.
RatingWeights Weights()
{
    RatingWeights w;
    w[0] = {{0, false, 1.0f}, {10, false, 3.0f}}; // acceleration-like: 0-100 time and top speed
    w[1] = {{34, true, 2.0f}};
    w[2] = {};
    w[3] = {{8, false, 1.0f}};
    return w;
}

} // namespace

TEST(PerformanceRating, SlowestCarScoresByDirectionAndFasterCarsExceedOne)
{
    // The slowest car is first, the fastest second and a middle one last, so the range has to come
    // from comparing all cars and not from the first and last entries.
    PerformanceRanges ranges;
    const std::vector<PerformanceTable> cars = {Car(1.0f), Car(2.0f), Car(1.5f)};
    ranges.Build(cars, Weights());
    ASSERT_TRUE(ranges.IsReady());
    EXPECT_EQ(ranges.Get(0, 10).low, 11.0f);
    EXPECT_EQ(ranges.Get(0, 10).high, 22.0f);
    PerformanceTable slowest = Car(1.0f);
    ranges.NormaliseTable(slowest, Weights(), false);
    // Car(1.0f) holds the low end of every measured range. Where higher is better that is the
    // worst value and gives 0; where lower is better, as with a time, the same low end is the best
    // and gives 1.
    for (int i = 0; i < kMeasuredValues; ++i)
        EXPECT_EQ(slowest.n[i], HigherIsBetter(i) ? 0.0f : 1.0f) << i;
    // This car lies outside the measured ranges. Value 10 is 33 against 11 to 22, so it lands at
    // (33 - 11) / 11 = 2; value 0 is 3 against 1 to 2 and runs the other way, so it lands at -1.
    // The last argument decides whether such results are clamped to 0..1, as the second call
    // shows.
    PerformanceTable beyond = Car(3.0f);
    ranges.NormaliseTable(beyond, Weights(), false);
    EXPECT_GT(beyond.n[10], 1.0f);
    EXPECT_LT(beyond.n[0], 0.0f);
    ranges.NormaliseTable(beyond, Weights(), true);
    EXPECT_EQ(beyond.n[10], 1.0f);
    EXPECT_EQ(beyond.n[0], 0.0f);
    // The combined ratings of the measured cars span exactly their own range.
    PerformanceTable best = Car(2.0f);
    ranges.NormaliseTable(best, Weights(), false);
    for (int r : {36, 37, 39}) {
        // Which of the two cars gets the 0 depends on the weights and directions, hence the min
        // and max. For rating 36 the slowest car combines to (1 * 1 + 0 * 3) / 4 = 0.25 and the
        // best to 0.75, and these two are then stretched to 0 and 1.
        const float lo = std::min(slowest.n[r], best.n[r]), hi = std::max(slowest.n[r], best.n[r]);
        EXPECT_EQ(lo, 0.0f) << r;
        EXPECT_EQ(hi, 1.0f) << r;
    }
    EXPECT_EQ(best.v[38], 0.0f); // a rating without entries
    EXPECT_EQ(best.n[38], 0.0f); // and a zero range
}

TEST(PerformanceRating, CombinedRatingWeighsAndInverts)
{
    std::array<float, kPerformanceValues> n{};
    n[0] = 0.5f;
    n[10] = 1.0f;
    n[34] = 0.25f;
    // A weighted mean: the sum of value times weight is divided by the sum of the weights, giving
    // 0.875 here. An inverted entry counts as 1 - n, so 0.25 becomes 0.75 and its weight of 2
    // cancels out. An empty list must give 0 and not divide by a zero weight sum.
    EXPECT_FLOAT_EQ(CombinedRating(Weights()[0], n), (0.5f + 3.0f) / 4.0f);
    EXPECT_FLOAT_EQ(CombinedRating(Weights()[1], n), 0.75f);
    EXPECT_EQ(CombinedRating({}, n), 0.0f);
}

TEST(PerformanceRating, BarsAndTiers)
{
    PerformanceRanges ranges;
    ranges.SetTierThresholds(0, {{0, 0.3f}, {1, 0.7f}});
    PerformanceTable t;
    // A measured value such as index 3 is shown as n * 3 bars, held between 0 and 2.97, so a full
    // score stays just below three bars.
    const struct {
        float n;
        float bars;
    } cases[] = {{1.0f, 2.97f}, {0.5f, 1.5f}, {0.0f, 0.0f}, {-0.2f, 0.0f}, {5.0f, 2.97f}};
    for (const auto& c : cases) {
        t.n[3] = c.n;
        EXPECT_FLOAT_EQ(ranges.GetPerformanceBars(t, 3), c.bars) << c.n;
    }
    // A combined rating such as index 36 gives a tier: the number of thresholds reached. Equality
    // counts as reached, so 0.3 is already tier 1 and 0.7 tier 2.
    const struct {
        float n;
        float tier;
    } tiers[] = {{0.1f, 0.0f}, {0.3f, 1.0f}, {0.5f, 1.0f}, {0.7f, 2.0f}, {0.9f, 2.0f}};
    for (const auto& c : tiers) {
        t.n[36] = c.n;
        EXPECT_EQ(ranges.GetPerformanceBars(t, 36), c.tier) << c.n;
    }
    // n[36] is still 0.9 from the last loop. Three bars per unit would make that 2.7, so the 2
    // shows that a class without thresholds still gets a tier.
    t.cls = 5; // a class without thresholds
    EXPECT_EQ(ranges.GetPerformanceBars(t, 36), 2.0f);
}

TEST(PerformanceRating, MatchFractionsClampAndGroup)
{
    PerformanceTable low, high, target;
    low.n[1] = 0.2f, high.n[1] = 0.6f, target.n[1] = 0.5f;   // 0.75
    low.n[5] = 0.0f, high.n[5] = 1.0f, target.n[5] = 2.0f;   // clamped to 1
    low.n[10] = 0.5f, high.n[10] = 0.5f, target.n[10] = 0.9f; // zero span
    // Each fraction is (target - low) / (high - low), clamped. Entries left at zero in all three
    // tables have a zero span like index 10 and come out as 0, which the group averages below rely
    // on.
    const auto f = MatchFractions(target, low, high);
    EXPECT_FLOAT_EQ(f[1], 0.75f);
    EXPECT_EQ(f[5], 1.0f);
    EXPECT_EQ(f[10], 0.0f);
    const auto groups = MatchCategoryFractions(f);
    ASSERT_EQ(groups.size(), 8u);
    EXPECT_EQ(groups[0].category, 0xBCDEF531u);
    EXPECT_EQ(groups[0].fraction, 1.0f);
    // A group's fraction is the plain mean of its members, zeros included: 0.75, 1 and 0 give
    // 0.583. In the same way 0.375 is 0.75 averaged with one zero, and 0.5 is 1 averaged with one
    // zero.
    EXPECT_FLOAT_EQ(groups[1].fraction, (0.75f + 1.0f) / 3.0f);
    EXPECT_FLOAT_EQ(groups[3].fraction, 0.375f);
    EXPECT_FLOAT_EQ(groups[4].fraction, 0.5f);
    EXPECT_EQ(groups[6].category, 0xFFA02101u);
    EXPECT_FLOAT_EQ(groups[6].fraction, 0.75f);
}

namespace {
// GoogleTest does not let TEST and TEST_F share a suite name, so the test that needs the fixture
// gets a suite of its own.
class PerformanceRatingData : public attribtest::AttribFixture {};
} // namespace

TEST_F(PerformanceRatingData, TheDemoDatabaseHoldsTheWeightListsAndTierThresholds)
{
    // The demo content's global vault, as the program loads it: the boot pass finds four weight
    // lists and class 0's two tier thresholds there.
    std::vector<uint8_t> pack = nrtools::WriteDemoAttributesPack();
    Attrib::Vault* v = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false);
    ASSERT_NE(v, nullptr) << Attrib::GetLastVaultError();
    Physics::Info::RatingWeights weights;
    EXPECT_EQ(Physics::Info::ReadRatingWeights(weights), int(nrtools::kDemoRatingWeights));
    for (const auto& list : weights)
        EXPECT_FALSE(list.empty());
    EXPECT_EQ(weights[3].back().index, 34);
    EXPECT_TRUE(weights[3].back().invert);
    std::vector<std::pair<int, float>> tiers;
    ASSERT_TRUE(Physics::Info::ReadTierThresholds(0, tiers));
    EXPECT_EQ(tiers, (std::vector<std::pair<int, float>>{{0, nrtools::kDemoTierThresholds[0]},
                                                         {1, nrtools::kDemoTierThresholds[1]}}));
    // Class 1 has no thresholds in the demo data, which the reader reports by returning false.
    EXPECT_FALSE(Physics::Info::ReadTierThresholds(1, tiers));
    // The vault is unbound and released before its two files are unregistered. Their names come
    // from the "db" passed to the load, with .bin and .vlt added.
    v->Unbind(0);
    Attrib::CollectGarbage();
    v->Release();
    Attrib::UnregisterMemoryFile("db.bin");
    Attrib::UnregisterVault("db.vlt");
    DropEverything();
}

TEST(PerformanceRating, TheBootPassNormalisesItsTablesCombinedValuesOnlyWhenSwitchedOn)
{
    const std::vector<PerformanceTable> cars = {Car(1.0f), Car(2.0f), Car(1.5f)};
    for (const bool on : {false, true}) {
        // The switch is global and Build reads it, so it is turned off again right after Build;
        // other tests and the comparison below then run with it off.
        SetNormaliseRatedCombined(on);
        PerformanceRanges ranges;
        ranges.Build(cars, Weights());
        SetNormaliseRatedCombined(false);
        const std::vector<PerformanceTable>& rated = ranges.GetRatedTables();
        ASSERT_EQ(rated.size(), cars.size());
        for (size_t c = 0; c < rated.size(); ++c) {
            // Measured values are always normalised and the combined raw values always set.
            EXPECT_EQ(rated[c].v[10], cars[c].v[10]);
            // Value 10 of the three cars is 11, 22 and 16.5, so the middle car sits at 5.5 / 11 =
            // 0.5.
            EXPECT_EQ(rated[c].n[10], c == 0 ? 0.0f : (c == 1 ? 1.0f : 0.5f));
            for (int r = 36; r < kPerformanceValues; ++r) {
                // The reference is worked out on a fresh copy by a direct NormaliseTable call,
                // which fills the combined n values whatever the switch says. With the switch off,
                // the rated tables must keep those at 0 while v still matches.
                PerformanceTable expected = cars[c];
                ranges.NormaliseTable(expected, Weights(), false);
                EXPECT_EQ(rated[c].v[r], expected.v[r]) << on << " car " << c << " rating " << r;
                EXPECT_EQ(rated[c].n[r], on ? expected.n[r] : 0.0f) << on << " car " << c << " rating " << r;
            }
        }
        if (on) {
            // The slowest and fastest car bound every combined range that has one.
            for (int r : {36, 37, 39}) {
                EXPECT_EQ(std::min(rated[0].n[r], rated[1].n[r]), 0.0f) << r;
                EXPECT_EQ(std::max(rated[0].n[r], rated[1].n[r]), 1.0f) << r;
            }
        }
    }
}
