/*
 * Packs the segments in two passes, all resident parts first and the stream parts behind them,
 * noting where each part lands. The entry table is reserved as zeros at the start and filled last
 * from those notes.
 */
#include "formats/music/MusicStreamWriter.h"

#include <cstring>

namespace nrtools {

namespace {
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
size_t RoundUp(size_t v, size_t unit) { return (v + unit - 1) / unit * unit; }
} // namespace

MusicStreamFile WriteMusicStream(const std::vector<SampleFile>& segments)
{
    MusicStreamFile out;
    std::vector<uint8_t>& b = out.bytes;
    b.assign(0x28 + 28 * segments.size(), 0);
    for (size_t i = 0; i < segments.size(); ++i) {
        b.resize(RoundUp(b.size(), 16), 0);
        // Counted in 16-byte units: with two segments the entries end at byte 96, so the first
        // index is 6.
        out.blockIndices.push_back(uint32_t(b.size() / 16));
        b.insert(b.end(), segments[i].resident.begin(), segments[i].resident.end());
    }
    // Must be taken before the second pass, whose padding to 128 bytes is not part of the header.
    out.headerSize = uint32_t(b.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        b.resize(RoundUp(b.size(), 128), 0);
        out.positionKeys.push_back(uint32_t(b.size() / 128));
        b.insert(b.end(), segments[i].stream.begin(), segments[i].stream.end());
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        Put32(b, 0x28 + 28 * i + 8, out.blockIndices[i]);
        Put32(b, 0x28 + 28 * i + 12, out.positionKeys[i]);
    }
    return out;
}

} // namespace nrtools
