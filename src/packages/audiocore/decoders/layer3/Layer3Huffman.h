#pragma once
// Huffman decoding of a channel's spectrum and its requantisation: big-value pairs and count1
// quadruples become 576 lines multiplied by the global gain and |x|^(4/3); the scale factors then
// scale each band.
//
// Lookup format of a big-value table: signed 16-bit entries, the first 256 indexed by the next 8
// bits. Entry >= 0: a code of at most 8 bits, length entry >> 8, value entry & 0xFF = (x << 4) | y.
// Entry < 0: the 8 bits are consumed and a tree starting at position -entry is walked one bit per
// step; at a node e < 0, bit 0 goes to position + 1 and bit 1 to position + 1 + (-e); an entry >= 0
// there is the value.
#include "packages/audiocore/decoders/layer3/Layer3Core.h"

#include <cstdint>

namespace zt::audio::core::layer3 {

struct HuffmanTableEntry {
    uint16_t byteSize;
    const int16_t* table; // null for tables 0, 4 and 14
};

// The 32 big-value tables in lookup form (built once).
const HuffmanTableEntry* BigValueTableSet();
// Count1 tables: {flags v w x y in bits 3-0, code length} by 6 bits (A, 64 pairs) or 4 bits (B).
const uint8_t* Count1TableA();
const uint8_t* Count1TableB();

// 256 gains, entry k = 2^((45 - k) / 4): entry 255 - global_gain is the global gain, entry
// 45 + j = 2^(-j/4) the scale-factor gains.
const float* GainTable();
// |x|^(4/3) as the decoder computes it: a table below 32, a cubic per octave above.
float Pow43(int x);

// Decodes channel's big values and count1 quadruples into lines[576]; p0 is the bit position where
// the channel's main data (its scale factors) began. Never reads past p0 + part2_3_length and
// never writes past line 575.
void HuffmanDecode(Layer3Core& core, int channel, int granule, float* lines, int p0);
void ApplyScaleFactors(const Layer3Core& core, int channel, int granule, float* lines);

} // namespace zt::audio::core::layer3
