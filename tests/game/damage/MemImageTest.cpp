// Damage memory image reader: header checks, raw blocks, the skipped data block and pointer words
// resolved into it with room for their records.
#include "game/damage/MemImage.h"

#include "formats/damage/MemImageWriter.h"
#include "game/core/chunk/bChunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

void Put(std::vector<uint8_t>& b, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(w >> (8 * i)));
}

// An image with a data block of `data` bytes (0x11, 0x12, ...) and the given pointer words.
std::vector<uint8_t> Image(uint32_t data, const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> b;
    Put(b, kDamageImageChunkId);
    Put(b, 0);
    Put(b, 0);
    Put(b, data);
    Put(b, 0);
    b.resize(b.size() + kDamageImageBlockA + kDamageImageBlockB, 0xAB);
    for (uint32_t i = 0; i < data; ++i)
        b.push_back(uint8_t(0x11 + i));
    for (uint32_t w : words)
        Put(b, w);
    const uint32_t chunk = uint32_t(b.size() - 8);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = uint8_t(chunk >> (8 * i));
    return b;
}

TEST(MemImage, PointerWordsResolveIntoTheDataBlock)
{
    const auto b = Image(16, {1, 0, 13, 14, 0xFFFFFFFFu});
    MemImageLoadObj r;
    ASSERT_TRUE(r.Open(b.data(), b.size()));
    uint8_t a[kDamageImageBlockA];
    ASSERT_TRUE(r.Transfer(a, sizeof a));
    EXPECT_EQ(a[0], 0xAB);
    ASSERT_TRUE(r.Transfer(nullptr, kDamageImageBlockB));
    ASSERT_FALSE(r.BeginDataBlock()); // a reader skips the data block
    ASSERT_TRUE(r.Skipped());
    r.BeginPointers();
    bool present = false;
    uint32_t offset = 99;
    ASSERT_TRUE(r.ReadPointer(4, present, offset)); // word 1: the data block's first byte
    ASSERT_TRUE(present);
    EXPECT_EQ(*r.DataAt(offset), 0x11);
    ASSERT_TRUE(r.ReadPointer(4, present, offset)); // word 0: none
    EXPECT_FALSE(present);
    ASSERT_TRUE(r.ReadPointer(4, present, offset)); // the last four bytes fit a 4-byte record
    EXPECT_EQ(*r.DataAt(offset), 0x11 + 12);
    EXPECT_FALSE(r.ReadPointer(4, present, offset)); // a 4-byte record would run past the block
    EXPECT_FALSE(r.ReadPointer(4, present, offset)); // far outside
    EXPECT_FALSE(r.ReadPointer(4, present, offset)); // no words left
}

TEST(MemImage, BadHeadersAreRefused)
{
    auto b = Image(8, {});
    MemImageLoadObj r;
    EXPECT_TRUE(r.Open(b.data(), b.size()));
    EXPECT_FALSE(r.Open(b.data(), b.size() - 1)); // chunk past the buffer
    auto wrongId = b;
    wrongId[0] ^= 1;
    EXPECT_FALSE(r.Open(wrongId.data(), wrongId.size()));
    auto bigData = b;
    bigData[12] = 0xFF, bigData[13] = 0xFF;
    EXPECT_FALSE(r.Open(bigData.data(), bigData.size()));
    EXPECT_FALSE(r.Open(b.data(), 10));
    EXPECT_FALSE(r.Transfer(nullptr, 1)); // a refused image transfers nothing
}

TEST(MemImage, WriterRoundTrip)
{
    MemImageWriter w;
    std::vector<uint8_t> a(kDamageImageBlockA, 1), b(kDamageImageBlockB, 2);
    w.Transfer(a.data(), a.size());
    w.Transfer(b.data(), b.size());
    ASSERT_TRUE(w.BeginDataBlock());
    const uint8_t first[3] = {7, 8, 9};
    const uint32_t at0 = w.Append(first, 3);
    w.Align(16);
    const uint8_t second[20] = {42};
    const uint32_t at1 = w.Append(second, sizeof second);
    EXPECT_EQ(at0, 0u);
    EXPECT_EQ(at1, 16u);
    w.BeginPointers();
    w.Pointer(true, at1);
    w.Pointer(false, 0);
    w.Pointer(true, at0);
    const auto image = w.Finish();

    MemImageLoadObj r;
    ASSERT_TRUE(r.Open(image.data(), image.size()));
    ASSERT_TRUE(r.Transfer(a.data(), a.size()));
    ASSERT_TRUE(r.Transfer(b.data(), b.size()));
    EXPECT_EQ(b[0], 2);
    ASSERT_FALSE(r.BeginDataBlock()); // a reader skips the data block
    ASSERT_TRUE(r.Skipped());
    EXPECT_EQ(r.DataSize(), 36u);
    r.BeginPointers();
    bool present = false;
    uint32_t offset = 0;
    ASSERT_TRUE(r.ReadPointer(20, present, offset));
    EXPECT_TRUE(present);
    EXPECT_EQ(*r.DataAt(offset), 42);
    ASSERT_TRUE(r.ReadPointer(20, present, offset));
    EXPECT_FALSE(present);
    ASSERT_TRUE(r.ReadPointer(3, present, offset));
    EXPECT_EQ(*r.DataAt(offset), 7);
}

TEST(MemImage, TheChunkLoaderKeepsDamageImagesAsTheyAre)
{
    const bChunkLoader* loader = bFindChunkLoader(kDamageImageChunkId);
    ASSERT_NE(loader, nullptr);
    alignas(4) uint8_t chunk[12] = {0x0D, 0x46, 0x03, 0x00, 4, 0, 0, 0, 1, 2, 3, 4};
    uint8_t copy[12];
    std::memcpy(copy, chunk, sizeof(chunk));
    EXPECT_EQ(loader->load(bChunk::At(chunk)), 1);
    EXPECT_EQ(loader->unload(bChunk::At(chunk)), 1);
    EXPECT_EQ(std::memcmp(chunk, copy, sizeof(chunk)), 0);
    chunk[0] = 0x0E; // another id
    EXPECT_EQ(AcceptImageChunk(bChunk::At(chunk)), 0);
    EXPECT_EQ(AcceptImageChunk(nullptr), 0);
}

} // namespace
