#pragma once
// The header of a music stream file: 40 bytes the player does not interpret, then 28-byte
// segment entries {+0, +4 not read; +8 block index: the segment's sample header lies at
// 16 x index in the header; +0x0C position key: the segment's data starts at 128 x key in
// the file; 12 bytes not read}, little-endian. The entry count is not stored: a search runs to
// the end of the header buffer and never past it.
#include <cstdint>

namespace raru {

constexpr uint32_t kStreamEntriesOffset = 0x28;
constexpr uint32_t kStreamEntrySize = 28;

struct PathStreamSegment {
    uint32_t blockIndex;
    uint32_t positionKey;
    uint32_t sampleHeaderOffset; // 16 x block index
    uint64_t streamOffset;       // 128 x position key (unsigned 32-bit product)
};

// The first entry whose position key is >= position (or, for an entry whose key is 0, whose
// block index is >= position). False when no whole entry within `size` bytes qualifies, or
// when the found entry's sample header would start outside the buffer.
bool FindStreamSegment(const uint8_t* header, uint32_t size, uint32_t position, PathStreamSegment* out);

} // namespace raru
