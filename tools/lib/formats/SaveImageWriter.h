#pragma once
// Writer and reader of the game's save image (501,760 bytes) and its 28-byte header, for tools
// and test fixtures.
//
// Image: digest of bytes 16.. at 0; savable count at 16; zero to 448; root block header at 448
// {tag 0x59F2D89B, size, flag 1}; blocks from 460, each a 12-byte header {tag, size, flag 1}
// followed, at the next 16-aligned offset, by a chunk {chunk tag, payload length + 4, flag 0,
// 7 zero bytes, payload padded with zeros to 16}; zero to the end.
// Header: {0, root size, header version, game version, 0, 0, 0}.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

constexpr size_t kSaveImageBytes = 501760;
constexpr size_t kSaveImageHeaderBytes = 28;

// The digest over bytes 16.. of the image. The default is plain MD5; the game's keyed digest
// equals it with exponent 1 and modulus 2^512 - 1.
using SaveImageDigest = void (*)(const void* data, size_t length, uint8_t digest[16]);
void PlainMD5Digest(const void* data, size_t length, uint8_t digest[16]);

struct SaveImageBlock {
    uint32_t tag = 0;      // the savable's name hash
    uint32_t chunkTag = 0; // the savable's class-name hash
    std::vector<uint8_t> payload;
};

struct SaveImageLayout {
    std::vector<uint8_t> image; // empty when the blocks do not fit
    uint32_t rootSize = 0;
    std::vector<size_t> blockOffsets; // each block header's offset
};

// The image of `blocks`; `savableCount` < 0 stores the number of blocks.
SaveImageLayout WriteSaveImage(const std::vector<SaveImageBlock>& blocks, SaveImageDigest digest = PlainMD5Digest,
                               int64_t savableCount = -1);
std::vector<uint8_t> WriteSaveImageHeader(uint32_t rootSize, uint32_t headerVersion = 1, uint32_t gameVersion = 3);
// Stores the digest of bytes 16.. in bytes 0..15 (after a fixture changed the image).
void ResealSaveImage(std::vector<uint8_t>& image, SaveImageDigest digest = PlainMD5Digest);

struct SaveImageContents {
    bool digestMatches = false;
    uint32_t savableCount = 0;
    uint32_t rootSize = 0;
    std::vector<SaveImageBlock> blocks;
};

// Reads an image: false, with `error`, when it is not 501,760 bytes, its root tag is wrong, or a
// block or chunk reaches past the root's end or the image's. The digest is checked, not required.
bool ReadSaveImage(const std::vector<uint8_t>& image, SaveImageContents* out, std::string* error,
                   SaveImageDigest digest = PlainMD5Digest);
// The seven header words; false when the header is not 28 bytes.
bool ReadSaveImageHeader(const std::vector<uint8_t>& header, uint32_t words[7]);

} // namespace nrtools
