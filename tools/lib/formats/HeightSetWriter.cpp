/*
 * Converts triangles from float metres to clamped fixed-point values and writes them, after six
 * 32-bit header words, as one chunk payload. WriteHeightSet gathers the payload in memory and
 * passes it on in a single AlignedChunk call.
 */
#include "formats/HeightSetWriter.h"

#include <cmath>

namespace nrtools {
namespace {

void HeightPut32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Rounds to the nearest unit, halves away from zero, and clamps instead of wrapping: at 4 units
// per metre 12.3 becomes 49, and 10000 becomes 32767.
int16_t HeightPack(float value, float unitsPerMetre)
{
    const long v = std::lround(value * unitsPerMetre);
    return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

} // namespace

std::array<int16_t, 9> PackHeightTriangle(const HeightTriangleDesc& t)
{
    std::array<int16_t, 9> p{};
    for (int i = 0; i < 3; ++i) {
        p[size_t(i)] = HeightPack(t.vertex[i][0], 4.0f);
        p[size_t(3 + i)] = HeightPack(t.vertex[i][1], 4.0f);
        p[size_t(6 + i)] = HeightPack(t.vertex[i][2], 16.0f);
    }
    return p;
}

void WriteHeightSet(ChunkWriter& out, const HeightSetDesc& set)
{
    std::vector<uint8_t> payload;
    HeightPut32(payload, 0);
    HeightPut32(payload, 0);
    HeightPut32(payload, uint32_t(set.sectionId));
    HeightPut32(payload, uint32_t(set.countOverride != -1 ? set.countOverride : int32_t(set.triangles.size())));
    HeightPut32(payload, 0);
    HeightPut32(payload, 0);
    for (const HeightTriangleDesc& t : set.triangles) {
        for (int16_t v : PackHeightTriangle(t)) {
            // Going through uint16_t gives the two's complement bytes of negative values: -2 is
            // written as FE FF.
            payload.push_back(uint8_t(uint16_t(v)));
            payload.push_back(uint8_t(uint16_t(v) >> 8));
        }
    }
    out.AlignedChunk(0x34159u, payload, 16);
}

} // namespace nrtools
