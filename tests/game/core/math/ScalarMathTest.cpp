/*
 * Pins down the edge cases of the scalar helpers: signs, zero divisors, inverted bounds, tiny
 * spans and angle units. Each test feeds literal inputs to a function and compares the result,
 * mostly exactly, because the chosen values have exact float results. The tests share no state and
 * can run in any order.
 */
#include "game/core/math/bMath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

TEST(ScalarMath, ModIsNonNegativeForEverySign)
{
    struct Case {
        int a, b, expected;
    };
    // The C remainder takes the sign of the dividend, so -7 % 3 is -1 and the divisor's magnitude
    // must be added to reach 2. INT_MIN as divisor is the hard case, as its magnitude does not fit
    // an int. A zero divisor gives 0 instead of trapping.
    const Case cases[] = {
        {-6, 3, 0}, {-7, 3, 2}, {7, -3, 1}, {7, 3, 1}, {-7, -3, 2}, {0, 5, 0}, {-1, 1, 0},
        {INT_MIN, 3, 1}, {INT_MAX, INT_MIN, INT_MAX}, {5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bMod(c.a, c.b), c.expected) << c.a << " mod " << c.b;
}

TEST(ScalarMath, FModWrapsIntoZeroToAbsM)
{
    struct Case {
        float x, m, expected;
    };
    const Case cases[] = {{-1.0f, 4.0f, 3.0f}, {5.0f, 4.0f, 1.0f}, {-1.0f, -4.0f, 3.0f}, {8.0f, 4.0f, 0.0f},
                          {-0.5f, 1.0f, 0.5f}};
    for (const Case& c : cases)
        EXPECT_EQ(bFMod(c.x, c.m), c.expected) << c.x << " fmod " << c.m;
}

TEST(ScalarMath, ClampOrderDecidesWhichBoundWins)
{
    // With inverted bounds the bound applied last wins: 5 is raised to 10, then cut to 0. The
    // high-first form cuts to 0, then raises to 10.
    EXPECT_EQ(bClamp(5.0f, 10.0f, 0.0f), 0.0f);
    EXPECT_EQ(bClampHighFirst(5.0f, 10.0f, 0.0f), 10.0f);
    EXPECT_EQ(bClamp(5.0f, 0.0f, 10.0f), 5.0f);
    EXPECT_EQ(bClamp(-5.0f, 0.0f, 10.0f), 0.0f);
    EXPECT_EQ(bClampHighFirst(15.0f, 0.0f, 10.0f), 10.0f);
    EXPECT_EQ(bClampInt(5, 10, 0), 0);
    EXPECT_EQ(bClampInt(-3, -2, 4), -2);
}

TEST(ScalarMath, FloorRoundsTowardMinusInfinity)
{
    struct Case {
        float x;
        int expected;
    };
    // A cast to int truncates toward zero, so -1.5 needs a correction to -2, while -2.0 must not
    // be moved to -3.
    const Case cases[] = {{1.5f, 1}, {-1.5f, -2}, {-2.0f, -2}, {0.0f, 0}, {-0.25f, -1}, {3.0f, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(bFloor(c.x), c.expected) << c.x;
}

TEST(ScalarMath, RampClampsAndRefusesTinySpans)
{
    EXPECT_EQ(bRamp(5.0f, 0.0f, 10.0f), 0.5f);
    EXPECT_EQ(bRamp(-5.0f, 0.0f, 10.0f), 0.0f);
    EXPECT_EQ(bRamp(15.0f, 0.0f, 10.0f), 1.0f);
    // Without the span check this would divide by about 1.2e-7 and clamp to 1, and the inverted
    // span below would give 0.5.
    EXPECT_EQ(bRamp(5.0f, 1.0f, 1.0000001f), 0.0f);
    EXPECT_EQ(bRamp(5.0f, 10.0f, 0.0f), 0.0f);
}

TEST(ScalarMath, NaNAndMinMax)
{
    EXPECT_TRUE(bIsNaN(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(bIsNaN(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(bIsNaN(0.0f));
    EXPECT_EQ(bMax(2.0f, 3.0f), 3.0f);
    EXPECT_EQ(bMin(2.0f, 3.0f), 2.0f);
    EXPECT_EQ(bAbs(-2.5f), 2.5f);
}

TEST(ScalarMath, RadianDegreeAndTurnForms)
{
    EXPECT_NEAR(bSinTurns(0.25f), 1.0f, 1e-6f);
    EXPECT_NEAR(bSinRad(0.5f), std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(bCosRad(0.5f), std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(bATan2Rad(1.0f, 1.0f), 0.78539816f, 1e-6f);
    EXPECT_NEAR(bATan2Deg(1.0f, 0.0f), 90.0f, 1e-4f);
    // Both signs matter here: the ratio alone is 1, which would give 45 degrees.
    EXPECT_NEAR(bATan2Deg(-1.0f, -1.0f), -135.0f, 1e-4f);
    EXPECT_NEAR(bACosDeg(0.0f), 90.0f, 1e-4f);
    EXPECT_NEAR(bASinDeg(-1.0f), -90.0f, 1e-4f);
    EXPECT_NEAR(bACosRad(-1.0f), 3.14159265f, 1e-6f);
}

} // namespace
