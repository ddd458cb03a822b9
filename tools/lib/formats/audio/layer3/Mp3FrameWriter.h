#pragma once
// Standard MPEG audio layer III frames from the tools' encoder: frame header, optional CRC
// field, side information with main_data_begin, and main data that may start in the unused
// tail of earlier frames (the bit reservoir). Written at a constant bitrate without padding.
#include "formats/audio/layer3/Layer3Encoder.h"

#include <cstdint>
#include <vector>

namespace nrtools::layer3 {

struct Mp3WriterSettings {
    EncoderSettings encoder;
    int bitrateIndex = 9;  // 128 kbit/s at MPEG-1, 80 at the lower rates
    bool crc = false;      // a (not computed) 16-bit CRC field after the header
    bool reservoir = true; // let main data start in earlier frames
    // Block type of granule n: blocks[n % size] (long blocks when empty); the caller keeps the
    // order valid (long, start, short..., stop, long).
    std::vector<BlockChoice> blocks;
};

struct Mp3Stream {
    std::vector<uint8_t> bytes;
    std::vector<size_t> frameOffsets;
    std::vector<int> mainDataBegin;
    int samplesPerFrame = 1152;
};

// Frames for the whole signal (padded with silence past the coding delay, as EncodeSignal).
Mp3Stream WriteMp3Frames(const std::vector<std::vector<float>>& pcm, const Mp3WriterSettings& settings);

} // namespace nrtools::layer3
