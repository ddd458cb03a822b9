#pragma once
// Writer of the prop placement chunk (0x34027): the section record {next, prev (0), s16 section id,
// s16 placement count, u16 loaded flag (0), u16 0} at the first 16-byte boundary of the body, then
// the 80-byte placements. Run-time fields are written as zeros.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

class ChunkWriter;

struct PropPlacementSpec {
    float orientation[4] = {0, 0, 0, 1}; // quaternion x, y, z, w
    float position[3] = {0, 0, 0};
    uint32_t collisionKey = 0;  // name hash of the collision model
    uint32_t attributeKey = 0;  // collection key in the class "smackable"
    int32_t instance = 0;       // world scenery instance
    uint32_t animationKey = 0;
    uint32_t groupMask = 0;
    uint8_t flags = 0;          // bit 0: animated
    int32_t smackValue = 0;
};

// The section record and placements (the chunk's payload).
std::vector<uint8_t> PropSectionPayload(int16_t sectionId, const std::vector<PropPlacementSpec>& placements);
void WritePropPlacementChunk(ChunkWriter& out, int16_t sectionId, const std::vector<PropPlacementSpec>& placements);

// Seeds of the prop placement fuzz target: whole chunk streams.
std::vector<std::pair<std::string, std::vector<uint8_t>>> PropPlacementFuzzSeeds();

} // namespace nrtools
