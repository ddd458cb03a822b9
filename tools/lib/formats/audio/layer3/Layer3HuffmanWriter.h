#pragma once
// Huffman coding of one channel's quantised spectrum (576 signed integers) with the standard
// layer-3 code tables: big-value pairs in up to three regions, then count1 quadruples of values
// -1..1, as the decoder reads them.
#include "formats/audio/layer3/Layer3BitWriter.h"
#include "packages/audiocore/decoders/layer3/Layer3Core.h"

namespace nrtools::layer3 {

using zt::audio::core::layer3::ChannelSideInfo;

// Chooses big_values, the region counts (long blocks), the tables and the count1 table for q,
// fills them into side (block type and window switching as given) and returns the bits the
// spectrum takes.
int ChooseSpectrumCoding(const int* q, ChannelSideInfo& side, int rateIndex);
// Writes q with the coding in side. Values a table cannot hold are clamped to what it can.
void WriteSpectrum(BitWriter& out, const int* q, const ChannelSideInfo& side, int rateIndex);
// Writes one big-value pair with table number t (the sign bits included).
void WritePair(BitWriter& out, int t, int x, int y);
// Writes one count1 quadruple with table A (0) or B (1).
void WriteQuad(BitWriter& out, int table, int v, int w, int x, int y);

} // namespace nrtools::layer3
