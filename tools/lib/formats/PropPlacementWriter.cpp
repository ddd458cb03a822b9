/*
 * Lays out one section's props as a 16-byte record followed by 80 bytes per placement, then wraps
 * the result in a chunk. The fuzz seeds run through the same two functions, so they follow any
 * change of layout.
 */
#include "formats/PropPlacementWriter.h"

#include "formats/ChunkWriter.h"

#include <cstring>

namespace nrtools {
namespace {

void Put(std::vector<uint8_t>& out, size_t at, const void* value, size_t size)
{
    // Copies in the host's byte order and never grows the buffer, so the caller has to size it
    // first.
    std::memcpy(out.data() + at, value, size);
}

} // namespace

std::vector<uint8_t> PropSectionPayload(int16_t sectionId, const std::vector<PropPlacementSpec>& placements)
{
    // Zero filling supplies each byte not set below, such as the gaps at 28 and 53 of a placement.
    // Two placements take 176 bytes, the second starting at 96.
    std::vector<uint8_t> out(16 + 80 * placements.size(), 0);
    // The count field is signed 16-bit, which limits a section to 32,767 placements.
    const int16_t count = int16_t(placements.size());
    Put(out, 8, &sectionId, 2);
    Put(out, 10, &count, 2);
    for (size_t i = 0; i < placements.size(); ++i) {
        const PropPlacementSpec& p = placements[i];
        const size_t at = 16 + 80 * i;
        Put(out, at, p.orientation, 16);
        Put(out, at + 16, p.position, 12);
        Put(out, at + 32, &p.collisionKey, 4);
        Put(out, at + 36, &p.attributeKey, 4);
        Put(out, at + 40, &p.instance, 4);
        Put(out, at + 44, &p.animationKey, 4);
        Put(out, at + 48, &p.groupMask, 4);
        out[at + 52] = p.flags;
        Put(out, at + 64, &p.smackValue, 4);
    }
    return out;
}

void WritePropPlacementChunk(ChunkWriter& out, int16_t sectionId, const std::vector<PropPlacementSpec>& placements)
{
    out.AlignedChunk(0x34027, PropSectionPayload(sectionId, placements));
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> PropPlacementFuzzSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    PropPlacementSpec a;
    a.position[0] = 3.0f;
    a.collisionKey = 0x1234;
    a.attributeKey = 7;
    a.instance = 2;
    a.groupMask = 4;
    PropPlacementSpec b = a;
    b.flags = 1;
    b.animationKey = 99;
    b.instance = 100000;
    ChunkWriter one;
    WritePropPlacementChunk(one, 5, {a, b});
    seeds.emplace_back("props_two", one.Take());
    ChunkWriter none;
    // With no placements the payload is the 16-byte record alone.
    WritePropPlacementChunk(none, -1, {});
    seeds.emplace_back("props_empty", none.Take());
    return seeds;
}

} // namespace nrtools
