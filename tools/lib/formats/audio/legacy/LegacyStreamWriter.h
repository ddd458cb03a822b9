#pragma once
// Writer of the legacy library's chunked audio streams: "SCHl" header chunks ("PT" tag lists or
// "GSTR" headers), "SCDl" data chunks with one data run per channel, and the "SCEl" end chunk.
#include <array>
#include <cstdint>
#include <vector>

namespace nrtools {

struct LegacyStreamHeader {
    bool gstr = false;           // "GSTR" header: data chunks big-endian, sub-format 2
    int sampleRate = 22050;      // written when not the header kind's default
    int channels = 1;
    int codec = 10;
    int subFormat = -1;          // tag 128 when 0 or more ("PT" only)
    int64_t totalSamples = -1;   // tag 133 when 0 or more
    std::array<int16_t, 6> azimuthOffsets{}; // tags 156… when not 0 ("PT" only)
    std::array<std::vector<uint8_t>, 6> timeStretch; // tags 152… when not empty ("PT" only)
    std::vector<std::vector<uint8_t>> extraTags; // raw tag entries appended before the end
    bool writeRate = true;
    bool writeChannels = true;
    bool writeCodec = true;
};

// One tag entry: tag, length (0xFF and a 4-byte big-endian length when 255 or more), value.
std::vector<uint8_t> LegacyTag(uint8_t tag, const std::vector<uint8_t>& value);
// A big-endian value of `bytes` bytes.
std::vector<uint8_t> LegacyValue(int64_t value, int bytes);

std::vector<uint8_t> WriteLegacyHeaderChunk(const LegacyStreamHeader& header);
// channelData[i] holds channel i's bytes; `bigEndian` writes the count and offsets big-endian.
std::vector<uint8_t> WriteLegacyDataChunk(uint32_t samples, const std::vector<std::vector<uint8_t>>& channelData,
                                          bool bigEndian);
std::vector<uint8_t> WriteLegacyEndChunk();
// Any chunk: id, size including the 8-byte head, body (padded to a multiple of 4).
std::vector<uint8_t> WriteLegacyChunk(const char id[4], const std::vector<uint8_t>& body);
// 16-bit little-endian PCM bytes of the samples.
std::vector<uint8_t> LegacyPcmBytes(const std::vector<int16_t>& samples);

} // namespace nrtools
