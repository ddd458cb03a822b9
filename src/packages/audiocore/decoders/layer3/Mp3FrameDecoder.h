#pragma once
// 'MP30': standard MPEG-1/2/2.5 layer III frames, one frame per decode call (1152 samples, 576
// at the lower rates), one or two channels. A frame's main data may begin in earlier frames: the
// decoder keeps the last frames' main data in a reservoir and starts each frame main_data_begin
// bytes before its own. A frame that cannot be decoded (bad header, main data not held, side
// information invalid, a channel count other than the instance's) gives a frame of silence.
// Available for registration by id; the core does not register it.
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/decoders/layer3/Layer3Core.h"

#include <cstddef>
#include <cstdint>

namespace zt::audio::core {

struct Mp3FrameHeader {
    int version;        // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer;          // 1, 2 or 3
    bool protection;    // a 16-bit CRC follows the header
    int bitrate;        // kbit/s
    int sampleRate;
    int sampleRateIndex;
    int padding;
    int channelMode;
    int modeExtension;
    int frameLength;    // bytes, header included
    int bodyLength;     // frameLength - 4
    int samples;        // per channel: 384, 1152 or 576
    int channels;
    int sideInfoBytes;  // layer III
};

// Parses a 4-byte header; false for no sync, a reserved version, layer 0, free-format or bad
// bitrate index, or the reserved sample-rate index.
bool ParseMp3FrameHeader(const uint8_t* p, Mp3FrameHeader* h);

struct Mp3Instance {
    DecoderInstance base;
    layer3::Layer3Core* core;
    const uint8_t* dataPosition;
    const uint8_t* packetEnd;
    int32_t remaining;
    int32_t reservoirBytes; // main-data bytes held, the newest last
    // Length and samples of the last frame whose header was read (0 before the first): a frame
    // whose header is damaged stands for that much silence and that many bytes.
    int32_t lastFrameLength;
    int32_t lastFrameSamples;
    alignas(16) unsigned char coreStorage[sizeof(layer3::Layer3Core)];
    uint8_t reservoir[4096];
};

namespace Mp3FrameDecoder {
constexpr int kBlockSamples = 1152;
const DecoderDescriptor* GetDescriptor(); // 'MP30'
// Decodes the frame at p (available bytes) into out[0..channels-1] (32768 full scale) and
// returns its samples per channel; a frame that fails is written as silence. -1 (nothing
// written) when there is no valid header or the frame does not fit the available bytes; a
// header that is read (whether the frame fits or not) becomes the instance's last frame.
int DecodeFrame(Mp3Instance* instance, const uint8_t* p, size_t available, float* const* out, Mp3FrameHeader* header);
} // namespace Mp3FrameDecoder

} // namespace zt::audio::core
