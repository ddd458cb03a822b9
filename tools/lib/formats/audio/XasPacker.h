#pragma once
// 'Xas1' block packer: lays out sub-block fields (coefficient-pair index, shift, two 16-bit header
// samples whose low four bits are dropped, 30 four-bit codes) bit for bit as the decoder reads
// them: a 76-byte block of four sub-blocks, or a 19 x N byte 'Xas0' period.
#include <array>
#include <cstdint>
#include <vector>

namespace nrtools {

struct XasSubBlock {
    uint8_t index = 0; // 0..15
    uint8_t shift = 0; // 0..15
    int16_t sample0 = 0;
    int16_t sample1 = 0;
    std::array<int8_t, 30> codes{}; // -8..7, samples 2..31
};

std::array<uint8_t, 76> PackXasBlock(const std::array<XasSubBlock, 4>& subBlocks);
// One 'Xas0' period: sub-block j of channel j.
std::vector<uint8_t> PackXas0Period(const std::vector<XasSubBlock>& channels);

} // namespace nrtools
