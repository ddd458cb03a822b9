// Joint stereo, the hybrid filter bank and the polyphase synthesis against double-precision
// models written from the transforms' definitions.
#include "packages/audiocore/decoders/layer3/Layer3Core.h"
#include "packages/audiocore/decoders/layer3/Layer3Hybrid.h"
#include "packages/audiocore/decoders/layer3/Layer3Synthesis.h"
#include "packages/audiocore/decoders/layer3/Layer3Tables.h"
#include "packages/audiocore/MixPrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace l3 = zt::audio::core::layer3;

namespace {

// Packs the stream header byte by hand: version in the top two bits, mode 1 in bits 2-3, the mode
// extension in the low two. StereoCore(3, 2) parses 0xC6. In these tests extension bit 1 turns
// intensity coding on and bit 2 mid/side; version 3 takes the MPEG-1 ratios and version 2 the
// low-rate ones.
l3::Layer3Core StereoCore(int version, int modeExtension)
{
    l3::Layer3Core core(2);
    core.stream = l3::ParseStreamHeader(static_cast<uint8_t>((version << 6) | (1 << 2) | modeExtension));
    return core;
}

TEST(Layer3Stereo, MidSideWithoutIntensityTransformsEveryLine)
{
    l3::Layer3Core core = StereoCore(3, 2);
    float l[576], r[576];
    for (int i = 0; i < 576; ++i) {
        l[i] = static_cast<float>(i);
        r[i] = static_cast<float>(i % 7) - 3.0f;
    }
    l3::StereoProcess(core, 0, l, r);
    for (int i = 0; i < 576; ++i) {
        float m = static_cast<float>(i), s = static_cast<float>(i % 7) - 3.0f;
        ASSERT_FLOAT_EQ(l[i], (m + s) * 0.70710678f);
        ASSERT_FLOAT_EQ(r[i], (m - s) * 0.70710678f);
    }
}

TEST(Layer3Stereo, Mpeg1IntensityWithSilentSecondChannelCodesEveryBand)
{
    l3::Layer3Core core = StereoCore(3, 1);
    for (int b = 0; b < 21; ++b)
        core.scaleFactors[1][b] = static_cast<uint8_t>(b % 7); // positions 0-6
    float l[576], r[576] = {};
    for (int i = 0; i < 576; ++i)
        l[i] = 1.0f + i;
    l3::StereoProcess(core, 0, l, r);
    const uint16_t* bounds = l3::kLongBoundaries[0];
    for (int i = 0; i < 576; ++i) {
        int band = 0;
        while (band < 21 && bounds[band + 1] <= i)
            ++band;
        int p = band == 21 ? 20 % 7 : band % 7; // lines of band 21 take band 20's position
        // The ratio is tan(p * 15 degrees): position 3 gives 1 and splits the line in halves.
        // Position 6 is 90 degrees, where 1e11 stands for an infinite ratio: the right share
        // vanishes and the left keeps the whole value.
        double k = p == 6 ? 1e11 : std::tan(p * M_PI / 12.0);
        double in = 1.0 + i;
        ASSERT_NEAR(r[i], in / (1 + k), 1e-5 * in) << i;
        ASSERT_NEAR(l[i], in / (1 + k) * k, 1e-5 * in) << i;
    }
}

TEST(Layer3Stereo, Mpeg1IntensityStartsAboveTheLastNonZeroBand)
{
    l3::Layer3Core core = StereoCore(3, 1);
    for (int b = 0; b < 21; ++b)
        core.scaleFactors[1][b] = 2;
    // Band 20 differs from the other bands so that the lines above it show whose position they
    // take: those of band 21 must follow 4, not 2.
    core.scaleFactors[1][20] = 4;
    const uint16_t* bounds = l3::kLongBoundaries[0];
    float l[576], r[576] = {};
    for (float& v : l)
        v = 1.0f;
    // One non-zero line keeps the whole of band 15 out of intensity coding, so the coded part
    // starts at bounds[16]. With mid/side off, everything below must come through unchanged, hence
    // the exact comparisons.
    r[bounds[15] + 1] = 0.5f; // last non-zero line in band 15
    l3::StereoProcess(core, 0, l, r);
    for (int i = 0; i < bounds[16]; ++i) {
        ASSERT_EQ(l[i], 1.0f);
        ASSERT_EQ(r[i], i == bounds[15] + 1 ? 0.5f : 0.0f);
    }
    // Position 2 gives k = 0.577, so r = 0.634 and l = 0.366; position 4 gives k = 1.732 and swaps
    // the two shares.
    const double k2 = std::tan(2 * M_PI / 12), k4 = std::tan(4 * M_PI / 12);
    for (int i = bounds[16]; i < 576; ++i) {
        double k = i >= bounds[20] ? k4 : k2;
        ASSERT_NEAR(r[i], 1.0 / (1 + k), 1e-6) << i;
        ASSERT_NEAR(l[i], k / (1 + k), 1e-6) << i;
    }
}

TEST(Layer3Stereo, InvalidMpeg1PositionsAreNotIntensityCoded)
{
    // Positions 8-15 would give negative ratios (and a division by zero at 9): such lines are
    // treated as not intensity-coded, here with mid/side on.
    for (int p = 7; p < 16; ++p) {
        // Extension 3 turns on both tools. With a silent side channel, the mid/side fallback gives
        // (2 + 0) * 0.7071 in both channels, which an intensity split of 2.0 would not.
        l3::Layer3Core core = StereoCore(3, 3);
        for (int b = 0; b < 21; ++b)
            core.scaleFactors[1][b] = static_cast<uint8_t>(p);
        float l[576], r[576] = {};
        for (float& v : l)
            v = 2.0f;
        l3::StereoProcess(core, 0, l, r);
        for (int i = 0; i < 576; ++i) {
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
            ASSERT_FLOAT_EQ(l[i], 2.0f * 0.70710678f) << p;
            ASSERT_FLOAT_EQ(r[i], 2.0f * 0.70710678f) << p;
        }
    }
}

TEST(Layer3Stereo, LowRateIntensityScalesByPosition)
{
    struct Case {
        int position, scaleBit;
        double left, right; // factors of the first channel's value
    };
    // An odd position p attenuates the left channel by step (p + 1) / 2, an even one the right by
    // step p / 2. Position 31 with the scale bit set is step 16, so 2^(-16/2) = 2^-8 on the left.
    const Case cases[] = {
        {0, 0, 1.0, 1.0},
        {3, 0, std::pow(2.0, -0.5), 1.0},  // odd: L x t[2], t row 0 = 2^(-i/4)
        {4, 0, 1.0, std::pow(2.0, -0.5)},  // even: R x t[2]
        {3, 1, std::pow(2.0, -1.0), 1.0},  // row 1 = 2^(-i/2)
        {31, 1, std::pow(2.0, -8.0), 1.0},
    };
    for (const Case& c : cases) {
        l3::Layer3Core core = StereoCore(2, 1);
        // The low bit of the second channel's scalefacCompress picks the row of ratios: 0 for
        // steps of 2^(-1/4), 1 for steps of 2^(-1/2).
        core.side[0][1].scalefacCompress = static_cast<uint16_t>(c.scaleBit);
        for (int b = 0; b < 21; ++b)
            core.scaleFactors[1][b] = static_cast<uint8_t>(c.position);
        float l[576], r[576] = {};
        for (float& v : l)
            v = 4.0f;
        l3::StereoProcess(core, 0, l, r);
        EXPECT_FLOAT_EQ(l[100], static_cast<float>(4.0 * c.left)) << c.position;
        EXPECT_FLOAT_EQ(r[100], static_cast<float>(4.0 * c.right)) << c.position;
    }
}

TEST(Layer3Stereo, ShortBlockIntensityPerWindow)
{
    l3::Layer3Core core = StereoCore(3, 1);
    // Only the second channel's side information is marked as short blocks; the expectations below
    // rely on that being enough for the per-window treatment.
    core.side[0][1].windowSwitching = 1;
    core.side[0][1].blockType = 2;
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 12; ++b)
            core.scaleFactors[1][l3::ShortScaleFactor(w, b)] = 0; // ratio 0: all to the right
    const uint8_t* sb = l3::kShortBoundaries[0];
    float l[576], r[576] = {};
    for (float& v : l)
        v = 1.0f;
    // Window 1 has a non-zero line in band 9: bands 10-12 of window 1 are intensity-coded.
    int width9 = sb[10] - sb[9];
    // Lines of a short band lie window after window at this stage, so adding one width to the
    // band's start reaches the first line of window 1.
    r[3 * sb[9] + width9] = 0.25f;
    l3::StereoProcess(core, 0, l, r);
    for (int b = 0; b < 13; ++b) {
        int width = sb[b + 1] - sb[b];
        for (int w = 0; w < 3; ++w) {
            // Windows 0 and 2 are silent in the second channel and are coded from band 0 up;
            // window 1 only above its own last non-zero band. Band 12 has no position set above,
            // yet is expected to be coded like band 11.
            bool coded = w != 1 || b >= 10;
            int line = 3 * sb[b] + w * width + width - 1;
            if (b == 9 && w == 1)
                continue;
            // Position 0: ratio 0, so R' = L and L' = 0.
            EXPECT_EQ(r[line], coded ? 1.0f : 0.0f) << b << " " << w;
            EXPECT_EQ(l[line], coded ? 0.0f : 1.0f) << b << " " << w;
        }
    }
}

// ---- hybrid filter bank against the definitions ----

struct HybridModel {
    // The second half of each subband's last windowed block, added to the next granule's first
    // half. It starts at zero, so a model must be paired with a fresh core and see the same
    // granules in the same order.
    double history[32][18] = {};
    // One granule's lines (already in coded order) to 18 x 32 outputs.
    void Run(const float* in, int rate, int blockType, bool mixed, double* out)
    {
        double x[576];
        for (int i = 0; i < 576; ++i)
            x[i] = in[i];
        const bool shortBlock = blockType == 2;
        const uint8_t* sb = l3::kShortBoundaries[rate];
        if (shortBlock) {
            double tmp[576];
            for (int i = 0; i < 576; ++i)
                tmp[i] = x[i];
            for (int b = mixed ? 3 : 0; b < 13; ++b) {
                int width = sb[b + 1] - sb[b];
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < width; ++i)
                        x[3 * sb[b] + 3 * i + j] = tmp[3 * sb[b] + j * width + i];
            }
        }
        const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
        // Alias reduction works only between neighbouring long-transformed subbands: all 31
        // boundaries of a long block, none of a short one, and just the one between subbands 0 and
        // 1 of a mixed block.
        int boundaries = shortBlock ? (mixed ? 1 : 0) : 31;
        for (int s = 1; s <= boundaries; ++s)
            for (int i = 0; i < 8; ++i) {
                // Since cs^2 + ca^2 = 1, each butterfly is a rotation; for c = -0.6, cs is 0.857
                // and ca is -0.514. Both lines must be read before either is written.
                double cs = 1 / std::sqrt(1 + c[i] * c[i]), ca = c[i] * cs;
                double bu = x[18 * s - 1 - i], bd = x[18 * s + i];
                x[18 * s - 1 - i] = bu * cs - bd * ca;
                x[18 * s + i] = bd * cs + bu * ca;
            }
        for (int s = 0; s < 32; ++s) {
            double y[36] = {};
            bool longHere = !shortBlock || (mixed && s < 2);
            // The two long subbands of a mixed block use the normal window, as block type 2 has no
            // 36-point window of its own.
            int type = shortBlock ? 0 : blockType;
            if (longHere) {
                for (int i = 0; i < 36; ++i) {
                    double w;
                    double s36 = std::sin(M_PI / 36 * (i + 0.5));
                    if (type == 0)
                        w = s36;
                    else if (type == 1)
                        w = i < 18 ? s36 : i < 24 ? 1 : i < 30 ? std::sin(M_PI / 12 * (i - 18 + 0.5)) : 0;
                    else
                        w = i < 6 ? 0 : i < 12 ? std::sin(M_PI / 12 * (i - 6 + 0.5)) : i < 18 ? 1 : s36;
                    double sum = 0;
                    for (int k = 0; k < 18; ++k)
                        sum += x[18 * s + k] * std::cos(M_PI / 72 * (2 * i + 19) * (2 * k + 1));
                    y[i] = sum * w;
                }
            } else {
                // The three 12-sample windows land at 6-17, 12-23 and 18-29, so their overlaps
                // have to be summed; samples 0-5 and 30-35 stay zero.
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 12; ++i) {
                        double sum = 0;
                        for (int k = 0; k < 6; ++k)
                            sum += x[18 * s + 3 * k + j] * std::cos(M_PI / 24 * (2 * i + 7) * (2 * k + 1));
                        y[6 + 6 * j + i] += sum * std::sin(M_PI / 12 * (i + 0.5));
                    }
            }
            for (int i = 0; i < 18; ++i) {
                double v = y[i] + history[s][i];
                history[s][i] = y[18 + i];
                // Odd time samples of odd subbands change sign to undo the polyphase bank's
                // frequency inversion. The history above is stored without that sign. Output is
                // ordered by time slot, 32 subbands each.
                out[32 * i + s] = (s & 1) && (i & 1) ? -v : v;
            }
        }
    }
};

TEST(Layer3Hybrid, MatchesTheTransformDefinitionsInEveryBlockType)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    struct Block {
        int type;
        bool mixed;
    };
    // Core and model live through the whole sequence, so each block is also checked against the
    // overlap left by the one before, including mixed after mixed.
    const Block sequence[] = {{0, false}, {1, false}, {2, false}, {3, false}, {2, true}, {2, true}, {0, false}};
    for (int rate : {0, 4, 8}) {
        l3::Layer3Core core(1);
        core.stream.rateIndex = static_cast<uint8_t>(rate);
        HybridModel model;
        for (const Block& b : sequence) {
            l3::ChannelSideInfo& s = core.side[0][0];
            s.windowSwitching = b.type != 0;
            s.blockType = static_cast<uint8_t>(b.type);
            s.mixedBlock = b.mixed;
            float lines[576], out[576];
            for (float& v : lines)
                v = dist(rng);
            double want[576];
            // The model runs first because it only reads the lines, while HybridFilter takes them
            // as a writable buffer.
            model.Run(lines, rate, b.type, b.mixed, want);
            l3::HybridFilter(core, 0, 0, lines, out);
            for (int i = 0; i < 576; ++i)
                ASSERT_NEAR(out[i], want[i], 0.05) << "rate " << rate << " type " << b.type << " at " << i;
        }
    }
}

// The long blocks' transform on eight lanes gives the four-lane path's outputs to the bit, with
// the history carried over, through every block type, mixed blocks and silent subbands, and
// lines of every size down to the smallest normal floats.
TEST(Layer3Hybrid, EightLanesGiveTheFourLanePathsBits)
{
    if (!zt::audio::core::HasAvx())
        GTEST_SKIP() << "no AVX";
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-120, 20);
    struct Block {
        int type;
        bool mixed;
    };
    const Block sequence[] = {{0, false}, {1, false}, {2, true}, {3, false}, {0, false}, {2, false}, {0, false}};
    // Both cores outlive the rounds, so a single differing bit in the history would also show in a
    // later granule.
    l3::Layer3Core four(1), eight(1);
    for (int round = 0; round < 4; ++round)
        for (const Block& b : sequence) {
            for (l3::Layer3Core* core : {&four, &eight}) {
                l3::ChannelSideInfo& s = core->side[0][0];
                s.windowSwitching = b.type != 0;
                s.blockType = static_cast<uint8_t>(b.type);
                s.mixedBlock = b.mixed;
            }
            float lines[576];
            // Subbands 3, 8, 13 and so on are silent; the other lines spread over about 140 powers
            // of two, where a different order of additions would change the rounding.
            for (int i = 0; i < 576; ++i)
                lines[i] = (i / 18) % 5 == 3 ? 0.0f : std::ldexp(dist(rng), exponent(rng));
            float a[576], b8[576], linesA[576], linesB[576];
            std::memcpy(linesA, lines, sizeof lines);
            std::memcpy(linesB, lines, sizeof lines);
            zt::audio::core::SetUseAvx(false);
            l3::HybridFilter(four, 0, 0, linesA, a);
            zt::audio::core::SetUseAvx(true);
            l3::HybridFilter(eight, 0, 0, linesB, b8);
            // Comparing bytes also tells -0.0 from 0.0, which a float comparison would not.
            ASSERT_EQ(std::memcmp(a, b8, sizeof a), 0) << "round " << round << " type " << b.type;
        }
    zt::audio::core::SetUseAvx(zt::audio::core::HasAvx());
}

TEST(Layer3Hybrid, SilentGranuleYieldsTheHistorysOverlap)
{
    l3::Layer3Core core(1);
    HybridModel model;
    float lines[576], out[576];
    double want[576];
    for (int i = 0; i < 576; ++i)
        lines[i] = static_cast<float>((i * 37) % 101) - 50.0f;
    model.Run(lines, 0, 0, false, want);
    l3::HybridFilter(core, 0, 0, lines, out);
    float zeros[576] = {};
    model.Run(zeros, 0, 0, false, want);
    l3::HybridFilter(core, 0, 0, zeros, out);
    double energy = 0;
    for (int i = 0; i < 576; ++i) {
        ASSERT_NEAR(out[i], want[i], 0.01);
        energy += out[i] * out[i];
    }
    EXPECT_GT(energy, 1.0); // the overlap is there
    // The previous silent granule left only zeros in the history, so a third granule has nothing
    // to overlap with and must be exactly zero.
    l3::HybridFilter(core, 0, 0, zeros, out);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

// ---- polyphase synthesis ----

struct SynthesisModel {
    // Sixteen slots of 64 values, newest first. A slot therefore influences the output for 16
    // slots, just under one granule of 18.
    std::vector<double> v = std::vector<double>(1024, 0.0);
    void Slot(const float* s, float* out)
    {
        // Runs downwards so that each value is moved before its place is overwritten.
        for (int i = 1023; i >= 64; --i)
            v[i] = v[i - 64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0;
            for (int k = 0; k < 32; ++k)
                sum += std::cos((16 + i) * (2 * k + 1) * M_PI / 64) * s[k];
            v[i] = sum;
        }
        for (int j = 0; j < 32; ++j) {
            double sum = 0;
            for (int i = 0; i < 8; ++i) {
                // Each output sums 16 products, two from every 128 values of v: for i = 1, j = 0
                // they are v[128] with window entry 64 and v[224] with entry 96. Window units are
                // 1/65536.
                sum += v[128 * i + j] * l3::SynthesisWindowUnits(64 * i + j) / 65536.0;
                sum += v[128 * i + 96 + j] * l3::SynthesisWindowUnits(64 * i + 32 + j) / 65536.0;
            }
            out[j] = static_cast<float>(sum * 32768.0);
        }
    }
};

TEST(Layer3Synthesis, MatchesADoublePrecisionModel)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    l3::Layer3Core core(2);
    SynthesisModel model[2];
    for (int g = 0; g < 6; ++g) {
        for (int ch = 0; ch < 2; ++ch) {
            float subbands[576], out[576], want[576];
            for (float& v : subbands)
                v = ch == 1 ? 0.0f : dist(rng);
            for (int slot = 0; slot < 18; ++slot)
                model[ch].Slot(subbands + 32 * slot, want + 32 * slot);
            l3::Synthesize(core, ch, subbands, out);
            // Outputs reach a few 10^5 (32768 full scale): single precision keeps 1.0 of that.
            for (int i = 0; i < 576; ++i)
                ASSERT_NEAR(out[i], want[i], 1.0) << g << " " << ch << " " << i;
            // The second channel's ring never sees the first channel's samples.
            if (ch == 1) {
                for (float v : out)
                    ASSERT_EQ(v, 0.0f);
            }
        }
        // Cleared only after both channels have run the granule. Left set, it would mark the next
        // granule as a stream start and drop the history that the model keeps.
        core.firstGranule = false;
    }
}

TEST(Layer3Synthesis, StreamStartClearsTheHistory)
{
    l3::Layer3Core core(1);
    float subbands[576], out[576];
    for (int i = 0; i < 576; ++i)
        subbands[i] = 0.5f;
    l3::Synthesize(core, 0, subbands, out);
    // Marks a new stream: without clearing, the tail of the constant 0.5 input would still sound
    // in the silent granule.
    core.firstGranule = true;
    float zeros[576] = {};
    l3::Synthesize(core, 0, zeros, out);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

} // namespace
