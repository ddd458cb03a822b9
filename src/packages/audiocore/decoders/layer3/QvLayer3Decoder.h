#pragma once
// The 'QL31' family of layer-3 decoders: 'QL31' (registered for sample codec 5), 'L32P' and
// 'L32S' (available for registration by id). A packet's data is a sequence of granule groups,
// one layer-3 packet per channel pair each; one layer-3 core per channel pair decodes them, the
// last core alone when the channel count is odd. Blocks of 576 float samples per channel, 1.0
// full scale. A stream start drops the first 1105 decoded samples (the coding delay).
//
// 'QL31' packet: a marker byte (0xEE: a raw-sample patch follows), the granule payload, and the
// patch: 32-bit count, 32-bit offset, count 16-bit samples per channel (big-endian).
// 'L32P'/'L32S' packet: a 16-bit header word (bit 15 extended header, bits 0-11 packet length),
// the extended header (mode 30-31, offset 20-29, raw count 10-19, payload length 0-9), the
// payload, then raw frames (16-bit, channels interleaved).
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/decoders/layer3/Layer3Core.h"

#include <cstdint>

namespace zt::audio::core {

struct QvLayer3Instance {
    DecoderInstance base;
    layer3::Layer3Core* currentCore;
    const uint8_t* dataPosition;
    const uint8_t* packetEnd; // no read passes the current packet's bytes
    layer3::Layer3Core** coreTable;
    int32_t remaining;
    int32_t channels;
    int32_t cores;
    int32_t delay;
    int32_t skip;
    uint8_t variant; // 0 'QL31', 1 'L32P', 2 'L32S'
    uint8_t streamStart;
    layer3::Layer3Core* corePointers[1]; // (channels + 1) / 2 of them
};

namespace QvLayer3Decoder {
constexpr int kDelay = 1105;
constexpr int kBlockSamples = 576;

const DecoderDescriptor* GetDescriptor();     // 'QL31'
const DecoderDescriptor* GetL32PDescriptor(); // 'L32P'
const DecoderDescriptor* GetL32SDescriptor(); // 'L32S'
} // namespace QvLayer3Decoder

} // namespace zt::audio::core
