#pragma once
// The 28-byte header in front of every save file. On disk all fields are 32-bit little-endian:
//   0 magic "20CM" (0x4D433032)   4 total file size (28 + both blocks)
//   8 size of block 1            12 size of block 2
//  16 checksum of block 1        20 checksum of block 2
//  24 checksum of header bytes 0-23
// Block 1 and block 2 follow the header in that order.
#include <cstddef>
#include <cstdint>

namespace Ostmc {

constexpr uint32_t kSaveMagic = 0x4D433032u;
constexpr size_t kSaveHeaderSize = 28;

struct SaveHeader {
    uint32_t magic = 0;
    uint32_t totalSize = 0;
    uint32_t size1 = 0;
    uint32_t size2 = 0;
    uint32_t checksum1 = 0;
    uint32_t checksum2 = 0;
    uint32_t headerChecksum = 0;
};

// Builds the header of a save of the two blocks (a null block counts with checksum 0 over its
// size). False when the total does not fit 32 bits.
bool BuildSaveHeader(const void* block1, uint32_t size1, const void* block2, uint32_t size2, SaveHeader* out);

void EncodeSaveHeader(const SaveHeader& header, uint8_t out[kSaveHeaderSize]);
SaveHeader DecodeSaveHeader(const uint8_t in[kSaveHeaderSize]);

// Magic right and the header checksum matches bytes 0-23 of the encoded header.
bool SaveHeaderIsSound(const uint8_t in[kSaveHeaderSize]);

} // namespace Ostmc
