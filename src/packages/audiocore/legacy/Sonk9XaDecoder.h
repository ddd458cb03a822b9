#pragma once
// The legacy library's own ADPCM: units of 28 samples of one channel, either a 15-byte block
// (filter index and shift, then 28 four-bit codes, high nibble first) whose prediction history
// runs on from unit to unit, or a 61-byte raw chunk (0xEE, the two history samples, then 28
// big-endian 16-bit samples). Output is float on the 16-bit scale.
#include <cstdint>

namespace Sonk9 {

struct XaDecoder {
    int32_t leftover = 0;   // decoded samples waiting in `buffer`
    int32_t remaining = 0;  // samples still to deliver from the armed data
    uint32_t armedWord = 0; // set by the owner, not read
    const float* leftoverAt = nullptr;
    float buffer[28] = {};
    // Block-routine state.
    int32_t toDecode = 0;
    float history1 = 0.0f; // x[n-1]
    float history2 = 0.0f; // x[n-2]
    const uint8_t* source = nullptr;
    const uint8_t* sourceEnd = nullptr; // the armed data ends here
    float* output = nullptr;
    bool ended = false; // the armed bytes ran out inside a unit, or a block was refused
    int refusedFilter = -1; // the filter index (4 to 15) of the block that ended the data, or -1

    // Arms the decoder with `samples` samples of coded data of `bytes` bytes.
    void Arm(const uint8_t* data, uint32_t bytes, int32_t samples);
    // Writes up to `wanted` samples at *out (advanced); the number written, 0 when none remain.
    // A unit past the armed bytes decodes to silence and ends the data: nothing is read beyond. So
    // does a block whose filter index is past the table's four (said once on standard error).
    int Decode(float** out, int wanted);
    // Decodes units while the number to decode is above 0 (it may end negative).
    void DecodeBlocks();
};

} // namespace Sonk9
