#pragma once
// The collision bounds of the props a police road block places: the sawhorse
// ("XOs_Sawhorse_1a_00") and the spike strip ("XOs_SpikeBelt_1a_00"), each one box, in a collision
// chunk of the in-game bundle. Without them a road block stands with its cars only.
#include <cstdint>
#include <vector>

namespace nrtools {

class ChunkWriter;

struct DemoRoadBlockProp {
    const char* name;      // the prop's model name, whose name hash the collision header carries
    float halfExtents[3];  // the box: across the road, up, along the road (metres)
};
const std::vector<DemoRoadBlockProp>& DemoRoadBlockProps();

// One collision packfile per prop, as a collision chunk.
void WriteDemoRoadBlockPropCollision(ChunkWriter& bundle);

} // namespace nrtools
