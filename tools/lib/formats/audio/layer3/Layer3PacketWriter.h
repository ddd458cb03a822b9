#pragma once
// Packaging of layer-3 granule payloads as the 'QL31' family reads them: 'QL31' packets (marker,
// payload, optional raw-sample patch), 'L32P'/'L32S' packets (header word, extended header,
// payload, raw frames), granule groups of one packet per channel pair, and the decoder-state
// records a seek table carries for them. Numbers are big-endian.
#include "formats/audio/layer3/Layer3Encoder.h"

#include <cstdint>
#include <vector>

namespace nrtools::layer3 {

struct Ql31Patch {
    int32_t count = 0;
    int32_t offset = 0;
    std::vector<int16_t> samples[2]; // count per channel of the core
    bool headerOnly = false;          // a damaged patch: count and offset without samples
};

std::vector<uint8_t> WriteQl31Packet(const std::vector<uint8_t>& payload, const Ql31Patch* patch = nullptr,
                                     int channels = 2);

struct L32Packet {
    bool extended = false;
    int mode = 0;     // 0-3
    int offset = 0;   // 0-1023
    std::vector<uint8_t> payload;
    std::vector<int16_t> raw; // frames, channels interleaved
    int channels = 2;
};

// Empty when the packet does not fit its 12-bit length or the fields their widths.
std::vector<uint8_t> WriteL32Packet(const L32Packet& packet);

// A sample packet's data: granule groups and the byte length of each.
struct LayerPacketData {
    std::vector<uint8_t> bytes;
    std::vector<int> groupLengths;
};

// Encodes pcm (any channel count) as granule groups: one encoder per channel pair, the last
// alone when the count is odd. variant 0 writes 'QL31' packets (marker 0), 1 and 2 'L32P'/'L32S'
// packets without extended header.
LayerPacketData EncodeGroups(const std::vector<std::vector<float>>& pcm, int variant, EncoderSettings settings = {},
                             const std::vector<BlockChoice>& blocks = {});

// 'QL30' call data: per channel pair a granule count byte and that many records (a raw flag,
// the payload, the raw chunk when given). pairs[i][k] is record k of pair i; countBytes[i], when
// given, replaces pair i's count byte (the decoder reads only the first pair's).
struct Ql30Record {
    std::vector<uint8_t> payload;
    const Ql31Patch* raw = nullptr; // same layout: count, offset, samples per channel
    int channels = 2;
};
std::vector<uint8_t> WriteQl30Call(const std::vector<std::vector<Ql30Record>>& pairs,
                                   const std::vector<int>& countBytes = {});

// Decoder-state records: 'QL31' one 16-bit length per granule group; 'L32P'/'L32S' one per ten.
std::vector<uint8_t> Ql31StateRecord(const std::vector<int>& groupLengths);
std::vector<uint8_t> L32StateRecord(const std::vector<int>& groupLengths);

} // namespace nrtools::layer3
