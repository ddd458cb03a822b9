#pragma once
// Road pack writer: the chunk (0x3B800) holding a track's road network and its world-grid
// description, as the road network's loader reads it.
//
// The payload is a group tree: a root group with the child groups "CDat" (item "CGrd", the world
// grid header, and the section entries "cl" + n) and "RNgp" (items "RNhd", "RNnd", "RNpf", "RNrd",
// "RNsg", sorted by tag), and the item "Sect" (128 bytes, word 31 the section value).
#include "formats/WorldChunkWriter.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace nrtools {

struct RoadPackLane {
    int type = 1; // 1 = traffic lane
    float width = 3.5f;
    float offset = 0.0f; // magnitude of the lane centre's distance from the reference line
};

struct RoadPackProfile {
    std::vector<RoadPackLane> lanes; // at most 15 (more are written as the count says)
    uint8_t split = 0;
    int laneCountOverride = -1;     // >= 0: the lane count byte written instead of lanes.size()
};

struct RoadPackNode {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int16_t profile = -1;
    std::vector<uint16_t> segments; // the first 7 are written
    int segmentCountOverride = -1;  // >= 0: the count byte written instead of segments.size()
};

struct RoadPackSegment {
    uint16_t node0 = 0, node1 = 0;
    float length = -1.0f; // metres; below 0: the chord length
    int16_t road = -1;
    uint16_t flags = 0;   // 0x0100 marks a curved segment
    float handle0[3] = {0, 0, 0}; // metres, from node 0 into the segment
    float handle1[3] = {0, 0, 0}; // metres, from node 1 back into the segment
};

struct RoadPackRoad {
    uint16_t distanceWeight = 256;
    uint8_t shortcut = 255;
    uint16_t roadId = 0;
};

using RoadPackSectionEntry = GridSection;

struct RoadPack {
    std::vector<RoadPackProfile> profiles;
    std::vector<RoadPackNode> nodes;
    std::vector<RoadPackSegment> segments;
    std::vector<RoadPackRoad> roads;
    // By default one 1 km cell at the origin, one section (key 0) covering it.
    GridDescription grid{{0, 0, 0, 0}, 1000.0f, 1, 1, {{0, 0, 0, 1, 1}}};
    uint32_t sectionValue = 0;
    bool withNetwork = true; // false: no "RNgp" group at all
};

// The encodings of the records' fixed-point fields.
uint16_t RoadSegmentLengthUnits(float metres);
void RoadHandleBytes(const float handle[3], uint16_t* lengthUnits, int8_t dir[3]);
uint32_t RoadLaneWord(const RoadPackLane& lane);

// The group tree (the chunk's payload).
std::vector<uint8_t> WriteRoadPackPayload(const RoadPack& pack);
// A chunk stream holding the one road pack chunk, its payload at the first 16-byte boundary.
std::vector<uint8_t> WriteRoadPackChunk(const RoadPack& pack);

// A square grid city: side × side crossings `spacing` apart in x and z, every street between
// neighbouring crossings a straight segment of a road of its own, all with `profile`. Streets are
// made row by row along x, then column by column along z; `flagsOf` (when given) gives each
// street's flags in that order.
RoadPack GridCityPack(int side, float spacing, const RoadPackProfile& profile,
                      const std::function<uint16_t()>& flagsOf = {});

} // namespace nrtools
