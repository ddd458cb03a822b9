/*
 * Runs PaletteQuantize on small hand-made images and checks both outputs, the packed palette and
 * one index byte per pixel. QuantizeImage owns the pixels, the index buffer and the scratch memory
 * that a call needs. The cases cover one colour, fewer colours than entries, more colours than
 * entries, and refused arguments.
 */
#include "game/render/cars/vinyl/PaletteQuantize.h"
#include "game/render/cars/vinyl/VinylBitMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace palette_quantize_test {

using namespace VinylSystem;

struct QuantizeImage {
    // Indices start at 0xEE so that a write shows, and the scratch has exactly the least size
    // accepted. map points into this object's own pixels, so a copied QuantizeImage would still
    // refer to the first one's.
    QuantizeImage(int w, int h) : pixels(size_t(w * h) * 4, 0), indices(size_t(w * h), 0xEE), scratch(kQuantizeScratchBytes)
    {
        map.pixels = pixels.data();
        map.width = w, map.height = h, map.pitch = w;
    }
    void Set(int i, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
    {
        pixels[size_t(i) * 4] = b, pixels[size_t(i) * 4 + 1] = g, pixels[size_t(i) * 4 + 2] = r, pixels[size_t(i) * 4 + 3] = a;
    }
    std::vector<uint8_t> pixels, indices, scratch;
    BitMap32 map;
};

TEST(PaletteQuantize, OpaqueWhiteStretchesToAllBytes255)
{
    QuantizeImage q(8, 8);
    std::fill(q.pixels.begin(), q.pixels.end(), 0xFF);
    uint32_t palette[4] = {};
    ASSERT_TRUE(PaletteQuantize(q.map, q.indices.data(), palette, 4, q.scratch.data(), q.scratch.size()));
    EXPECT_EQ(palette[0], 0xFFFFFFFFu);
    for (uint8_t i : q.indices)
        EXPECT_EQ(i, 0);
}

TEST(PaletteQuantize, FewerBinsThanColoursGetOneEntryEachInBinOrder)
{
    QuantizeImage q(4, 1);
    // A bin keeps the top four bits of blue and the top two of alpha, so 0x20 and 0x2F both count
    // as 2, and alpha 0xFF and 0x40 as 3 and 1. Bins 0, 4352 and 12290 become entries 0, 1 and 2.
    q.Set(0, 0x20, 0, 0, 0xFF);  // bin 2 + 3 x 4096
    q.Set(1, 0x00, 0, 0, 0x00);  // bin 0
    q.Set(2, 0x2F, 0, 0, 0xFF);  // shares pixel 0's bin
    q.Set(3, 0x00, 0x10, 0, 0x40); // bin 256 + 4096
    uint32_t palette[8] = {};
    ASSERT_TRUE(PaletteQuantize(q.map, q.indices.data(), palette, 8, q.scratch.data(), q.scratch.size()));
    EXPECT_EQ(q.indices[1], 0);
    EXPECT_EQ(q.indices[3], 1);
    EXPECT_EQ(q.indices[0], 2);
    EXPECT_EQ(q.indices[2], 2);
    // Base colours stretched: blue 0x20 x 1.0625 = 34, alpha 192 x 1.328125 = 255; green 16 -> 17, alpha 64 -> 85.
    EXPECT_EQ(palette[0], 0x00000000u);
    EXPECT_EQ(palette[1], 0x55001100u);
    EXPECT_EQ(palette[2], 0xFF000022u);
}

TEST(PaletteQuantize, SplitsGroupsUntilThePaletteIsFull)
{
    QuantizeImage q(16, 16);
    // Blue alone spans 16 bins, more than the four entries can hold one by one.
    for (int i = 0; i < 256; ++i)
        q.Set(i, uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0xFF);
    uint32_t palette[4] = {};
    ASSERT_TRUE(PaletteQuantize(q.map, q.indices.data(), palette, 4, q.scratch.data(), q.scratch.size()));
    for (uint8_t i : q.indices)
        EXPECT_LT(i, 4);
    // Deterministic: the same input gives the same palette.
    QuantizeImage r(16, 16);
    // The sizes match, so the copy needs no new storage and r.map.pixels stays valid.
    r.pixels = q.pixels;
    uint32_t again[4] = {};
    ASSERT_TRUE(PaletteQuantize(r.map, r.indices.data(), again, 4, r.scratch.data(), r.scratch.size()));
    EXPECT_EQ(std::vector<uint32_t>(palette, palette + 4), std::vector<uint32_t>(again, again + 4));
    EXPECT_EQ(q.indices, r.indices);
}

TEST(PaletteQuantize, RefusesSmallScratchAndBadSizes)
{
    QuantizeImage q(4, 4);
    uint32_t palette[256] = {};
    EXPECT_FALSE(PaletteQuantize(q.map, q.indices.data(), palette, 4, q.scratch.data(), kQuantizeScratchBytes - 1));
    EXPECT_EQ(q.indices[0], 0xEE); // nothing written
    EXPECT_FALSE(PaletteQuantize(q.map, q.indices.data(), palette, 0, q.scratch.data(), q.scratch.size()));
    // Indices are bytes, so 256 entries are the most they can address.
    EXPECT_FALSE(PaletteQuantize(q.map, q.indices.data(), palette, 257, q.scratch.data(), q.scratch.size()));
    EXPECT_TRUE(PaletteQuantize(q.map, q.indices.data(), palette, 256, q.scratch.data(), q.scratch.size()));
}

} // namespace palette_quantize_test
