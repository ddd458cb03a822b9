#pragma once
// Encoder of the legacy library's ADPCM: 28-sample units as 15-byte blocks, each with the filter
// pair and shift that best follow the decoder's own running prediction, or as 61-byte raw chunks.
#include <cstdint>
#include <vector>

namespace nrtools {

struct LegacyXaState {
    float history1 = 0.0f; // x[n-1] as the decoder will hold it
    float history2 = 0.0f; // x[n-2]
};

// Encodes whole units (the samples are padded with zeros to a multiple of 28), carrying `state`.
std::vector<uint8_t> EncodeLegacyXa(const std::vector<int16_t>& samples, LegacyXaState* state);
// One 15-byte block with the given filter index, shift and 28 codes (-8…7).
std::vector<uint8_t> LegacyXaBlock(int filter, int shift, const int8_t codes[28]);
// One raw chunk: the history for the following units, then 28 samples.
std::vector<uint8_t> LegacyXaRawChunk(int16_t history1, int16_t history2, const int16_t samples[28]);

} // namespace nrtools
