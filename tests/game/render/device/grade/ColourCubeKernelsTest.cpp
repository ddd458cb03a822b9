/*
 * Checks the blends of two to six colour-cube sources, 16 texels at a time, against hand-worked
 * bytes and byte for byte against the scalar reference. Each source is 48 packed bytes with four
 * weight lanes, and the output is 64 bytes. One pair of helpers feeds the same arrays to the entry
 * point for k sources and to the reference, so a mismatch comes from the arithmetic or the layout.
 * The last test holds ColourCubeKernel, which takes a single weight per source and unaligned
 * pointers, to the same reference.
 */
#include "game/render/device/grade/ColourCubeKernels.h"

#include "game/render/device/grade/ColourCubeFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// 48 is a multiple of 16, so each element of an array of these starts on a 16-byte boundary as
// well.
struct alignas(16) CubeVecSource {
    uint8_t bytes[48];
};
struct alignas(16) CubeVecWeight {
    float lane[4];
};
struct alignas(16) CubeVecDestination {
    uint8_t bytes[64];
};

// The same weight in all four lanes amounts to one weight for the whole source.
CubeVecWeight CubeVecUniform(float w) { return CubeVecWeight{{w, w, w, w}}; }

// Runs the kernel of k sources through its own entry point.
void CubeVecCall(int k, uint8_t* d, const CubeVecSource* s, const CubeVecWeight* w)
{
    // A k outside 2 to 6 matches no case and leaves the destination untouched, so callers must
    // stay in that range.
    switch (k) {
    case 2: ColourCubeBlend2(d, s[0].bytes, s[1].bytes, w[0].lane, w[1].lane); break;
    case 3: ColourCubeBlend3(d, s[0].bytes, s[1].bytes, s[2].bytes, w[0].lane, w[1].lane, w[2].lane); break;
    case 4:
        ColourCubeBlend4(d, s[0].bytes, s[1].bytes, s[2].bytes, s[3].bytes, w[0].lane, w[1].lane, w[2].lane,
                         w[3].lane);
        break;
    case 5:
        ColourCubeBlend5(d, s[0].bytes, s[1].bytes, s[2].bytes, s[3].bytes, s[4].bytes, w[0].lane, w[1].lane,
                         w[2].lane, w[3].lane, w[4].lane);
        break;
    case 6:
        ColourCubeBlend6(d, s[0].bytes, s[1].bytes, s[2].bytes, s[3].bytes, s[4].bytes, s[5].bytes, w[0].lane,
                         w[1].lane, w[2].lane, w[3].lane, w[4].lane, w[5].lane);
        break;
    }
}

void CubeVecScalar(int k, uint8_t* d, const CubeVecSource* s, const CubeVecWeight* w)
{
    const uint8_t* sources[6];
    const float* weights[6];
    // Only the first k pointers are set; the rest stay uninitialised and must not be read.
    for (int i = 0; i < k; ++i) {
        sources[i] = s[i].bytes;
        weights[i] = w[i].lane;
    }
    ColourCubeBlendScalar(d, sources, weights, k);
}

TEST(CubeVecKernel, EdgeCasesOfRoundingSaturationAndSummationOrder)
{
    // A float has 24 significant bits, so 2^24 + 1 rounds back to 2^24. That makes the order of
    // the additions visible in the result.
    const float big = 16777216.0f; // 2^24: adding 1 to it is lost
    struct CubeVecCase {
        int k;
        uint8_t byte;
        float w[3];
        uint8_t expected;
    } cases[] = {
        {2, 1, {0.5f, 0.0f}, 0},        // 0.5 rounds to even 0
        {2, 3, {0.5f, 0.0f}, 2},        // 1.5 rounds to even 2
        {2, 200, {1.0f, 1.0f}, 255},    // saturates
        {2, 100, {-1.0f, 0.0f}, 0},     // negative clamps at 0
        {3, 1, {big, 1.0f, -big}, 0},   // (2^24 + 1) - 2^24: the 1 is lost
        {3, 1, {big, -big, 1.0f}, 1},   // (2^24 - 2^24) + 1
        {2, 255, {big, big}, 0},        // out of 32-bit range: integer indefinite, saturated to 0
    };
    for (const CubeVecCase& c : cases) {
        CubeVecSource s[3];
        CubeVecWeight w[3];
        for (int i = 0; i < c.k; ++i) {
            std::memset(s[i].bytes, c.byte, 48);
            w[i] = CubeVecUniform(c.w[i]);
        }
        CubeVecDestination vec, ref;
        CubeVecCall(c.k, vec.bytes, s, w);
        CubeVecScalar(c.k, ref.bytes, s, w);
        // The hand-worked value holds for the three colour bytes only; the fourth bytes are
        // covered by the comparison with the reference.
        for (int t = 0; t < 16; ++t)
            for (int b = 0; b < 3; ++b)
                ASSERT_EQ(vec.bytes[4 * t + b], c.expected) << int(c.byte) << " " << c.w[0] << " texel " << t;
        EXPECT_EQ(std::memcmp(vec.bytes, ref.bytes, 64), 0);
    }
}

TEST(CubeVecKernel, FourthBytesTakeTheGroupsThirdSixthAndEighthResultsThenZero)
{
    CubeVecSource s[2];
    // The bytes run from 1 to 48 and the other source adds nothing, so each output byte tells
    // which source byte it came from.
    for (int i = 0; i < 48; ++i) {
        s[0].bytes[i] = uint8_t(i + 1);
        s[1].bytes[i] = 0;
    }
    const CubeVecWeight w[2] = {CubeVecUniform(1.0f), CubeVecUniform(0.0f)};
    CubeVecDestination d;
    // 0xEE (238) lies above every expected value, so a byte the kernel skipped would show.
    std::memset(d.bytes, 0xEE, 64);
    ColourCubeBlend2(d.bytes, s[0].bytes, s[1].bytes, w[0].lane, w[1].lane);
    for (int t = 0; t < 16; ++t)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(d.bytes[4 * t + b], 3 * t + b + 1);
    // A group is four texels, 12 source bytes to 16 output bytes. For g = 1, bytes 19, 23, 27 and
    // 31 hold 15, 19, 21 and 0: leftovers of the packing, not an alpha.
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(d.bytes[16 * g + 3], 12 * g + 2 + 1);  // texel 4g's third byte
        EXPECT_EQ(d.bytes[16 * g + 7], 12 * g + 6 + 1);  // texel 4g + 2's first byte
        EXPECT_EQ(d.bytes[16 * g + 11], 12 * g + 8 + 1); // texel 4g + 2's third byte
        EXPECT_EQ(d.bytes[16 * g + 15], 0);
    }
}

TEST(CubeVecKernel, VectorKernelsEqualTheScalarReferenceByteForByte)
{
    std::mt19937 rng(245);
    // The range reaches below 0 and above 1, so sums run into the clamps at both ends.
    std::uniform_real_distribution<float> weight(-1.5f, 2.5f);
    for (int trial = 0; trial < 4000; ++trial) {
        // k cycles through 2 to 6; the periods 3 and 7 used below share no factor with 5, so each
        // k meets both kinds of special weights.
        const int k = 2 + trial % 5;
        CubeVecSource s[6];
        CubeVecWeight w[6];
        const bool lanes = trial % 3 == 0; // lanes of their own, as the kernels allow
        for (int i = 0; i < k; ++i) {
            for (uint8_t& b : s[i].bytes)
                b = uint8_t(rng());
            // Every seventh trial takes quarter steps from -1 to 1, which give exact ties such as
            // 2 x 0.25 = 0.5 that random weights would hardly hit.
            const float v = trial % 7 == 0 ? float(int(rng() % 9) - 4) * 0.25f : weight(rng);
            for (int j = 0; j < 4; ++j)
                w[i].lane[j] = lanes ? weight(rng) : v;
        }
        CubeVecDestination vec, ref;
        CubeVecCall(k, vec.bytes, s, w);
        CubeVecScalar(k, ref.bytes, s, w);
        ASSERT_EQ(std::memcmp(vec.bytes, ref.bytes, 64), 0) << "trial " << trial << " k " << k;
    }
}

TEST(CubeVecKernel, FilterKernelTakesAnyAlignmentAndMatchesTheReference)
{
    std::mt19937 rng(9);
    alignas(16) uint8_t pool[6][64];
    alignas(16) uint8_t out[80];
    for (int k = 2; k <= 6; ++k) {
        const uint8_t* sources[6];
        float weights[6];
        CubeVecSource aligned[6];
        CubeVecWeight w[6];
        for (int i = 0; i < k; ++i) {
            for (uint8_t& b : pool[i])
                b = uint8_t(rng());
            // Offsets of 0, 1 and 2 leave 48 bytes well inside the 64 of each pool row.
            sources[i] = pool[i] + (i % 3); // not all 16-byte aligned
            std::memcpy(aligned[i].bytes, sources[i], 48);
            // The weights are unequal and sum to more than 1 (0.5 + 0.51 for k = 2), so the kernel
            // must use them as given.
            weights[i] = 1.0f / float(k) + 0.01f * float(i);
            w[i] = CubeVecUniform(weights[i]);
        }
        // The output is misaligned too: 1 + 64 bytes fit in the 80.
        ColourCubeKernel(out + 1, sources, weights, k);
        CubeVecDestination ref;
        CubeVecScalar(k, ref.bytes, aligned, w);
        EXPECT_EQ(std::memcmp(out + 1, ref.bytes, 64), 0) << k;
    }
}

} // namespace
