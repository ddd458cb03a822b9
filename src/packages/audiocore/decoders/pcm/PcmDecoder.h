#pragma once
// Uncompressed sample decoders: interleaved frames (channel 0 first) converted straight into the
// driver's output, as many frames as it asks for. 'P6B0' 16-bit big-endian (v / 32768), 'P6L0'
// 16-bit little-endian (v x 32769 / 2^30), 'P2B0' and 'P2L0' 24-bit (v / 2^23), 'P8S0' 8-bit
// signed (v / 128), 'P8U0' 8-bit unsigned ((v - 128) / 128), 'PFN0' 32-bit float copied as is.
// None is registered by the core; all are available for registration by id.
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/Registry.h"

#include <cstdint>

namespace zt::audio::core {

struct PcmInstance {
    DecoderInstance base;
    const uint8_t* dataPosition;
    const uint8_t* packetEnd; // frames past the packet's bytes decode as silence
    int32_t remaining;
};

namespace PcmDecoder {
const DecoderDescriptor* GetP6B0();
const DecoderDescriptor* GetP6L0();
const DecoderDescriptor* GetP2B0();
const DecoderDescriptor* GetP2L0();
const DecoderDescriptor* GetP8S0();
const DecoderDescriptor* GetP8U0();
const DecoderDescriptor* GetPFN0();
// 'P6B0' conversion of n frames of `channels` values into out[c] (SSE path and plain loop give
// the same floats).
void ConvertP6B0(const uint8_t* in, int channels, int n, float* const* out);
void ConvertP6B0Scalar(const uint8_t* in, int channels, int n, float* const* out);
} // namespace PcmDecoder

} // namespace zt::audio::core
