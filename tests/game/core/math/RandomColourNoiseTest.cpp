/*
 * Checks the random generator, the colour conversions and the 2D noise against fixed numbers. A
 * draw is expected to use the seed as it stands and then step it, so one known seed fixes both the
 * result and the seed that follows. The generator is tested through a caller's seed and through
 * one global seed; the global test relies on that seed being untouched and puts it back at the
 * end. Exact comparison is used where the result must match bit for bit, and a tolerance where
 * rounding may differ.
 */
#include "game/core/math/bColour.h"
#include "game/core/math/bNoise.h"
#include "game/core/math/bRandom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Random, SeedSequenceFromTheInitialSeed)
{
    const uint32_t expected[] = {0x807d9be9u, 0x6cefd585u, 0x938b47f6u, 0x94706365u, 0x2c4fba41u};
    uint32_t s = kRandomInitialSeed;
    for (uint32_t e : expected) {
        bRandomStep(s, &s);
        EXPECT_EQ(s, e);
    }
}

TEST(Random, GlobalStreamStartsAt0x12345678AndZeroRangeDoesNotStep)
{
    EXPECT_EQ(bGetRandomSeed(), kRandomInitialSeed); // no other test touches it before this one
    EXPECT_EQ(bRandom(0), 0);
    EXPECT_EQ(bGetRandomSeed(), kRandomInitialSeed);
    // The draw comes from the seed before the step: 0x12345678 is 305419896, so the result is 96,
    // and the seed moves on afterwards.
    EXPECT_EQ(bRandom(100), (int)(0x12345678u % 100));
    EXPECT_EQ(bGetRandomSeed(), 0x807d9be9u);
    EXPECT_EQ(bRandom(100), (int)(0x807d9be9u % 100));
    bSetRandomSeed(kRandomInitialSeed);
}

TEST(Random, ModuloIsUnsignedAndFloatUses31Bits)
{
    // As a signed division, a range of -1 would give 0 for any seed. Taken as 0xFFFFFFFF it
    // exceeds this seed, so the whole seed comes back.
    uint32_t seed = 0x807d9be9u;
    // A negative range is taken as unsigned.
    EXPECT_EQ(bRandomWithSeed(-1, &seed), (int)(0x807d9be9u % 0xFFFFFFFFu));
    EXPECT_EQ(seed, 0x6cefd585u);
    seed = 0x807d9be9u;
    float f = bRandomFloatWithSeed(2.0f, &seed);
    // The remainder is 8231914, which scales to about 0.00767 for a range of 2.
    EXPECT_EQ(f, 2.0f * 0x1p-31f * (float)(0x807d9be9u % 0x7FFFFFFFu));
    EXPECT_EQ(seed, 0x6cefd585u);
    uint32_t s = 1;
    for (int i = 0; i < 1000; ++i) {
        float v = bRandomFloatWithSeed(1.0f, &s);
        ASSERT_GE(v, 0.0f);
        // The upper bound is inclusive: the largest remainder, 0x7FFFFFFE, rounds to 2^31 as a
        // float and so yields exactly 1.
        ASSERT_LE(v, 1.0f);
        int r = bRandomWithSeed(7, &s);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
    }
}

TEST(Colour, RgbHsvRoundTripsAndKnownColours)
{
    struct Case {
        float r, g, b, h, s, v;
    };
    // Hue is a fraction of a turn, so green is 1/3 and orange, at 30 degrees, is 1/12. Greys and
    // black have no hue, and black would divide by zero for saturation; these are expected as 0.
    const Case cases[] = {
        {1, 0, 0, 0.0f, 1, 1},        {0, 1, 0, 1.0f / 3.0f, 1, 1}, {0, 0, 1, 2.0f / 3.0f, 1, 1},
        {1, 0, 1, 5.0f / 6.0f, 1, 1}, {0.5f, 0.5f, 0.5f, 0, 0, 0.5f}, {0, 0, 0, 0, 0, 0},
        {1, 0.5f, 0, 1.0f / 12.0f, 1, 1},
    };
    for (const Case& c : cases) {
        float h, s, v;
        bRGBToHSV(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.h, 1e-6f);
        EXPECT_NEAR(s, c.s, 1e-6f);
        EXPECT_NEAR(v, c.v, 1e-6f);
        // Starting from -1 makes an output that is not written fail the comparison.
        float r = -1, g = -1, b = -1;
        bHSVToRGB(h, s, v, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-6f);
        EXPECT_NEAR(g, c.g, 1e-6f);
        EXPECT_NEAR(b, c.b, 1e-6f);
    }
}

TEST(Colour, HueOneEqualsHueZeroAndOutOfRangeLeavesOutputs)
{
    float r0, g0, b0, r1, g1, b1;
    bHSVToRGB(0.0f, 0.7f, 0.9f, &r0, &g0, &b0);
    bHSVToRGB(1.0f, 0.7f, 0.9f, &r1, &g1, &b1);
    EXPECT_EQ(r0, r1);
    EXPECT_EQ(g0, g1);
    EXPECT_EQ(b0, b1);
    float r = 0.25f, g = 0.5f, b = 0.75f;
    // A hue of 2 is outside the accepted range, so the three values set above must survive.
    bHSVToRGB(2.0f, 1.0f, 1.0f, &r, &g, &b);
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 0.75f);
}

TEST(Colour, OppositeColourShiftsEachHsvComponentByHalf)
{
    // Red (h 0, s 1, v 1) -> (0.5, 0.5, 0.5): a greyish cyan at half brightness.
    const float red[3] = {1, 0, 0};
    float out[3];
    bOppositeColour(out, red);
    EXPECT_NEAR(out[0], 0.25f, 1e-6f);
    EXPECT_NEAR(out[1], 0.5f, 1e-6f);
    EXPECT_NEAR(out[2], 0.5f, 1e-6f);
}

TEST(Colour, FStop)
{
    struct Case {
        float x, expected;
    };
    // Results stop at 1 for small and negative input and at 64 for large input. They are not the
    // nearest power of two: 12 gives 4 and 36 gives 64.
    const Case cases[] = {{6, 2}, {0.4f, 1}, {100, 64}, {12, 4}, {-3, 1}, {36, 64}, {5.6f, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(bFStop(c.x), c.expected) << c.x;
}

TEST(Noise, PermutationIsPerlinsStoredTwice)
{
    // 256 entries without a repeat prove a permutation. The second copy lets an index run past 255
    // without being wrapped.
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i) {
        EXPECT_FALSE(seen[bNoiseTables::kPermutation[i]]);
        seen[bNoiseTables::kPermutation[i]] = true;
        EXPECT_EQ(bNoiseTables::kPermutation[i], bNoiseTables::kPermutation[i + 256]);
    }
    EXPECT_EQ(bNoiseTables::kPermutation[0], 151);
    EXPECT_EQ(bNoiseTables::kPermutation[255], 180);
}

TEST(Noise, KnownValuesAndLatticeZeros)
{
    struct Case {
        float x, y;
        double expected;
    };
    const Case cases[] = {{1.25f, 2.75f, 0.3017578125}, {-3.3f, 7.9f, -0.23794964928},
                          {100.1f, -0.6f, -0.03609098496}};
    for (const Case& c : cases)
        EXPECT_NEAR(bNoise2D(c.x, c.y), c.expected, 2e-6) << c.x << ", " << c.y;
    for (int x = -3; x <= 3; ++x)
        for (int y = -3; y <= 3; ++y)
            EXPECT_EQ(bNoise2D((float)x, (float)y), 0.0f);
    // The lattice repeats every 256 units.
    EXPECT_EQ(bNoise2D(1.25f, 2.75f), bNoise2D(257.25f, 2.75f));
}

TEST(Noise, FractalSumsOctavesWithFallingWeight)
{
    // Each octave doubles the coordinates and halves the weight: 1, 1/2, 1/4.
    float expected = bNoise2D(1.3f, 0.7f) + bNoise2D(2.6f, 1.4f) / 2.0f + bNoise2D(5.2f, 2.8f) / 4.0f;
    EXPECT_FLOAT_EQ(bFractalNoise2D(1.0f, 3, 1.3f, 0.7f), expected);
    EXPECT_EQ(bFractalNoise2D(1.0f, 0, 1.3f, 0.7f), 0.0f);
}

} // namespace
