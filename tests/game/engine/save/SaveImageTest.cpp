/*
 * Checks that a save image carries a 16-byte digest of the bytes behind it and that a flipped bit
 * or an undersized buffer is noticed. The first three tests call the free functions on plain
 * buffers. The last goes through SaveImage, whose order is Allocate, fill, Seal, then IsDamaged,
 * until Free drops the image.
 */
#include "game/engine/save/SaveImage.h"

#include "game/engine/save/SaveDigest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Fills a buffer with repeatable bytes that still differ from place to place: v[0] is 0, v[1] is
// 131, v[2] is 262 cut to 6. The shifted term keeps neighbouring 512-byte blocks from being
// identical, so v[512] is 1 and not 0.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = uint8_t(i * 131 + (i >> 9));
    return v;
}

} // namespace

TEST(SaveImage, SealStoresTheDigestOfEverythingBehindIt)
{
    auto image = Pattern(kSaveImageSize);
    ASSERT_TRUE(SealSaveImage(image.data(), image.size()));
    uint8_t expected[16];
    ComputeSaveDigest(image.data() + 16, image.size() - 16, expected);
    EXPECT_EQ(std::memcmp(image.data(), expected, 16), 0);
    EXPECT_TRUE(SaveImageDigestMatches(image.data(), image.size()));
}

TEST(SaveImage, OneChangedByteAnywhereMakesTheImageDamaged)
{
    auto image = Pattern(kSaveImageSize);
    ASSERT_TRUE(SealSaveImage(image.data(), image.size()));
    // The digest itself, the first byte it covers, the middle and the very last byte.
    for (size_t at : {size_t(0), size_t(15), size_t(16), kSaveImageSize / 2, kSaveImageSize - 1}) {
        auto copy = image;
        copy[at] ^= 0x01;
        EXPECT_FALSE(SaveImageDigestMatches(copy.data(), copy.size())) << at;
    }
}

TEST(SaveImage, ShortOrMissingImagesAreNeverSound)
{
    uint8_t small[15] = {};
    EXPECT_FALSE(SealSaveImage(small, sizeof small));
    EXPECT_FALSE(SaveImageDigestMatches(small, sizeof small));
    EXPECT_FALSE(SaveImageDigestMatches(nullptr, kSaveImageSize));
    // Exactly the digest and nothing behind it: the digest of the empty range.
    uint8_t bare[16] = {};
    ASSERT_TRUE(SealSaveImage(bare, sizeof bare));
    EXPECT_TRUE(SaveImageDigestMatches(bare, sizeof bare));
}

TEST(SaveImage, BuffersSealTheImageAndWriteTheHeader)
{
    SaveImage save;
    EXPECT_TRUE(save.IsDamaged()); // no image yet
    ASSERT_TRUE(save.Allocate());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(save.Data()) % 16, 0u);
    const auto contents = Pattern(kSaveImageSize);
    std::memcpy(save.Data() + 16, contents.data() + 16, kSaveImageSize - 16);
    save.Seal(12345, 3);
    EXPECT_FALSE(save.IsDamaged());
    const uint32_t words[7] = {0, 12345, 1, 3, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(save.HeaderWord(i), words[i]) << i;
    // The change comes after Seal, so IsDamaged has to look at the present bytes and not at a
    // result kept from sealing.
    save.Data()[kSaveImageSize - 1] ^= 0x80;
    EXPECT_TRUE(save.IsDamaged());
    save.Free();
    EXPECT_FALSE(save.IsAllocated());
    EXPECT_TRUE(save.IsDamaged());
}
