/*
 * Both layouts are built from the same header and code bytes and differ only in how the sub-blocks
 * interleave: a fixed group of four, or one per channel.
 */
#include "formats/audio/XasPacker.h"

#include <cstddef>

namespace nrtools {

namespace {
// The nibble replaces the sample's low four bits: sample 0x1234 with nibble 5 gives 0x35 here and
// 0x12 from HighByte.
uint8_t LowByte(uint8_t nibble, int16_t sample) { return uint8_t((uint16_t(sample) & 0xF0) | (nibble & 0xF)); }
uint8_t HighByte(int16_t sample) { return uint8_t(uint16_t(sample) >> 8); }
uint8_t CodeByte(const XasSubBlock& s, int r)
{
    return uint8_t(((s.codes[size_t(2 * r)] & 0xF) << 4) | (s.codes[size_t(2 * r + 1)] & 0xF));
}
} // namespace

std::array<uint8_t, 76> PackXasBlock(const std::array<XasSubBlock, 4>& subBlocks)
{
    std::array<uint8_t, 76> out{};
    for (size_t k = 0; k < 4; ++k) {
        const XasSubBlock& s = subBlocks[k];
        out[4 * k] = LowByte(s.index, s.sample0);
        out[4 * k + 1] = HighByte(s.sample0);
        out[4 * k + 2] = LowByte(s.shift, s.sample1);
        out[4 * k + 3] = HighByte(s.sample1);
        // Each code row holds one byte of every sub-block, so the last byte lands at 16 + 4 * 14 +
        // 3 = 75.
        for (int r = 0; r < 15; ++r)
            out[16 + 4 * size_t(r) + k] = CodeByte(s, r);
    }
    return out;
}

std::vector<uint8_t> PackXas0Period(const std::vector<XasSubBlock>& channels)
{
    const size_t n = channels.size();
    // Four header bytes and 15 code bytes per channel; no channels give an empty result.
    std::vector<uint8_t> out(19 * n, 0);
    for (size_t j = 0; j < n; ++j) {
        const XasSubBlock& s = channels[j];
        out[2 * j] = LowByte(s.index, s.sample0);
        out[2 * j + 1] = HighByte(s.sample0);
        // Unlike in PackXasBlock, the shift words follow the index words of all channels.
        out[2 * n + 2 * j] = LowByte(s.shift, s.sample1);
        out[2 * n + 2 * j + 1] = HighByte(s.sample1);
        for (int r = 0; r < 15; ++r)
            out[4 * n + n * size_t(r) + j] = CodeByte(s, r);
    }
    return out;
}

} // namespace nrtools
