#pragma once
// 'Xas1': four-bit adaptive differential PCM, 128 samples of one channel in a 76-byte block of four
// independent 32-sample sub-blocks (coefficient pair, shift, two 16-bit header samples and 30
// four-bit codes each). A period of a packet holds one block per channel. 'Xas0' is the same
// arithmetic on 19-byte sub-blocks of 32 samples with the channels interleaved; it is available
// for registration by id but not registered by the core.
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/Registry.h"

#include <cstdint>

namespace zt::audio::core {

struct XasInstance {
    DecoderInstance base;
    const uint8_t* readPosition;
    const uint8_t* packetEnd; // no block is read past the packet's byte length
    int32_t remaining;
};

namespace XasDecoder {
constexpr int kBlockSamples = 128;
constexpr int kBlockBytes = 76;
constexpr int kSubBlockBytes = 19;

const DecoderDescriptor* GetDescriptor();
const DecoderDescriptor* GetXas0Descriptor();

// One 76-byte block into 128 floats (SSE: the four sub-blocks side by side in vector lanes).
void DecodeBlock(const uint8_t* block, float* out);
// The same in a plain loop; gives the same floats.
void DecodeBlockScalar(const uint8_t* block, float* out);
// One 32-sample sub-block whose four header bytes are `header` and whose 15 code bytes lie `step`
// apart from `codes` (4 in 'Xas1' blocks, the channel count in 'Xas0' periods, 1 when contiguous).
void DecodeSubBlock(const uint8_t* header, const uint8_t* codes, int step, float* out);
} // namespace XasDecoder

} // namespace zt::audio::core
