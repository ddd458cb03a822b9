#pragma once
// Granular engine-sound image writer ("Mrvn2"): the header, the speed table, the grain table and
// the recording coded in 19-byte ADPCM blocks of 32 samples (coefficient pair and shift per block,
// two 16-bit header samples, 30 four-bit codes, high nibble first).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nrtools {

struct GranularImageSpec {
    float lowSpeed = 1000.0f;  // rpm of speed-table entry 0
    float highSpeed = 8000.0f; // rpm of the last entry
    std::vector<uint32_t> speedTable; // M + 1 sample positions
    std::vector<uint32_t> grainTable; // N + 1 grain starts
    uint32_t sampleRate = 48000;
    std::vector<int16_t> samples; // the recording; coded block by block
};

// Codes 32 samples (missing ones are 0) into one block, choosing the coefficient pair and shift
// whose decoded samples lie closest to the input. Samples that are multiples of 4096 after the
// first two (multiples of 16) come back exactly.
std::vector<uint8_t> EncodeGranularBlock(const int16_t* samples, int count);

std::vector<uint8_t> WriteGranularImage(const GranularImageSpec& spec);

// What the decoder delivers for the recording, 1.0 = full scale (the writer's own reconstruction).
std::vector<float> DecodedGranularRecording(const GranularImageSpec& spec);

// Offset of the first block in an image of `speedSteps` + 1 and `grains` + 1 table entries.
constexpr size_t GranularBlocksOffset(size_t speedSteps, size_t grains) { return 0x20 + 4 * (speedSteps + grains + 2); }

} // namespace nrtools
