/*
 * Builds a fixed-size save image in memory and parses one back, with multi-byte fields
 * little-endian on both paths. The writer lays blocks end to end behind a root header, then fills
 * in the root size and last of all the digest, since the digest covers everything stored before
 * it. The reader walks the same layout and checks each size against its enclosing span before
 * using it. Both find a block's chunk by rounding up its offset within the image, so the two must
 * change together.
 */
#include "formats/SaveImageWriter.h"

#include "game/core/crypto/MD5.h"

#include <cstring>

namespace nrtools {

namespace {

constexpr uint32_t kRootTag = 0x59F2D89Bu;
constexpr size_t kRootAt = 448;
constexpr size_t kFirstBlockAt = 460;

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = uint8_t(x >> (8 * i));
}

uint32_t Get32(const std::vector<uint8_t>& v, size_t at)
{
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// Multiples of 16 stay as they are: 472 gives 480, and 480 gives 480.
size_t Up16(size_t x) { return (x + 15) & ~size_t(15); }

} // namespace

void PlainMD5Digest(const void* data, size_t length, uint8_t digest[16]) { MD5::Digest(data, length, digest); }

void ResealSaveImage(std::vector<uint8_t>& image, SaveImageDigest digest)
{
    // With 16 bytes or fewer nothing follows the digest slot, so the image is left unchanged.
    if (image.size() > 16)
        digest(image.data() + 16, image.size() - 16, image.data());
}

SaveImageLayout WriteSaveImage(const std::vector<SaveImageBlock>& blocks, SaveImageDigest digest, int64_t savableCount)
{
    SaveImageLayout out;
    std::vector<uint8_t> image(kSaveImageBytes, 0);
    // The 64-bit parameter leaves negative values free as the "use the block count" signal while
    // any 32-bit count can still be stored.
    Put32(image, 16, uint32_t(savableCount < 0 ? int64_t(blocks.size()) : savableCount));
    Put32(image, kRootAt, kRootTag);
    image[kRootAt + 8] = 1;
    size_t cursor = kFirstBlockAt;
    for (const SaveImageBlock& block : blocks) {
        // The first block starts at 460, so its chunk goes to Up16(472) = 480. With a 5-byte
        // payload the block ends at 480 + 16 + 16 = 512 and stores the size 512 - 460 - 12 = 40,
        // which includes the gap before the chunk.
        const size_t data = Up16(cursor + 12);
        const size_t blockEnd = data + 16 + Up16(block.payload.size());
        // Tested before anything of this block is written, so no write leaves the image. The empty
        // layout also drops the offsets gathered so far.
        if (blockEnd > kSaveImageBytes)
            return SaveImageLayout{};
        out.blockOffsets.push_back(cursor);
        Put32(image, cursor, block.tag);
        Put32(image, cursor + 4, uint32_t(blockEnd - cursor - 12));
        image[cursor + 8] = 1;
        Put32(image, data, block.chunkTag);
        Put32(image, data + 4, uint32_t(block.payload.size() + 4));
        if (!block.payload.empty())
            std::memcpy(image.data() + data + 16, block.payload.data(), block.payload.size());
        cursor = blockEnd;
    }
    out.rootSize = uint32_t(cursor - kRootAt - 12);
    Put32(image, kRootAt + 4, out.rootSize);
    ResealSaveImage(image, digest);
    out.image = std::move(image);
    return out;
}

std::vector<uint8_t> WriteSaveImageHeader(uint32_t rootSize, uint32_t headerVersion, uint32_t gameVersion)
{
    std::vector<uint8_t> header(kSaveImageHeaderBytes, 0);
    Put32(header, 4, rootSize);
    Put32(header, 8, headerVersion);
    Put32(header, 12, gameVersion);
    return header;
}

bool ReadSaveImage(const std::vector<uint8_t>& image, SaveImageContents* out, std::string* error,
                   SaveImageDigest digest)
{
    auto fail = [error](const char* text) {
        if (error != nullptr)
            *error = text;
        return false;
    };
    if (image.size() != kSaveImageBytes)
        return fail("a save image is 501,760 bytes");
    // Filled locally and handed over only on success, so a failed read leaves the caller's
    // contents untouched.
    SaveImageContents contents;
    uint8_t computed[16];
    digest(image.data() + 16, image.size() - 16, computed);
    contents.digestMatches = std::memcmp(computed, image.data(), 16) == 0;
    contents.savableCount = Get32(image, 16);
    if (Get32(image, kRootAt) != kRootTag)
        return fail("the root block's tag is wrong");
    contents.rootSize = Get32(image, kRootAt + 4);
    if (contents.rootSize > kSaveImageBytes - kFirstBlockAt)
        return fail("the root block reaches past the image");
    const size_t rootEnd = kFirstBlockAt + contents.rootSize;
    size_t cursor = kFirstBlockAt;
    while (cursor < rootEnd) {
        // Must come before the size test below: with fewer than 12 bytes left, rootEnd - cursor -
        // 12 would wrap to a huge value.
        if (rootEnd - cursor < 12)
            return fail("a block header reaches past the root block");
        SaveImageBlock block;
        block.tag = Get32(image, cursor);
        const uint32_t size = Get32(image, cursor + 4);
        if (size > rootEnd - cursor - 12)
            return fail("a block reaches past the root block");
        const size_t blockEnd = cursor + 12 + size;
        const size_t data = Up16(cursor + 12);
        // The alignment gap counts as part of the block. A block that passes ends beyond its own
        // start, so the loop always advances.
        if (data + 16 > blockEnd)
            return fail("a block is too short for its chunk");
        block.chunkTag = Get32(image, data);
        const uint32_t chunkSize = Get32(image, data + 4);
        // The stored size is the payload length plus 4, so 4 means an empty payload and anything
        // smaller would wrap in the subtraction.
        if (chunkSize < 4 || chunkSize - 4 > blockEnd - data - 16)
            return fail("a chunk reaches past its block");
        block.payload.assign(image.begin() + long(data + 16), image.begin() + long(data + 16 + chunkSize - 4));
        contents.blocks.push_back(std::move(block));
        cursor = blockEnd;
    }
    *out = std::move(contents);
    return true;
}

bool ReadSaveImageHeader(const std::vector<uint8_t>& header, uint32_t words[7])
{
    if (header.size() != kSaveImageHeaderBytes)
        return false;
    for (size_t i = 0; i < 7; ++i)
        words[i] = Get32(header, 4 * i);
    return true;
}

} // namespace nrtools
