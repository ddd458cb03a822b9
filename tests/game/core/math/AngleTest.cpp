/*
 * Checks the angle functions that work in 16-bit units, 65536 to a full turn, in their float and
 * fixed-point forms. Three methods are used: chosen edge cases with exact answers, sweeps that
 * keep the worst error against the runtime's double results, and lookup tables recomputed from
 * their definitions. Since angles wrap, the sweeps over full-circle results measure error the
 * short way round.
 */
#include "game/core/math/bAngle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kTwoPiD = 6.283185307179586;

// Radians to unrounded units, so a quarter turn gives 16384; callers choose between rounding and
// floor to suit the function under test.
double Units(double radians) { return radians * 65536.0 / kTwoPiD; }

// Distance between two 16-bit angles, the short way round.
int AngleDistance(int a, int b)
{
    // The mask wraps the difference: 0xFFFF against 1 gives 0xFFFE, which is over half a turn and
    // so becomes 2.
    int d = (a - b) & 0xFFFF;
    return d > 0x8000 ? 0x10000 - d : d;
}

TEST(Angle16, SineEdgeCases)
{
    // The degree-9 polynomial is 3.6e-6 above 1 at a quarter turn (its truncation error).
    EXPECT_NEAR(bSin(0x4000), 1.0f, 4e-6f);
    // Exact equality, because the cosine has to be the same sine taken a quarter turn on.
    EXPECT_EQ(bCos(0), bSin(0x4000));
    EXPECT_EQ(bSin(0x10000), bSin(0));
    EXPECT_EQ(bSin(0), 0.0f);
    EXPECT_NEAR(bSin(0xC000), -1.0f, 4e-6f);
    EXPECT_NEAR(bSin(0x8000), 0.0f, 1e-6f);
    EXPECT_EQ(bSin(-0x4000), bSin(0xC000)); // only the low 16 bits count
}

TEST(Angle16, SineAndCosineFollowTheRuntimeEverywhere)
{
    float worstSin = 0.0f, worstCos = 0.0f;
    for (int a = 0; a < 0x10000; ++a) {
        double r = a * kTwoPiD / 65536.0;
        float s, c;
        bSinCos(a, &s, &c);
        // The sine of the pair must equal bSin bit for bit; the cosines are held only to the error
        // limit.
        EXPECT_EQ(s, bSin(a));
        worstSin = std::fmax(worstSin, (float)std::fabs(s - std::sin(r)));
        worstCos = std::fmax(worstCos, (float)std::fabs(c - std::cos(r)));
        worstCos = std::fmax(worstCos, (float)std::fabs(bCos(a) - std::cos(r)));
    }
    EXPECT_LT(worstSin, 4e-6f);
    EXPECT_LT(worstCos, 4e-6f);
}

TEST(Angle16, SinRadiansTruncatesToUnits)
{
    EXPECT_EQ(bSinRadians(0.5f), bSin(5215)); // 0.5 * 10430.378 = 5215.19
    EXPECT_EQ(bSinRadians(-0.5f), bSin(-5215)); // truncated toward zero
    // -5215.19 truncates to -5215; rounding down would give -5216, which this line rules out.
    EXPECT_NE(bSinRadians(-0.5f), bSin(-5216));
}

TEST(Angle16, ATan2EdgeCases)
{
    // x comes first here, the reverse of std::atan2, so (0, -1) points down and gives 0xC000. The
    // zero vector is defined as 0.
    struct Case {
        float x, y;
        int expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0x2000},   {-1.0f, 0.0f, 0x8000},  {0.0f, -1.0f, 0xC000}, {0.0f, 0.0f, 0},
        {1.0f, 0.0f, 0},        {0.0f, 1.0f, 0x4000},   {-1.0f, 1.0f, 0x6000}, {-1.0f, -1.0f, 0xA000},
        {1.0f, -1.0f, 0xE000},  {5.0f, 5.0f, 0x2000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bATan2(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST(Angle16, ATan2FollowsTheRuntimeWithinOneUnit)
{
    int worst = 0;
    for (int i = 0; i < 4096; ++i) {
        // The offset is far smaller than the step, about 0.0015, and keeps the samples off the
        // exact axes and diagonals.
        double a = i * kTwoPiD / 4096.0 + 0.0001;
        for (float radius : {0.001f, 1.0f, 1000.0f}) {
            float x = (float)(std::cos(a) * radius), y = (float)(std::sin(a) * radius);
            // std::atan2 is negative below the x axis; the mask moves those results to the upper
            // half, so -16384 becomes 0xC000.
            int expected = (int)std::lround(Units(std::atan2((double)y, (double)x))) & 0xFFFF;
            worst = std::max(worst, AngleDistance(bATan2(x, y), expected));
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(Angle16, ATan2OfNaNOrInfinityStaysInTheTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // With NaN, or with two infinities, there is no usable ratio and the answer is an eighth of a
    // turn; a single infinity gives its own axis.
    EXPECT_EQ(bATan2(nan, 1.0f), 0x2000);
    EXPECT_EQ(bATan2(inf, 1.0f), 0);
    EXPECT_EQ(bATan2(1.0f, inf), 0x4000);
    EXPECT_EQ(bATan2(inf, inf), 0x2000);
}

TEST(Angle16, ArctangentTablesMatchTheirDefinition)
{
    using namespace bAngleTables;
    for (int k = 0; k <= 256; ++k)
        EXPECT_EQ(kATan[k], std::lround(Units(std::atan(k / 256.0)))) << k;
    EXPECT_EQ(kATan[256], 8192);
    // The last value is repeated, so reading entry k + 1 at k = 256 stays inside the table and
    // adds no slope.
    EXPECT_EQ(kATan[257], 8192);
    for (int k = 0; k <= 128; ++k)
        EXPECT_LE(std::fabs(kATanFine[k] - Units(std::atan(k / 32.0))), 1.0) << k;
    // The coarse table carries on where the fine one ends: k = 16 is the ratio 4, stored at entry
    // 0, and k = 128 is 32.
    for (int k = 16; k <= 128; ++k)
        EXPECT_LE(std::fabs(kATanCoarse[k - 16] - Units(std::atan(k / 4.0))), 1.0) << k;
}

TEST(Angle16, ArcsineTableRowsMatchTheirDefinition)
{
    using bAngleTables::kASin;
    // Published rows.
    EXPECT_EQ(kASin[0].angle, 0);
    EXPECT_FLOAT_EQ(kASin[0].slope, 0.1592f);
    EXPECT_EQ(kASin[1].angle, 326);
    EXPECT_FLOAT_EQ(kASin[1].slope, 0.1593f);
    EXPECT_EQ(kASin[16].angle, 5461);
    EXPECT_FLOAT_EQ(kASin[16].slope, 0.1848f);
    EXPECT_EQ(kASin[175].angle, 16048);
    EXPECT_FLOAT_EQ(kASin[175].slope, 5.0164f);
    // Every row: range 0 in steps of 1/32 from 0, range i (1-10) in 16 steps from 1 - 2^-i,
    // range 11 in steps of 1/65536 from 1 - 2^-11.
    double xs[209];
    int n = 0;
    for (int j = 0; j < 16; ++j)
        xs[n++] = j / 32.0;
    // Each range covers half of what is left up to 1, so steps shrink as the curve steepens. Range
    // 1 runs from 0.5 towards 0.75 in steps of 1/64, and its first row is entry 16.
    for (int i = 1; i <= 10; ++i)
        for (int j = 0; j < 16; ++j)
            xs[n++] = 1.0 - std::ldexp(1.0, -i) + j * std::ldexp(1.0, -i - 1) / 16.0;
    for (int j = 0; j < 32; ++j)
        xs[n++] = 1.0 - std::ldexp(1.0, -11) + j / 65536.0;
    // n is 208 by now (16 + 160 + 32); this extra point closes the last chord.
    xs[n] = 1.0;
    for (int k = 0; k < 208; ++k) {
        // Rounded down, unlike the arctangent entries: asin(0.5) is 5461.33 units and is stored as
        // 5461.
        EXPECT_EQ(kASin[k].angle, (int)std::floor(Units(std::asin(xs[k])))) << k;
        // The slope is that of the chord to the next point, in turns per unit of x; near 0 it is 1
        // / (2 pi), or 0.1592. The tolerance allows for four stored decimals.
        double slope = (std::asin(xs[k + 1]) - std::asin(xs[k])) / kTwoPiD / (xs[k + 1] - xs[k]);
        EXPECT_NEAR(kASin[k].slope, slope, 0.00005 + 1e-6 * slope) << k;
    }
    EXPECT_EQ(kASin[208].angle, 0x3FFF);
    EXPECT_FLOAT_EQ(kASin[208].slope, -0.0003f);
}

TEST(Angle16, ArcsineEdgeCasesAndAccuracy)
{
    EXPECT_EQ(bASin(1.0f), 0x4000);
    EXPECT_EQ(bASin(-1.0f), 0xC000);
    EXPECT_EQ(bASin(2.0f), 0x4000);
    EXPECT_EQ(bASin(-7.0f), 0xC000);
    EXPECT_EQ(bASin(0.0f), 0);
    EXPECT_EQ(bASin(0.5f), 5461);
    EXPECT_EQ(bASin(std::numeric_limits<float>::quiet_NaN()), 0);
    // Within a unit below 0.999; nearer 1 the chords of the last, steepest ranges are coarser.
    int worst = 0, worstNearOne = 0;
    for (int i = 0; i < 65536; ++i) {
        // The table's breakpoints are multiples of 1/65536, so the added 0.3 places each sample
        // between them.
        float x = i / 65536.0f + 0.3f / 65536.0f;
        int expected = (int)std::floor(Units(std::asin((double)x)));
        // Negative inputs answer in the upper half of the turn, hence the mirrored value; for 0 it
        // is 0x10000, which AngleDistance treats as 0.
        int error = std::max(AngleDistance(bASin(x), expected), AngleDistance(bASin(-x), 0x10000 - expected));
        if (x < 0.999f)
            worst = std::max(worst, error);
        else
            worstNearOne = std::max(worstNearOne, error);
    }
    EXPECT_LE(worst, 1);
    EXPECT_LE(worstNearOne, 16);
}

TEST(Angle16, FixedArctangentTablesAndRanges)
{
    // Inputs have 16 fraction bits, so 0x10000 is 1.0. In the tail the input is first shifted down
    // by 8: 0x200000 gives 16058 + 35 = 16093.
    struct Case {
        int t;
        int expected;
    };
    const Case cases[] = {
        {0, 0},
        {0x10000, 0x2000},                 // atan(1)
        {-0x10000, -0x2000},
        {0x40000, 13829},                  // x = 4: first entry of the second table
        {0x200000, 16058 + (285 * 0x2000 >> 16)}, // past the second table: the linear tail
        {0xFFFFFF, 16058 + (285 * 0xFFFF >> 16)},
        {0x1000000, 0x3FFF},
        {0x7FFFFFFF, 0x3FFF},
        {INT32_MIN, -0x3FFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bATanFixed(c.t), c.expected) << std::hex << c.t;
    int worst = 0;
    // The sweep stops just below 32.0, where the linear tail begins, so the limit of 3 units
    // speaks for the two tables only.
    for (int t = 0; t <= 0x1FFFFF; t += 97) {
        int expected = (int)std::lround(Units(std::atan(t / 65536.0)));
        worst = std::max(worst, std::abs(bATanFixed(t) - expected));
    }
    EXPECT_LE(worst, 3);
}

TEST(Angle16, ATan2FixedQuadrantsAndLargeRatios)
{
    // Unlike bATan2, the zero vector gives a quarter turn here.
    EXPECT_EQ(bATan2Fixed(0, 0), 0x4000);
    // The ratio goes through 0x7FFFFFFF / x, a shade under 2^31 / x: 45 degrees gives 0x1FFF.
    EXPECT_EQ(bATan2Fixed(100, 100), 0x1FFF);
    // The other quadrants mirror 0x1FFF, so its missing unit shows up on either side: 0x8000 -
    // 0x1FFF is 0x6001 and 0x8000 + 0x1FFF is 0x9FFF.
    EXPECT_EQ(bATan2Fixed(-100, 100), 0x6001);
    EXPECT_EQ(bATan2Fixed(-100, -100), 0x9FFF);
    EXPECT_EQ(bATan2Fixed(100, -100), 0xE001);
    EXPECT_EQ(bATan2Fixed(1000, 0), 0);
    EXPECT_EQ(bATan2Fixed(0, 1000), 0x4000);
    EXPECT_EQ(bATan2Fixed(0, -1000), 0xC000);
    // Ratios above 1 must not overflow into nonsense: y = 3x is atan(3), 13,028 units.
    EXPECT_NEAR(bATan2Fixed(100000, 300000), 13028, 2);
    EXPECT_NEAR(bATan2Fixed(-20000, 20000), 0x6000, 2);
    // Ratio 50 (t = 3,276,794) lies in the linear tail: 16058 + (285 * (t >> 8) >> 16).
    EXPECT_EQ(bATan2Fixed(20000, 1000000), 16113);
    // INT32_MIN has no positive counterpart in 32 bits, so this tries the largest magnitude x can
    // have.
    EXPECT_NEAR(bATan2Fixed(INT32_MIN, 1), 0x8000, 1);
}

TEST(Angle16, FocalLengthToFov)
{
    // 8925 units are about 49 degrees.
    EXPECT_NEAR(bFocalLengthToFov(35.0f), 8925, 2);
    // A tiny focal length sees almost half a turn; a long one almost nothing.
    EXPECT_GT(bFocalLengthToFov(0.001f), 0x7FF0);
    EXPECT_LT(bFocalLengthToFov(100000.0f), 16);
}

TEST(Angle16, ToPolarUsesTurnsAndLimitsTheRadius)
{
    float angle, radius, value;
    bToPolar(0.0f, 0.5f, 7.0f, &angle, &radius, &value);
    // bATan2(y, x) with (x, y) = (0, 0.5): the vector (0.5, 0) lies along +x.
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(radius, 0.5f);
    EXPECT_EQ(value, 7.0f);
    bToPolar(3.0f, 0.0f, 1.0f, &angle, &radius, &value);
    // A quarter turn as a fraction, 0x4000 / 65536. The radius 3 is cut to 1, while the value
    // passes through unchanged.
    EXPECT_EQ(angle, 0.25f);
    EXPECT_EQ(radius, 1.0f);
}

} // namespace
