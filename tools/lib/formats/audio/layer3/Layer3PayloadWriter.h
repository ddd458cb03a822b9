#pragma once
// Writes one self-contained layer-3 granule payload: the stream header byte, the granule index,
// the MPEG-1 selection bits of granule 1, side information and, per channel, scale factors
// followed by already Huffman-coded spectral bits. part2_3_length is filled in from what is
// written unless the caller fixes it.
#include "formats/audio/layer3/Layer3BitWriter.h"
#include "packages/audiocore/decoders/layer3/Layer3Core.h"

#include <cstdint>
#include <vector>

namespace nrtools::layer3 {

using zt::audio::core::layer3::ChannelSideInfo;
using zt::audio::core::layer3::kScaleFactorCount;

constexpr uint8_t StreamHeaderByte(int version, int rateIndex, int mode, int modeExtension)
{
    return static_cast<uint8_t>((version << 6) | (rateIndex << 4) | (mode << 2) | modeExtension);
}

struct GranuleChannel {
    ChannelSideInfo side{};
    uint8_t scaleFactors[kScaleFactorCount]{};
    BitWriter huffman;         // the Huffman-coded spectrum
    bool keepPart23Length = false; // write side.part23Length as given
};

struct GranulePayload {
    uint8_t header = StreamHeaderByte(3, 0, 0, 0);
    int granule = 0;
    uint8_t selection[2][4]{}; // MPEG-1 granule 1 only
    GranuleChannel channels[2];
};

// One channel's granule side information (59 bits, 63 at the lower rates).
void WriteSideInfo(BitWriter& out, const ChannelSideInfo& side, bool lowRate);
// The scale-factor bits of one channel as the decoder reads them.
void WriteScaleFactors(BitWriter& out, const GranulePayload& payload, int channel);
// Empty when a channel's main data does not fit part2_3_length's 12 bits.
std::vector<uint8_t> WriteGranulePayload(GranulePayload payload);

} // namespace nrtools::layer3
