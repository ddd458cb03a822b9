#pragma once
// Writer of the cinematic take chunk (0x3B200): context records {context chunk id, size, body},
// each body a run of group records {tag, size of the rest, group key, take count, take blocks}.
// A take block is laid out as the take player reads it in place: the 96-byte header (three list
// words written as 0, the length, the owned flag, 19 {segment count, key count} pairs), the
// key-index and segment-start arrays channel by channel, padding to 4 bytes, then one stream per
// element holding its stored codes most-significant-bit first (whole little-endian floats for the
// float elements). ReadTakeBlock is the exact inverse.
#include "game/camera/cinematic/ICEElementTable.h"

#include <cstdint>
#include <vector>

namespace nrtools {

class ChunkWriter;

struct TakeChannelSpec {
    uint16_t segmentCount = 0;            // A
    uint16_t keyCount = 0;                // B
    std::vector<uint16_t> keyIndices;     // segments 1 .. A-2
    std::vector<uint16_t> segmentStarts;  // segments 1 .. A-1, fraction x 65535
};

struct TakeSpec {
    float length = 0.0f;
    uint32_t owned = 0;
    TakeChannelSpec channels[ICE::kChannelCount];
    // Per element, its stored codes: A values for a state element, B for a value element (float
    // bits for the float elements); missing codes are written as the element's default code.
    std::vector<uint32_t> codes[ICE::kElementCount];
};

struct TakeGroupSpec {
    uint32_t tag = 0;
    uint32_t key = 0;
    std::vector<TakeSpec> takes;
};

struct TakeContextSpec {
    uint32_t chunkId = 0;
    std::vector<TakeGroupSpec> groups;
};

// The stored code of a value (quantised, the float's bits, or the integer).
uint32_t TakeCodeOf(int element, float value);
uint32_t TakeDefaultCode(int element);
uint32_t TakeBlockSize(const TakeSpec& take);
std::vector<uint8_t> WriteTakeBlock(const TakeSpec& take);
// False when the bytes do not hold a whole block.
bool ReadTakeBlock(const uint8_t* bytes, size_t size, TakeSpec* out, uint32_t* blockSize);
std::vector<uint8_t> WriteTakePayload(const std::vector<TakeContextSpec>& contexts);
void WriteTakeChunk(ChunkWriter& out, const std::vector<TakeContextSpec>& contexts);

// A plain camera take: one "MAIN" segment from eye/look key 0 to key 1 in the given space (0 the
// followed car's, 1 the world's; all other channels without data), at the given lens length.
TakeSpec SimpleCameraTake(float length, const float eye0[3], const float look0[3], const float eye1[3],
                          const float look1[3], float lensLength, int space);

} // namespace nrtools
