#include "game/render/device/dxt/Dxt.h"

#include "packages/jobs/Manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A 4 x 4 block of one colour and alpha (bytes blue, green, red, alpha).
std::vector<uint8_t> DxtFlatBlock(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    std::vector<uint8_t> block(64);
    for (int p = 0; p < 16; ++p) {
        block[4 * p + 0] = b;
        block[4 * p + 1] = g;
        block[4 * p + 2] = r;
        block[4 * p + 3] = a;
    }
    return block;
}

// An independent decoder of a colour block: the 16 decoded pixels (blue, green, red, alpha).
void DxtDecodeColour(const uint8_t* in, uint8_t out[16][4])
{
    const int c0 = in[0] | in[1] << 8, c1 = in[2] | in[3] << 8;
    int colour[4][4];
    const int ends[2] = {c0, c1};
    for (int i = 0; i < 2; ++i) {
        const int r = ends[i] >> 11 & 31, g = ends[i] >> 5 & 63, b = ends[i] & 31;
        colour[i][0] = (b << 3) | (b >> 2);
        colour[i][1] = (g << 2) | (g >> 4);
        colour[i][2] = (r << 3) | (r >> 2);
        colour[i][3] = 255;
    }
    for (int k = 0; k < 3; ++k) {
        if (c0 > c1) {
            colour[2][k] = (colour[0][k] * 43691 + colour[1][k] * 21845) >> 16;
            colour[3][k] = (colour[0][k] * 21845 + colour[1][k] * 43691) >> 16;
        } else {
            colour[2][k] = (colour[0][k] + colour[1][k]) / 2;
            colour[3][k] = 0;
        }
    }
    colour[2][3] = 255;
    colour[3][3] = c0 > c1 ? 255 : 0;
    for (int p = 0; p < 16; ++p) {
        const int index = in[4 + p / 4] >> (2 * (p % 4)) & 3;
        for (int k = 0; k < 4; ++k)
            out[p][k] = uint8_t(colour[index][k]);
    }
}

int64_t DxtDecodedError(const uint8_t* block, const uint8_t* colourBlock)
{
    uint8_t decoded[16][4];
    DxtDecodeColour(colourBlock, decoded);
    int64_t sum = 0;
    for (int p = 0; p < 16; ++p)
        for (int k = 0; k < 3; ++k) {
            const int d = int(block[4 * p + k]) - decoded[p][k];
            sum += d * d;
        }
    return sum;
}

TEST(DxtAlpha, ExplicitNibblesRoundTheAlphaAndPairPixelsLowNibbleFirst)
{
    struct DxtNibbleCase {
        uint8_t alpha;
        int nibble;
    } cases[] = {{0, 0}, {8, 0}, {9, 1}, {128, 8}, {127, 7}, {246, 14}, {247, 15}, {255, 15}};
    for (const DxtNibbleCase& c : cases) {
        std::vector<uint8_t> block = DxtFlatBlock(1, 2, 3, 0);
        block[4 * 5 + 3] = c.alpha; // pixel 5: high nibble of byte 2
        block[4 * 6 + 3] = c.alpha; // pixel 6: low nibble of byte 3
        uint8_t out[8];
        Dxt::WriteExplicitAlpha(block.data(), out);
        EXPECT_EQ(out[2], c.nibble << 4) << int(c.alpha);
        EXPECT_EQ(out[3], c.nibble) << int(c.alpha);
        EXPECT_EQ(out[0], 0);
    }
}

TEST(DxtAlpha, InterpolatedBlockKeepsTheExtremesAndMapsStepsToIndices)
{
    uint8_t out[8];
    std::vector<uint8_t> flat = DxtFlatBlock(0, 0, 0, 77);
    Dxt::WriteInterpolatedAlpha(flat.data(), out);
    EXPECT_EQ(out[0], 77);
    EXPECT_EQ(out[1], 77);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(out[i], 0);

    // Alphas span 0..255: the steps of 0, 128 and 255 are 0, 4 and 7, indices 1, 4 and 0; 37 is
    // step 1 ((37 x 7 + 128) / 255), index 7.
    std::vector<uint8_t> span = DxtFlatBlock(0, 0, 0, 128);
    span[3] = 0;
    span[4 * 1 + 3] = 255;
    span[4 * 15 + 3] = 37;
    Dxt::WriteInterpolatedAlpha(span.data(), out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(out[2 + i]) << (8 * i);
    EXPECT_EQ(bits & 7, 1u);
    EXPECT_EQ(bits >> 3 & 7, 0u);
    for (int p = 2; p < 15; ++p)
        EXPECT_EQ(bits >> (3 * p) & 7, 4u) << p;
    EXPECT_EQ(bits >> 45 & 7, 7u);
}

// Decodes one alpha index of an interpolated alpha block (largest alpha first).
int DxtDecodeAlpha(const uint8_t* in, int pixel)
{
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(in[2 + i]) << (8 * i);
    const int index = int(bits >> (3 * pixel) & 7), a0 = in[0], a1 = in[1];
    return index == 0 ? a0 : index == 1 ? a1 : ((8 - index) * a0 + (index - 1) * a1) / 7;
}

TEST(DxtAlpha, InterpolatedStepsStayInTheTableForEverySpan)
{
    // A span of 1 rounds the largest alpha to step 8: it is held at step 7 (index 0).
    for (int span : {1, 2, 3, 7, 100, 255}) {
        std::vector<uint8_t> block = DxtFlatBlock(0, 0, 0, 0);
        for (int p = 0; p < 16; ++p)
            block[4 * p + 3] = uint8_t(p * span / 15);
        uint8_t out[8];
        Dxt::WriteInterpolatedAlpha(block.data(), out);
        EXPECT_EQ(out[0], span);
        EXPECT_EQ(out[1], 0);
        for (int p = 0; p < 16; ++p)
            EXPECT_LE(std::abs(DxtDecodeAlpha(out, p) - block[4 * p + 3]), span / 14 + 1) << span << " " << p;
        EXPECT_EQ(DxtDecodeAlpha(out, 15), span);
        EXPECT_EQ(DxtDecodeAlpha(out, 0), 0);
    }
}

TEST(DxtColour, NearestEntryPrefersTheEarlierOnTies)
{
    const uint8_t palette[4][4] = {{10, 10, 10, 255}, {20, 10, 10, 255}, {30, 10, 10, 255}, {20, 10, 10, 0}};
    const uint8_t half[4] = {15, 10, 10, 255};  // as near to 0 as to 1
    const uint8_t one[4] = {20, 10, 10, 255};   // 1 and 3 equal by RGB
    const uint8_t clear[4] = {20, 10, 10, 0};   // 3 nearer by RGBA
    EXPECT_EQ(Dxt::NearestColourRGB(half, palette), 0);
    EXPECT_EQ(Dxt::NearestColourRGB(one, palette), 1);
    EXPECT_EQ(Dxt::NearestColourRGB(clear, palette), 1);
    EXPECT_EQ(Dxt::NearestColourRGBA(clear, palette), 3);
    EXPECT_EQ(Dxt::NearestColourRGBA(one, palette), 1);
}

TEST(DxtColour, FlatBlockKeepsEqualEndpointsBelowQuality20AndRaisesC0From20)
{
    const std::vector<uint8_t> block = DxtFlatBlock(0x40, 0x80, 0xC0, 255);
    const uint16_t value = uint16_t((0xC0 >> 3) << 11 | (0x80 >> 2) << 5 | (0x40 >> 3));
    for (int quality : {0, 1, 10, 19}) {
        uint8_t out[8];
        Dxt::EncodeBlockRun(block.data(), 0, quality, out);
        EXPECT_EQ(out[0] | out[1] << 8, value) << quality;
        EXPECT_EQ(out[2] | out[3] << 8, value) << quality;
        for (int i = 4; i < 8; ++i)
            EXPECT_EQ(out[i], 0) << quality;
    }
    for (int quality : {20, 24, 25, 40, 70, 100}) {
        const Dxt::Endpoints e = Dxt::FindColourEndpoints(block.data(), quality);
        EXPECT_GT(e.c0, e.c1) << quality;
        EXPECT_LT(e.error, Dxt::kNoError) << quality;
    }
    // White has no larger c0 in reach: the first pass finds nothing.
    const std::vector<uint8_t> white = DxtFlatBlock(255, 255, 255, 255);
    const Dxt::Endpoints e = Dxt::FindColourEndpoints(white.data(), 20);
    EXPECT_EQ(e.c0, 0xFFFF);
    EXPECT_EQ(e.c1, 0xFFFF);
    EXPECT_EQ(e.error, Dxt::kNoError);
}

TEST(DxtColour, QualityZeroTakesTheExtremeDistinctValues)
{
    std::vector<uint8_t> block = DxtFlatBlock(0, 0, 0, 255);
    for (int p = 0; p < 16; ++p)
        block[4 * p + 2] = uint8_t(p * 16); // red 0..240
    const Dxt::Endpoints e = Dxt::FindColourEndpoints(block.data(), 0);
    EXPECT_EQ(e.c0, (240 >> 3) << 11);
    EXPECT_EQ(e.c1, 0);
    EXPECT_EQ(e.error, Dxt::kNoError);
    // Higher quality never does worse than the pair pass over the same values.
    const int32_t low = Dxt::FindColourEndpoints(block.data(), 20).error;
    const int32_t high = Dxt::FindColourEndpoints(block.data(), 100).error;
    EXPECT_LE(high, low);
}

// The decisive test: random blocks at random qualities, every format; the written block decoded
// independently has exactly the error the encoder reports, and a scored search reports the same.
TEST(DxtColour, DecodedErrorEqualsTheReportedErrorForRandomBlocks)
{
    std::mt19937 rng(112);
    for (int trial = 0; trial < 3000; ++trial) {
        uint8_t block[64];
        // Blocks of few colours (smooth skins) and of noise alike.
        // Quality 100 searches the whole extended range of the block: kept to narrow blocks.
        const bool full = trial % 100 == 0;
        const int colours = 1 + int(rng() % (full ? 3 : 16));
        uint8_t table[16][4];
        const int base = int(rng() % 256), spread = 1 + int(rng() % (full ? 8 : 256));
        for (auto& c : table)
            for (uint8_t& v : c)
                v = uint8_t(std::min(255, base + int(rng() % unsigned(spread))));
        for (int p = 0; p < 16; ++p)
            std::memcpy(block + 4 * p, table[rng() % unsigned(colours)], 4);
        // The endpoint search grows with the quality and the block's spread: wide blocks take the
        // upper qualities only now and then, so the whole range is covered in a bounded time.
        const bool wide = spread > 32;
        const int quality = full ? 100 : int(rng() % ((wide && trial % 25 != 0) ? 40 : 100));
        const int format = int(rng() % 3);
        uint8_t out[16];
        const int32_t reported = Dxt::EncodeBlockRun(block, Dxt::FormatFlags(format), quality, out);
        const uint8_t* colour = out + (format == Dxt::kDxt1 ? 0 : 8);
        ASSERT_EQ(reported, DxtDecodedError(block, colour)) << trial << " q " << quality << " f " << format;
        const Dxt::Endpoints e = Dxt::FindColourEndpoints(block, quality);
        if (e.error != Dxt::kNoError) {
            ASSERT_EQ(e.error, reported) << trial;
            ASSERT_GT(e.c0, e.c1);
        }
        ASSERT_EQ(colour[0] | colour[1] << 8, e.c0);
        ASSERT_EQ(colour[2] | colour[3] << 8, e.c1);
    }
}

// A pair's score worked out here pixel by pixel: each pixel's squared RGB distance to its nearest
// palette entry, added in pixel order, stopping at the first partial sum above the limit.
int32_t ScoreByHand(const uint8_t* block, const uint8_t palette[4][4], int32_t limit)
{
    int32_t sum = 0;
    for (int p = 0; p < 16; ++p) {
        int32_t least = INT32_MAX;
        for (int e = 0; e < 4; ++e) {
            int32_t d = 0;
            for (int c = 0; c < 3; ++c)
                d += (block[4 * p + c] - palette[e][c]) * (block[4 * p + c] - palette[e][c]);
            least = std::min(least, d);
        }
        sum += least;
        if (sum > limit)
            break;
    }
    return sum;
}

// The eight-pixel lanes and the plain loop score a pair as worked out by hand: the whole sum, or
// the first partial sum above the limit, for random blocks, palettes and limits around the sums
// (on a processor without AVX2 the lanes take the plain loop).
TEST(DxtColour, LanesAndPlainLoopGiveTheSameScores)
{
    std::mt19937 rng(77);
    for (int trial = 0; trial < 20000; ++trial) {
        uint8_t block[64];
        for (uint8_t& v : block)
            v = uint8_t(trial % 3 == 0 ? rng() % 256 : 100 + rng() % 40);
        uint8_t palette[4][4];
        for (auto& e : palette)
            for (uint8_t& v : e)
                v = uint8_t(rng() % 256);
        Dxt::PixelLanes lanes;
        lanes.Load(block);
        const int32_t whole = ScoreByHand(block, palette, Dxt::kNoError);
        ASSERT_EQ(Dxt::PaletteError(block, palette, Dxt::kNoError), whole) << trial;
        ASSERT_EQ(lanes.Error(palette, Dxt::kNoError), whole) << trial;
        const int32_t limits[] = {0, whole / 3, whole / 2, whole - 1, whole, whole + 1, int32_t(rng() % 400000)};
        for (const int32_t limit : limits) {
            const int32_t expected = ScoreByHand(block, palette, limit);
            ASSERT_EQ(Dxt::PaletteError(block, palette, limit), expected) << trial << " " << limit;
            ASSERT_EQ(lanes.Error(palette, limit), expected) << trial << " " << limit;
        }
    }
}

// A channel's error for every 5-bit and 6-bit pair equals the plain sum over the pixels of the
// least squared distance to the pair's four values (the processor's sixteen-lane path included).
TEST(DxtColour, ChannelPairErrorsEqualThePlainSumForEveryPair)
{
    std::mt19937 rng(31);
    for (int trial = 0; trial < 6; ++trial) {
        uint8_t channel[16];
        for (uint8_t& v : channel)
            v = uint8_t(trial == 0 ? 255 * (rng() % 2) : rng() % 256);
        for (const int bits : {5, 6}) {
            const int top = (1 << bits) - 1;
            for (int a = 0; a <= top; ++a)
                for (int b = 0; b <= top; ++b) {
                    const int a8 = bits == 5 ? (a << 3) | (a >> 2) : (a << 2) | (a >> 4);
                    const int b8 = bits == 5 ? (b << 3) | (b >> 2) : (b << 2) | (b >> 4);
                    const int values[4] = {a8, b8, (a8 * 21845 + b8 * 43691) >> 16, (b8 * 21845 + a8 * 43691) >> 16};
                    int32_t want = 0;
                    for (const uint8_t c : channel) {
                        int least = 1 << 30;
                        for (const int v : values)
                            least = std::min(least, (c - v) * (c - v));
                        want += least;
                    }
                    const int32_t got = bits == 5 ? Dxt::ChannelPairError5(a, b, channel) : Dxt::ChannelPairError6(a, b, channel);
                    ASSERT_EQ(got, want) << trial << " " << bits << " " << a << " " << b;
                }
        }
    }
}

// The search's answers for a fixed set of random blocks at the qualities where every pass runs,
// summed up in one hash: whatever makes the search faster keeps every answer (the pairs tried,
// their order, the early ends and the scores that skip a blue step all decide them).
TEST(DxtColour, TheSearchKeepsItsAnswersForAFixedSetOfBlocks)
{
    std::mt19937 rng(2027);
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](uint64_t v) {
        for (int k = 0; k < 8; ++k) {
            hash ^= (v >> (8 * k)) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    const int qualities[] = {1, 10, 20, 25, 30, 45, 50, 65, 70, 99};
    for (int trial = 0; trial < 2000; ++trial) {
        uint8_t block[64];
        const int colours = 1 + int(rng() % 16);
        uint8_t table[16][4];
        const int base = int(rng() % 256), spread = 1 + int(rng() % (trial % 4 == 0 ? 160 : 24));
        for (auto& c : table)
            for (uint8_t& v : c)
                v = uint8_t(std::min(255, base + int(rng() % unsigned(spread))));
        for (int p = 0; p < 16; ++p)
            std::memcpy(block + 4 * p, table[rng() % unsigned(colours)], 4);
        for (const int quality : qualities) {
            const Dxt::Endpoints e = Dxt::FindColourEndpoints(block, quality);
            mix(uint64_t(e.c0) | uint64_t(e.c1) << 16 | uint64_t(uint32_t(e.error)) << 32);
        }
    }
    EXPECT_EQ(hash, 6375878586197917643ull);
}

// The same at the qualities whose boxes are widest, up to the whole bounds at 100, over blocks of
// every spread: the passes that skip what cannot improve on the best must keep every answer.
TEST(DxtColour, TheWidestSearchesKeepTheirAnswers)
{
    std::mt19937 rng(2028);
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](uint64_t v) {
        for (int k = 0; k < 8; ++k) {
            hash ^= (v >> (8 * k)) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    for (int trial = 0; trial < 300; ++trial) {
        uint8_t block[64];
        const int colours = 1 + int(rng() % 16);
        uint8_t table[16][4];
        const int base = int(rng() % 256), spread = 1 + int(rng() % (trial % 4 == 0 ? 64 : 24));
        for (auto& c : table)
            for (uint8_t& v : c)
                v = uint8_t(std::min(255, base + int(rng() % unsigned(spread))));
        for (int p = 0; p < 16; ++p)
            std::memcpy(block + 4 * p, table[rng() % unsigned(colours)], 4);
        for (const int quality : {40, 80, 100}) {
            const Dxt::Endpoints e = Dxt::FindColourEndpoints(block, quality);
            mix(uint64_t(e.c0) | uint64_t(e.c1) << 16 | uint64_t(uint32_t(e.error)) << 32);
        }
    }
    EXPECT_EQ(hash, 12711751267938747352ull);
}

// A skin-like image: gradients with a few hard edges and noisy alpha.
std::vector<uint8_t> DxtTestImage(int width, int height, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> image(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t((y * 3 + (x / 13) * 40) & 255);
            p[2] = uint8_t(((x ^ y) & 16) ? 200 : 30 + rng() % 8);
            p[3] = uint8_t(rng() % 256);
        }
    return image;
}

TEST(DxtEncode, OneAndSeveralWorkersWriteTheSameBlocksAndTotal)
{
    const int width = 64, height = 32;
    const std::vector<uint8_t> image = DxtTestImage(width, height, 7);
    for (int format : {0, 1, 2}) {
        for (int quality : {0, 20, 50, 99}) {
            const size_t bytes = size_t(width) * height / 16 * size_t(Dxt::BlockBytes(format));
            std::vector<std::vector<uint8_t>> outputs;
            std::vector<uint64_t> totals;
            for (int processors : {2, 5}) {
                Qv::Jobs::Manager manager;
                manager.Start(processors);
                std::vector<uint8_t> out(bytes, 0xCD);
                Dxt::Encode encode(format, quality, image.data(), width, height, &manager);
                ASSERT_TRUE(encode.Start(out.data()));
                EXPECT_GT(encode.JobCount(), 0);
                encode.Wait();
                EXPECT_TRUE(encode.IsDone());
                outputs.push_back(out);
                totals.push_back(encode.ErrorTotal());
            }
            // Without workers the calling thread encodes.
            std::vector<uint8_t> inline_(bytes, 0xCD);
            Dxt::Encode here(format, quality, image.data(), width, height, nullptr);
            ASSERT_TRUE(here.Start(inline_.data()));
            EXPECT_EQ(here.JobCount(), 0);
            EXPECT_TRUE(here.IsDone());
            EXPECT_EQ(outputs[0], outputs[1]) << format << " " << quality;
            EXPECT_EQ(outputs[0], inline_);
            EXPECT_EQ(totals[0], totals[1]);
            EXPECT_EQ(totals[0], here.ErrorTotal());

            // Block (bx, by) at ((by x width / 4) + bx) x block size, the total their sum.
            uint64_t sum = 0;
            const int blockBytes = Dxt::BlockBytes(format);
            for (int by = 0; by < height / 4; ++by)
                for (int bx = 0; bx < width / 4; ++bx) {
                    uint8_t expected[16];
                    const uint8_t* px = &image[(size_t(by) * 4 * width + size_t(bx) * 4) * 4];
                    sum += uint64_t(Dxt::EncodeBlock(px, width, Dxt::FormatFlags(format), quality, expected));
                    const size_t at = (size_t(by) * (width / 4) + bx) * blockBytes;
                    ASSERT_EQ(std::memcmp(&inline_[at], expected, size_t(blockBytes)), 0) << bx << "," << by;
                }
            EXPECT_EQ(sum, here.ErrorTotal());
        }
    }
}

// A painted-skin image: smooth colour waves with one unit of grain and a livery stripe whose
// edges fall on block boundaries, the blocks on which every pass of the search runs longest.
std::vector<uint8_t> DxtSkinImage(int size)
{
    std::mt19937 rng(20);
    std::vector<uint8_t> image(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &image[(size_t(y) * size + x) * 4];
            const int grain = int(rng() % 2);
            const auto wave = [](int t, int period) { return std::abs(t % (2 * period) - period); };
            int b = 90 + wave(x * 3 + y, 60) + grain;
            int g = 80 + wave(y * 2 + 200 - x, 50) + grain;
            int r = 100 + wave(2 * x + 2 * y, 70) + grain;
            if ((x / 16) % 5 == 2) {
                r = 230 - y;
                g = 40 + y / 2;
                b = 30;
            }
            p[0] = uint8_t(b);
            p[1] = uint8_t(g);
            p[2] = uint8_t(r);
            p[3] = uint8_t(255 - 2 * y);
        }
    return image;
}

// The bytes a whole image encodes to at each quality, hashed, with the error total: any change to
// the search (its pairs, their order, the early ends, the skipped blue steps) shows here.
TEST(DxtEncode, TheEncodedSkinStaysTheSameAtEveryQuality)
{
    const int size = 64;
    const std::vector<uint8_t> image = DxtSkinImage(size);
    struct Case {
        int format;
        int quality;
        uint64_t hash;
        uint64_t total;
    };
    const Case cases[] = {
        {0, 0, 14622098252754921000ull, 104689},
        {0, 20, 17123367497051641085ull, 47996},
        {0, 30, 2386457007754751440ull, 45086},
        {0, 50, 16768239244275419357ull, 43535},
        {0, 100, 6721413958206104779ull, 43639},
        {2, 0, 11632301991895214276ull, 104689},
        {2, 20, 10033010335183266529ull, 47996},
        {2, 30, 2729914069276676692ull, 45086},
        {2, 50, 11911746783387885021ull, 43535},
        {2, 100, 467993281917442099ull, 43639},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(size_t(size) * size / 16 * size_t(Dxt::BlockBytes(c.format)));
        Dxt::Encode encode(c.format, c.quality, image.data(), size, size, nullptr);
        ASSERT_TRUE(encode.Start(out.data()));
        uint64_t hash = 1469598103934665603ull;
        for (const uint8_t byte : out) {
            hash ^= byte;
            hash *= 1099511628211ull;
        }
        EXPECT_EQ(hash, c.hash) << "format " << c.format << " quality " << c.quality;
        EXPECT_EQ(encode.ErrorTotal(), c.total) << "format " << c.format << " quality " << c.quality;
    }
}

TEST(DxtEncode, BatchesAreWholeBlockRowsInHalfAWorkingArea)
{
    struct DxtBatchCase {
        int format, width, height;
        int batchSize, batchCount;
    } cases[] = {
        {0, 4, 4, 2 * 227, 1},    // one block, one batch (65536 / (72 x 2 x 2) = 227)
        {2, 4, 4, 409, 1},         // 65536 / (80 x 2) = 409
        {0, 1024, 1024, 256, 256}, // DXT1: 72 bytes an element, one block row a batch
        {2, 1024, 1024, 256, 256},
        {0, 64, 64, 16 * 28, 1},  // 65536 / (72 x 16 x 2) = 28 rows
        {1, 64, 64, 16 * 25, 1},  // 65536 / (80 x 16 x 2) = 25 rows
        {0, 12, 8, 6 * 75, 1},    // 3 blocks a row, granularity 2: 6
    };
    const std::vector<uint8_t> image(1024 * 1024 * 4, 0x55);
    for (const DxtBatchCase& c : cases) {
        Dxt::Encode encode(c.format, 50, image.data(), c.width, c.height, nullptr);
        ASSERT_TRUE(encode.IsValid());
        EXPECT_EQ(encode.BatchSize(), c.batchSize) << c.width;
        EXPECT_EQ(encode.BatchCount(), c.batchCount) << c.width;
        EXPECT_EQ(encode.BlockCount(), c.width * c.height / 16);
    }
    Dxt::Encode one(Dxt::kDxt5, 77, image.data(), 4, 4, nullptr);
    uint8_t out[16];
    ASSERT_TRUE(one.Start(out));
    EXPECT_EQ(one.Record()->width, 4u);
    EXPECT_EQ(one.Record()->qualityAndFlags, (77u << 16) + 0x200u);
    EXPECT_FALSE(one.Start(out)); // one encode serves one compression
}

TEST(DxtEncode, RefusesSizesThatAreNotMultiplesOfFourAndBadSettings)
{
    const std::vector<uint8_t> image(64 * 64 * 4, 1);
    struct DxtRefusalCase {
        int format, width, height;
        bool pixels;
    } cases[] = {{0, 6, 8, true}, {0, 8, 10, true}, {1, 0, 8, true}, {2, -4, 4, true},
                 {3, 8, 8, true}, {-1, 8, 8, true}, {0, 8, 8, false}};
    for (const DxtRefusalCase& c : cases) {
        Dxt::Encode encode(c.format, 50, c.pixels ? image.data() : nullptr, c.width, c.height, nullptr);
        EXPECT_FALSE(encode.IsValid()) << c.format << " " << c.width << "x" << c.height;
        EXPECT_NE(encode.Message(), nullptr);
        std::vector<uint8_t> out(512, 0xAB);
        EXPECT_FALSE(encode.Start(out.data()));
        EXPECT_EQ(out, std::vector<uint8_t>(512, 0xAB));
        EXPECT_TRUE(encode.IsDone());
    }
}

TEST(DxtEncode, ErrorTotalIsSummedIn64Bits)
{
    // Noise at quality 0: the blocks' errors add up to more than 32 bits hold.
    const int width = 1024, height = 1024;
    std::mt19937 rng(5);
    std::vector<uint8_t> image(size_t(width) * height * 4);
    for (uint8_t& v : image)
        v = uint8_t(rng());
    std::vector<uint8_t> out(size_t(width) * height / 2);
    Qv::Jobs::Manager manager;
    manager.Start(3);
    Dxt::Encode encode(Dxt::kDxt1, 0, image.data(), width, height, &manager);
    ASSERT_TRUE(encode.Start(out.data()));
    encode.Wait();
    uint64_t sum = 0;
    for (int block = 0; block < width * height / 16; ++block) {
        const int bx = block % (width / 4), by = block / (width / 4);
        uint8_t px[64];
        for (int row = 0; row < 4; ++row)
            std::memcpy(px + 16 * row, &image[((size_t(by) * 4 + row) * width + size_t(bx) * 4) * 4], 16);
        sum += uint64_t(DxtDecodedError(px, &out[size_t(block) * 8]));
    }
    EXPECT_GT(sum, uint64_t(1) << 32);
    EXPECT_EQ(encode.ErrorTotal(), sum);
}

} // namespace
