// The mixer's conversions: the published values, the table definitions, clamping of words outside
// the 15-bit range.
#include "game/audio/MixMapMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Tabrel;

TEST(MixMapMath, PublishedConversionValues)
{
    EXPECT_EQ(LinearToMillibels(0x7FFF), -1);
    EXPECT_EQ(LinearToMillibels(0x4000), -602);
    EXPECT_EQ(LinearToMillibels(0), -10000);
    EXPECT_EQ(MillibelsToLinear(0), 0x7FFF);
    EXPECT_EQ(MillibelsToLinear(-602), 16365);
    // From -5632 mB down every level falls below 50 and reads as silence.
    EXPECT_GT(MillibelsToLinear(-5631), 0);
    for (int mB = -5632; mB >= -20000; mB -= 7)
        ASSERT_EQ(MillibelsToLinear(mB), 0) << mB;
    EXPECT_EQ(MillibelsToLinear(INT32_MIN), 0);
    EXPECT_EQ(MillibelsToLinear(500), 0x7FFF);
}

TEST(MixMapMath, MillibelsToLinearWalksTheExponentTableForEveryLevel)
{
    // Each level below 0 is the exponent table's entry for its remainder of 602 mB, halved once
    // per whole 602 mB, with levels under 50 read as silence; every level from far below silence
    // up past full, and the extremes of the word.
    const auto expected = [](int64_t mB) -> int32_t {
        if (mB >= 0)
            return 0x7FFF;
        const int64_t q = -mB / 602, r = -mB % 602;
        if (q >= 16)
            return 0;
        const int32_t v = ExpTable()[r] >> q;
        return v < 50 ? 0 : v;
    };
    for (int32_t mB = -40000; mB <= 2000; ++mB)
        ASSERT_EQ(MillibelsToLinear(mB), expected(mB)) << mB;
    for (const int32_t mB : {INT32_MIN, INT32_MIN + 1, -1000000, -9632, -9631, -9633, INT32_MAX})
        ASSERT_EQ(MillibelsToLinear(mB), expected(mB)) << mB;
    for (int32_t mB = INT32_MIN; mB < -40000; mB += 65537)
        ASSERT_EQ(MillibelsToLinear(mB), 0) << mB;
}

TEST(MixMapMath, TablesFollowTheirDefinitions)
{
    EXPECT_EQ(LogTable()[0], 0);
    EXPECT_EQ(LogTable()[511], 601);
    EXPECT_EQ(ExpTable()[601], 16384);
    EXPECT_EQ(CosTable()[0], 32767);
    EXPECT_EQ(CosTable()[512], 0);
    for (int k = 0; k < 512; ++k)
        ASSERT_NEAR(LogTable()[k], 2000.0 * std::log10(1.0 + k / 512.0), 1.0) << k;
}

TEST(MixMapMath, LinearToMillibelsIsMonotoneAndNearTheLogarithm)
{
    int previous = LinearToMillibels(1);
    for (int x = 2; x <= 0x7FFF; ++x) {
        const int mB = LinearToMillibels(x);
        ASSERT_GE(mB, previous) << x;
        previous = mB;
        // The table index keeps at most 9 bits below the top bit: small words lose precision.
        if (x >= 64) {
            ASSERT_NEAR(mB, 2000.0 * std::log10(x / 32768.0), x >= 1024 ? 4.0 : 16.0) << x;
        }
    }
    // Words outside 0..0x7FFF are clamped.
    EXPECT_EQ(LinearToMillibels(-5), -10000);
    EXPECT_EQ(LinearToMillibels(0x12345), -1);
}

TEST(MixMapMath, CurvePublishedValuesAndShapes)
{
    EXPECT_EQ(EvalMixCurve(0, 0), 32766);
    EXPECT_EQ(EvalMixCurve(0, 0x4000), 23131);
    EXPECT_EQ(EvalMixCurve(0, 0x7FFF), 0);
    EXPECT_EQ(EvalMixCurve(4, 0), 32767);
    EXPECT_EQ(EvalMixCurve(4, 0x7FFF), 0);
    for (int x = 0; x <= 0x7FFF; x += 97) {
        EXPECT_EQ(EvalMixCurve(9, x), x);
        EXPECT_EQ(EvalMixCurve(8, x), 0x7FFF - x);
        EXPECT_EQ(EvalMixCurve(10, x), 0);
        EXPECT_EQ(EvalMixCurve(15, x), 0);
        const int y0 = EvalMixCurve(0, x);
        EXPECT_EQ(EvalMixCurve(2, x), (y0 * y0) >> 15);
        EXPECT_EQ(EvalMixCurve(1, x), EvalMixCurve(0, 0x7FFF - x));
        EXPECT_EQ(EvalMixCurve(7, x), EvalMixCurve(6, 0x7FFF - x));
        for (int type = 0; type <= 9; ++type) {
            ASSERT_GE(EvalMixCurve(type, x), 0);
            ASSERT_LE(EvalMixCurve(type, x), 0x7FFF);
        }
    }
}

TEST(MixMapMath, CurveInputsOutsideFifteenBitsAreClamped)
{
    // Scripts can set any input word; the tables are indexed only within 0..0x7FFF.
    const int32_t words[] = {-1, -40000, INT32_MIN, 0x8000, 0x7FFFFFFF, 0x123456};
    for (int32_t w : words)
        for (int type = 0; type <= 9; ++type)
            EXPECT_EQ(EvalMixCurve(type, w), EvalMixCurve(type, w < 0 ? 0 : 0x7FFF)) << type << " " << w;
    EXPECT_EQ(UnitToCurveInput(1e30f), 32767);
    EXPECT_EQ(UnitToCurveInput(-1e30f), 0);
    EXPECT_EQ(UnitToCurveInput(std::nanf("")), 0);
    EXPECT_FLOAT_EQ(EvalMixCurveUnit(9, 0.5f), float(int(0.5f * 32767)) / 32767.0f);
}

TEST(MixMapMath, CentsToRatioMatchesThePowerOfTwo)
{
    const int cents[] = {0, 1, 99, 100, 1199, 1200, 2400, -1, -1200, -4800, -10000, 7, 36000, -36000, 150050};
    for (int c : cents)
        EXPECT_NEAR(CentsToRatio(c), std::pow(2.0, c / 1200.0), 1e-5 * std::pow(2.0, c / 1200.0)) << c;
}

namespace {

// The cosine table made here from its formula, independently of the mixer's copy.
const std::vector<int32_t>& MixCurveCosineByFormula()
{
    static const std::vector<int32_t> table = [] {
        std::vector<int32_t> t(513, 0);
        const double pi = 3.14159265358979323846;
        for (int k = 0; k < 512; ++k)
            t[size_t(k)] = int32_t(32767.0 * std::cos(double(k) * pi / 1022.0));
        return t;
    }();
    return table;
}

// Every curve by its definition: the word clamped to 15 bits, odd types mirrored, the falling
// curve interpolating table entries 64 words apart with the fraction's one-step offset (bits 1-4
// of the word above ten set bits), the rising complement reading the table from its far end, the
// squared curves as 15-bit products, type 8 the falling line.
int32_t MixCurveByDefinition(int64_t type, int64_t word)
{
    if (type < 0 || type > 9)
        return 0;
    int64_t x = word < 0 ? 0 : (word > 0x7FFF ? 0x7FFF : word);
    if (type % 2 == 1) {
        x = 0x7FFF - x;
        --type;
    }
    const std::vector<int32_t>& c = MixCurveCosineByFormula();
    const int64_t frac = ((x & 0x1E) * 512) | 0x3FF;
    const auto floorShift = [](int64_t v) { return v >= 0 ? v / 32768 : -((-v + 32767) / 32768); };
    const int64_t j = x / 64;
    const int64_t falling = c[size_t(j)] == 0 ? 0 : c[size_t(j)] + floorShift((c[size_t(j + 1)] - c[size_t(j)]) * frac);
    const int64_t a = 0x7FFF - c[size_t(511 - j)], b = 0x7FFF - c[size_t(512 - j)];
    const int64_t complement = a + floorShift((b - a) * frac);
    switch (type) {
    case 0: return int32_t(falling);
    case 2: return int32_t(falling * falling / 32768);
    case 4: return int32_t(complement);
    case 6: return int32_t(complement * complement / 32768);
    default: return int32_t(0x7FFF - x);
    }
}

} // namespace

TEST(MixMapMath, EveryCurveValueFollowsTheTableDefinition)
{
    const int32_t* table = CosTable();
    for (int k = 0; k <= 512; ++k)
        ASSERT_EQ(table[k], MixCurveCosineByFormula()[size_t(k)]) << k;
    // Every type in and around 0-9 over every word of the range and past both ends, and the
    // word's extremes.
    for (int32_t type = -2; type <= 12; ++type) {
        for (int32_t x = -70; x <= 0x7FFF + 70; ++x)
            ASSERT_EQ(EvalMixCurve(type, x), MixCurveByDefinition(type, x)) << type << " " << x;
        for (const int32_t x : {INT32_MIN, INT32_MIN + 1, -65536, 65536, INT32_MAX - 1, INT32_MAX})
            ASSERT_EQ(EvalMixCurve(type, x), MixCurveByDefinition(type, x)) << type << " " << x;
    }
    for (const int32_t type : {INT32_MIN, -1000, 100, INT32_MAX})
        for (int32_t x = 0; x <= 0x7FFF; x += 331)
            ASSERT_EQ(EvalMixCurve(type, x), 0) << type << " " << x;
}

TEST(MixMapMath, LevelTablesAndEveryLinearWordFollowTheirDefinitions)
{
    std::vector<int32_t> log2k(512), exp602(602);
    for (int k = 0; k < 512; ++k)
        log2k[size_t(k)] = int32_t(std::floor(2000.0 * std::log10(1.0 + double(k) / 512.0)));
    for (int r = 0; r < 601; ++r)
        exp602[size_t(r)] = int32_t(std::floor(32768.0 * std::pow(10.0, -double(r + 1) / 2000.0)));
    exp602[601] = 16384;
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ(LogTable()[k], log2k[size_t(k)]) << k;
    for (int r = 0; r < 602; ++r)
        ASSERT_EQ(ExpTable()[r], exp602[size_t(r)]) << r;
    // A word's level: 602 mB below full for each place its top bit stands below bit 14, less the
    // log entry of the nine bits after the top bit (short words filled with ones below them).
    const auto expected = [&](int64_t x) -> int32_t {
        if (x <= 0)
            return -10000;
        if (x > 0x7FFF)
            x = 0x7FFF;
        int top = 14;
        while ((x >> top) == 0)
            --top;
        const int64_t below = x - (int64_t(1) << top);
        int64_t j = top >= 9 ? below >> (top - 9) : (below << (9 - top)) | ((int64_t(1) << (9 - top)) - 1);
        const int64_t level = log2k[size_t(j)] - 602 * (15 - top);
        return level < -10000 ? -10000 : int32_t(level);
    };
    for (int32_t x = -70; x <= 0x7FFF + 70; ++x)
        ASSERT_EQ(LinearToMillibels(x), expected(x)) << x;
    for (const int32_t x : {INT32_MIN, INT32_MIN + 1, -65536, 65536, INT32_MAX - 1, INT32_MAX})
        ASSERT_EQ(LinearToMillibels(x), expected(x)) << x;
}
