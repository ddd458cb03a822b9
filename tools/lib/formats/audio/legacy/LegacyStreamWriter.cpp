/*
 * Serialises legacy audio streams as a sequence of chunks, each with a four-character id, a
 * little-endian size and a zero-padded body. Tag entries are built from big-endian values and
 * collected into the header chunk, while data chunks carry a sample count, an offset table and the
 * channel runs. A stream is the header chunk, its data chunks and the end chunk joined by the
 * caller, who must use the same endianness for the data as the header kind implies.
 */
#include "formats/audio/legacy/LegacyStreamWriter.h"

#include <cstring>

namespace nrtools {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i)));
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

} // namespace

// Keeps the low bytes in two's complement and drops higher ones: 22050 in two bytes is 56 22, and
// -1 is FF FF.
std::vector<uint8_t> LegacyValue(int64_t value, int bytes)
{
    std::vector<uint8_t> v;
    for (int i = bytes - 1; i >= 0; --i)
        v.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    return v;
}

std::vector<uint8_t> LegacyTag(uint8_t tag, const std::vector<uint8_t>& value)
{
    std::vector<uint8_t> out{tag};
    // 255 itself needs the long form, because a length byte of 0xFF is the marker for it.
    if (value.size() >= 0xFF) {
        out.push_back(0xFF);
        Put32(out, static_cast<uint32_t>(value.size()), true);
    } else {
        out.push_back(static_cast<uint8_t>(value.size()));
    }
    Append(out, value);
    return out;
}

std::vector<uint8_t> WriteLegacyChunk(const char id[4], const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out(id, id + 4);
    // The stored size includes the padding: a 5-byte body is padded to 8 and gives a size of 16.
    size_t padded = (body.size() + 3) & ~size_t{3};
    Put32(out, static_cast<uint32_t>(8 + padded), false);
    Append(out, body);
    out.resize(8 + padded, 0);
    return out;
}

std::vector<uint8_t> WriteLegacyHeaderChunk(const LegacyStreamHeader& h)
{
    std::vector<uint8_t> body;
    if (h.gstr) {
        body = {'G', 'S', 'T', 'R', 0, 0, 0, 1};
    } else {
        body = {'P', 'T', 0, 0};
    }
    if (h.writeChannels)
        Append(body, LegacyTag(130, LegacyValue(h.channels, 1)));
    // 44100 is 0xAC44, whose top bit is set, so it goes out as 00 AC 44, while 22050 fits in two
    // bytes.
    if (h.writeRate)
        // Values of 1 to 3 bytes read sign-extended: positive rates keep their top bit clear.
        Append(body, LegacyTag(132, LegacyValue(h.sampleRate, h.sampleRate >= 0x8000 ? 3 : 2)));
    if (h.totalSamples >= 0)
        Append(body, LegacyTag(133, LegacyValue(h.totalSamples, 4)));
    if (h.writeCodec)
        Append(body, LegacyTag(160, LegacyValue(h.codec, 1)));
    if (!h.gstr) {
        if (h.subFormat >= 0)
            Append(body, LegacyTag(128, LegacyValue(h.subFormat, 1)));
        // Indexed by channel. The numbers jump after the fourth entry, so they cannot be computed
        // from a base tag.
        static const uint8_t kStretchTags[6] = {152, 153, 154, 155, 164, 165};
        static const uint8_t kAzimuthTags[6] = {156, 157, 158, 159, 166, 167};
        for (int i = 0; i < 6; ++i) {
            if (!h.timeStretch[i].empty())
                Append(body, LegacyTag(kStretchTags[i], h.timeStretch[i]));
            if (h.azimuthOffsets[i] != 0)
                Append(body, LegacyTag(kAzimuthTags[i], LegacyValue(h.azimuthOffsets[i], 2)));
        }
    }
    for (const auto& t : h.extraTags)
        Append(body, t);
    // The terminator is a bare byte with no length, and its value depends on the header kind.
    // Extra tags have to come before it.
    body.push_back(h.gstr ? 0xFE : 0xFF);
    return WriteLegacyChunk("SCHl", body);
}

std::vector<uint8_t> WriteLegacyDataChunk(uint32_t samples, const std::vector<std::vector<uint8_t>>& channelData,
                                          bool bigEndian)
{
    std::vector<uint8_t> body;
    Put32(body, samples, bigEndian);
    // Offsets count from the end of the offset table. Two channels of 128 bytes get 0 and 128, and
    // the chunk is 8 + 4 + 8 + 256 = 276 bytes.
    uint32_t offset = 0;
    for (const auto& c : channelData) {
        Put32(body, offset, bigEndian);
        offset += static_cast<uint32_t>(c.size());
    }
    for (const auto& c : channelData)
        Append(body, c);
    return WriteLegacyChunk("SCDl", body);
}

std::vector<uint8_t> WriteLegacyEndChunk()
{
    return WriteLegacyChunk("SCEl", {});
}

std::vector<uint8_t> LegacyPcmBytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s)));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    return out;
}

} // namespace nrtools
