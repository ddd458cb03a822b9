/*
 * Paints small in-memory canvases through the vinyl bitmap's fill calls and compares the resulting
 * bytes with values worked out by hand. A fixture joins a 32-bit pixel map to a subsample mask of
 * twice its width and height; a test sets subsamples, wraps the mask in a filter and passes that
 * filter, a colour and a rectangle to the map. The filter turns a pixel's four subsamples into a
 * coverage, and the map blends the colour in by that amount. The mask has to be filled before the
 * fill call, since the filter only holds its address.
 */
#include "game/render/cars/vinyl/VinylBitMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace vinyl_bitmap_test {

using namespace VinylSystem;

// The map and the mask hold plain pointers into the two vectors, which own the memory. A copied
// canvas would get its own vectors but keep pointing at the source's pixels, so tests build each
// canvas in place and never copy it.
struct BitMapCanvas {
    BitMapCanvas(int w, int h) : pixels(size_t(w * h) * 4, 0), maskWords(size_t(SubsampleMask::PitchFor(2 * w)) * size_t(2 * h), 0)
    {
        map.pixels = pixels.data();
        map.width = w, map.height = h, map.pitch = w;
        mask.words = maskWords.data();
        mask.width = 2 * w, mask.height = 2 * h, mask.pitch = SubsampleMask::PitchFor(2 * w);
    }
    // Sets the first n of the pixel's four subsamples (top-left, top-right, bottom-left, bottom-right).
    void SetSubsamples(int px, int py, int n)
    {
        // The order is fixed, so a count also fixes the pattern: n = 3 sets the top pair and the
        // bottom left. Whenever n is at least 1 the top-left subsample is set.
        const int order[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < n; ++i)
            mask.Set(2 * px + order[i][0], 2 * py + order[i][1]);
    }
    // The pitch counts pixels, not bytes, hence the factor 4 outside the sum. The bytes lie blue,
    // green, red, alpha.
    const uint8_t* Px(int x, int y) const { return pixels.data() + (size_t(x) + size_t(y) * size_t(map.pitch)) * 4; }
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> maskWords;
    BitMap32 map;
    SubsampleMask mask;
};

TEST(VinylBitMap, BlendingOpaqueBlueAtHalfCoverageOverZero)
{
    uint8_t pixel[4] = {0, 0, 0, 0};
    // 255 x 0.5 is 127.5, and the fraction is dropped rather than rounded up. Alpha follows the
    // same rule as the colour bytes.
    BlendPixel(pixel, 0.5f, 0xFF0000FFu);
    EXPECT_EQ(pixel[0], 127); // B
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 127); // A
}

TEST(VinylBitMap, APixelBlendsEachByteByTheBlendRule)
{
    // Every byte of a blended pixel is its byte's blend, over coverages between and beyond 0 and
    // 1 and the blur's small tails, old bytes and colours of every size.
    const float coverages[] = {0.0f, 1e-30f, 0.0039f, 0.25f, 1.0f / 3.0f, 0.5f, 0.7071f, 0.999f, 1.0f, 1.25f, -0.5f};
    const uint32_t colours[] = {0x00000000u, 0xFFFFFFFFu, 0x80FF0000u, 0x12345678u, 0xA0C02040u};
    const uint8_t olds[][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {1, 128, 254, 77}, {30, 30, 30, 30}};
    for (float k : coverages)
        for (uint32_t colour : colours)
            for (const auto& old : olds) {
                uint8_t pixel[4] = {old[0], old[1], old[2], old[3]};
                BlendPixel(pixel, k, colour);
                // Byte c is paired with bits 8c to 8c + 7 of the colour, so byte 0 takes the
                // lowest, blue. The expected value comes from BlendByte itself: this checks that
                // the two routes agree, while the fixed numbers elsewhere pin the rule.
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(pixel[c], BlendByte(old[c], k, (colour >> (8 * c)) & 0xFF))
                        << "k " << k << " colour " << std::hex << colour << " byte " << c;
            }
}

TEST(VinylBitMap, BoxFillBlendsWithTheQuarterCoverages)
{
    // Over a white pixel with black: 255 x (1 - k), truncated.
    const uint8_t expected[5] = {255, 191, 127, 63, 0};
    // Each subsample adds a quarter of coverage. With n = 1, 255 x 0.75 = 191.25 gives 191; with n
    // = 3, 255 x 0.25 = 63.75 gives 63.
    for (int n = 1; n <= 4; ++n) {
        BitMapCanvas c(4, 4);
        std::fill(c.pixels.begin(), c.pixels.end(), 0xFF);
        c.SetSubsamples(1, 1, n);
        c.map.FillMask(Sampler4XAABoxFilter(&c.mask), 0xFF000000u, Rect{0, 0, 4, 4}, false);
        EXPECT_EQ(c.Px(1, 1)[0], expected[n]) << n;
        EXPECT_EQ(c.Px(1, 1)[3], 255) << n; // alpha blends toward 255 from 255
        EXPECT_EQ(c.Px(0, 0)[0], 255);       // no subsample: untouched
    }
    // Four subsamples make the pixel the colour exactly.
    BitMapCanvas c(2, 2);
    c.SetSubsamples(0, 0, 4);
    c.map.FillMask(Sampler4XAABoxFilter(&c.mask), 0x80402010u, Rect{0, 0, 2, 2}, false);
    EXPECT_EQ(c.map.GetPixel(0, 0), 0x80402010u);
}

TEST(VinylBitMap, FilterKindsDecideByTheirSubsampleRule)
{
    // The min filter needs all four subsamples, the max filter any one. A write is recognised by
    // the exact colour, so one subsample under the max filter must count as full coverage, not a
    // quarter. The top-left subsample is set in each case but the first, so the max and no filter
    // rows agree.
    struct Case {
        int set;
        bool minWrites, maxWrites, noWrites;
    } cases[] = {{0, false, false, false}, {1, false, true, true}, {3, false, true, true}, {4, true, true, true}};
    for (const Case& k : cases) {
        for (int kind = 0; kind < 3; ++kind) {
            BitMapCanvas c(2, 2);
            c.SetSubsamples(0, 0, k.set);
            const Rect all{0, 0, 2, 2};
            if (kind == 0)
                c.map.FillMask(Sampler4XAAMinFilter(&c.mask), 0x11223344u, all, false);
            else if (kind == 1)
                c.map.FillMask(Sampler4XAAMaxFilter(&c.mask), 0x11223344u, all, false);
            else
                c.map.FillMask(Sampler4XAANoFilter(&c.mask), 0x11223344u, all, false);
            const bool wrote = c.map.GetPixel(0, 0) == 0x11223344u;
            EXPECT_EQ(wrote, kind == 0 ? k.minWrites : kind == 1 ? k.maxWrites : k.noWrites) << k.set << " " << kind;
        }
    }
    // A filter that answers no kind paints nothing.
    BitMapCanvas c(2, 2);
    c.SetSubsamples(0, 0, 4);
    c.map.FillMask(ISamplerFilter(&c.mask), 0xFFFFFFFFu, Rect{0, 0, 2, 2}, false);
    EXPECT_EQ(c.map.GetPixel(0, 0), 0u);
}

TEST(VinylBitMap, EmptyRectanglesPaintNothing)
{
    BitMapCanvas c(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            c.SetSubsamples(x, y, 4);
    // Rectangles are left, top, right, bottom with the far edges excluded. The first has no width
    // and the second has its bottom above its top. The mask is full, so only the rectangle can
    // hold the paint back.
    for (Rect r : {Rect{2, 0, 2, 4}, Rect{0, 3, 4, 1}}) {
        c.map.FillMask(Sampler4XAAMaxFilter(&c.mask), 0xFFFFFFFFu, r, true);
        for (uint8_t b : c.pixels)
            EXPECT_EQ(b, 0);
    }
}

TEST(VinylBitMap, EightBitMapWritesItsValueAtAnyCoverage)
{
    std::vector<uint8_t> ids(16, 0);
    BitMapCanvas c(4, 4);
    c.SetSubsamples(1, 1, 1);
    c.SetSubsamples(2, 2, 4);
    BitMap8 map;
    map.pixels = ids.data();
    map.width = map.height = map.pitch = 4;
    map.value = 7;
    // The colour argument plays no part in an 8-bit map: the stored byte is 7, not a piece of
    // 0x12345678. A quarter coverage writes the whole value, because identifiers cannot be
    // blended.
    map.FillMask(Sampler4XAABoxFilter(&c.mask), 0x12345678u, Rect{0, 0, 4, 4}, false);
    EXPECT_EQ(ids[1 + 4], 7);
    EXPECT_EQ(ids[2 + 8], 7);
    EXPECT_EQ(ids[0], 0);
    map.value = 9;
    map.FillMask(Sampler4XAAMinFilter(&c.mask), 0, Rect{0, 0, 4, 4}, false);
    EXPECT_EQ(ids[1 + 4], 7); // one subsample: the min filter does not write
    EXPECT_EQ(ids[2 + 8], 9);
}

TEST(VinylBitMap, CoverageMapOutsideTheMapBlendsNothing)
{
    BitMapCanvas c(4, 4);
    std::vector<float> values(16, 1.0f);
    FloatMap m{values.data(), 4, 4, 4};
    // The offset is added to the pixel's position to find its sample, so pixel 0 reads column 3
    // and pixel 1 would read column 4 of a map 4 wide.
    c.map.BlendCoverageMap(m, 0xFFFFFFFFu, 3, 0, Rect{0, 0, 4, 4}, false);
    EXPECT_EQ(c.map.GetPixel(0, 0), 0xFFFFFFFFu); // samples (3, 0)
    EXPECT_EQ(c.map.GetPixel(1, 0), 0u);          // samples (4, 0): outside
}

TEST(VinylBitMap, DistanceBandWithEqualEdgesIsAHardStep)
{
    BitMapCanvas c(4, 1);
    for (int x = 0; x < 4; ++x)
        c.SetSubsamples(x, 0, 4);
    std::vector<float> values = {1.0f, 1.9f, 2.0f, 3.0f};
    FloatMap m{values.data(), 4, 1, 4};
    // A hard step: nothing at or below u = outer, full colour above it.
    c.map.BlendDistanceBand(m, 0, 0, 2.0f, 2.0f, false, 0xFFFFFFFFu, Sampler4XAABoxFilter(&c.mask), Rect{0, 0, 4, 1},
                            false);
    EXPECT_EQ(c.map.GetPixel(0, 0), 0u);
    EXPECT_EQ(c.map.GetPixel(1, 0), 0u);
    EXPECT_EQ(c.map.GetPixel(2, 0), 0u);
    EXPECT_EQ(c.map.GetPixel(3, 0), 0xFFFFFFFFu);
    // Inverted, the step flips.
    BitMapCanvas inv(4, 1);
    for (int x = 0; x < 4; ++x)
        inv.SetSubsamples(x, 0, 4);
    inv.map.BlendDistanceBand(m, 0, 0, 2.0f, 2.0f, true, 0xFFFFFFFFu, Sampler4XAABoxFilter(&inv.mask), Rect{0, 0, 4, 1},
                              false);
    EXPECT_EQ(inv.map.GetPixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(inv.map.GetPixel(3, 0), 0u);
    // Pixels without all four subsamples are never touched.
    BitMapCanvas d(1, 1);
    // The value 5 lies above the edge and the max filter would fill this pixel in a plain mask
    // fill, so only the missing fourth subsample keeps it at 0.
    d.SetSubsamples(0, 0, 3);
    std::vector<float> one = {5.0f};
    d.map.BlendDistanceBand(FloatMap{one.data(), 1, 1, 1}, 0, 0, 2.0f, 2.0f, false, 0xFFFFFFFFu,
                            Sampler4XAAMaxFilter(&d.mask), Rect{0, 0, 1, 1}, false);
    EXPECT_EQ(d.map.GetPixel(0, 0), 0u);
}

TEST(VinylBitMap, GradientAtZeroRunsAcrossAndAtNinetyDown)
{
    for (float angle : {0.0f, 90.0f}) {
        BitMapCanvas c(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                c.SetSubsamples(x, y, 4);
        Gradient g;
        g.angle = angle;
        // Both ends are opaque and differ only in blue, so byte 0 alone shows the position along
        // the ramp.
        g.startColour = 0xFF000000u;
        g.endColour = 0xFF0000FFu;
        c.map.FillGradient(Sampler4XAABoxFilter(&c.mask), g, Rect{0, 0, 16, 16}, false);
        const int along0 = c.Px(0, 8)[0], along1 = c.Px(15, 8)[0];
        const int down0 = c.Px(8, 0)[0], down1 = c.Px(8, 15)[0];
        if (angle == 0.0f) {
            EXPECT_LT(along0, 20);
            EXPECT_GT(along1, 230);
            EXPECT_EQ(c.Px(5, 0)[0], c.Px(5, 15)[0]); // constant down a column
        } else {
            // Only a difference is asked for here, which leaves open which end of the column is
            // the start colour.
            EXPECT_NE(down0, down1);
            EXPECT_EQ(c.Px(0, 5)[0], c.Px(15, 5)[0]); // constant along a row
        }
    }
}

TEST(VinylBitMap, MirrorPaintsTheMirroredColumnToo)
{
    BitMapCanvas c(8, 2);
    c.SetSubsamples(1, 0, 4);
    // Column x is repeated at width - 1 - x, so column 1 of 8 also paints column 6.
    c.map.FillMask(Sampler4XAAMaxFilter(&c.mask), 0xFFFFFFFFu, Rect{0, 0, 8, 2}, true);
    EXPECT_EQ(c.map.GetPixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(c.map.GetPixel(6, 0), 0xFFFFFFFFu);
    EXPECT_EQ(c.map.GetPixel(5, 0), 0u);
    // A whole-width blend reaches every column twice.
    BitMapCanvas d(4, 1);
    for (int x = 0; x < 4; ++x)
        d.SetSubsamples(x, 0, 2);
    d.map.FillMask(Sampler4XAABoxFilter(&d.mask), 0xFF0000FFu, Rect{0, 0, 4, 1}, true);
    EXPECT_EQ(d.Px(0, 0)[0], 191); // 127 then 127 + (255 - 127) / 2
}

} // namespace vinyl_bitmap_test
