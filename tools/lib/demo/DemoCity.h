#pragma once
// Generated road networks for the vehicle AI: a small city laid out for tests and the demo, and a
// large grid city for benchmarks. Both are road packs written by the road pack writer.
//
// The small city (metres, x east, y up, z north; every street straight, 3.5 m lanes):
//   - a loop of eight streets round the block 0..300 x 0..200 (corners A, C, E, G; shape points B,
//     D, F, H on its sides), two-way, one lane each way;
//   - a middle street from B (150, 0) north to J (150, 100), two-way, and on from J to F as a
//     one-way street (flag 0x40, its traffic northwards): B and F are three-way junctions;
//   - a bridge: an east-west road at 8 m height over the middle street at z = 50, with a ramp
//     down to the ground at each end (the ramps end there);
//   - a highway along z = -100 from x = -200 to 600 (four 200 m segments, three lanes each way),
//     joined to the loop's corner A by a link street (A and the highway node under it are
//     junctions). The road network has no highway flag of its own (flag 0x1 marks junction links),
//     so the highway is a wide road and nothing more;
//   - a dense junction away from the rest: a hub with seven spokes, each ending at a hub of six
//     more spokes, all dead ends.
// Node and segment ids are fixed and named below.
//
// With its junctions linked, B and F are junctions as a road network lays them out: each street
// ends at a node of its own `junctionReach` short of the junction's middle (at B the west node
// ends A-B, the east one starts B-C, the north one starts B-J; at F the south node ends J-F, the
// east one ends E-F, the west one starts F-G), and every two of those nodes are joined by a
// junction link (flag 0x1): straight across, a quarter circle round each corner. A car then turns
// at B or F only through a link. The streets that meet at the junctions carry the route-entry
// flag (0x10), so a race route that leaves a junction along one of them takes in the link that
// leads there.
#include "formats/RoadPackWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

struct DemoSmallCityIds {
    // Loop nodes and the middle street's shape point. With linked junctions nodeB is the junction
    // B's west node (where A-B ends) and nodeF the junction F's east node (where E-F ends).
    uint16_t nodeA, nodeB, nodeC, nodeD, nodeE, nodeF, nodeG, nodeH, nodeJ;
    // With linked junctions: the junctions' other nodes (B's east and north, F's south and west;
    // each is nodeB or nodeF otherwise) and their links, each from its first node to its second:
    // B west-east, west-north, east-north; F east-west, south-west, south-east (0xFFFF without).
    uint16_t nodeBEast, nodeBNorth, nodeFSouth, nodeFWest;
    uint16_t linkB[3], linkF[3];
    // The junctions' middles (x, z) and how far each street's end stands from it (0 unlinked).
    float junctionB[2], junctionF[2];
    float junctionReach;
    // The loop, counter-clockwise from A: A-B, B-C (east along z = 0), C-D, D-E (north along
    // x = 300), E-F, F-G (west along z = 200), G-H, H-A (south along x = 0).
    uint16_t ab, bc, cd, de, ef, fg, gh, ha;
    uint16_t bj;    // B to J, north along x = 150
    uint16_t jf;    // J to F, one-way northwards
    uint16_t rampWest, bridge, rampEast; // west to east: (60,0,50)-(110,8,50)-(190,8,50)-(240,0,50)
    uint16_t link;  // A to the highway node under it, south along x = 0
    uint16_t highway[4]; // west to east, each from its west node to its east node
    uint16_t highwayNode[5];
    uint16_t hub;   // the dense junction's centre node
    uint16_t firstSpoke, spokeCount; // every segment of the dense junction, in one run
    // Heights, lane offsets and places.
    float bridgeHeight;
    float streetLane;      // offset of a street lane's centre from the street's middle
    float highwayLanes[3]; // the highway's lane centres, inside out
    float hubX, hubZ, spokeLength;
};

struct DemoSmallCity {
    RoadPack pack;
    DemoSmallCityIds ids;
};

// The small city, its origin moved by the offset (the ids do not change); offsetY is the height
// of its street level (the bridge stands bridgeHeight above it).
// With linkJunctions the junctions B and F are linked as described above (the program's city is
// laid without).
DemoSmallCity MakeDemoSmallCity(float offsetX = 0.0f, float offsetZ = 0.0f, float offsetY = 0.0f,
                                bool linkJunctions = false);
// Its road pack as a chunk stream holding the one road pack chunk.
std::vector<uint8_t> DemoSmallCityChunk();

// A square grid city of side x side crossings `spacing` apart (side 100: 19,800 streets), two-way
// streets of one lane each way, every twelfth street or so one-way (a seeded draw per street);
// the streets of one row along x and one column along z are a highway of three lanes each way.
RoadPack MakeDemoGridCity(int side = 100, float spacing = 60.0f, uint32_t seed = 1);

// Appends the network `more` to `into`: its profiles, nodes, segments and roads numbered after
// those already there (ids inside `more` are renumbered to match); the grid description of `into`
// is kept.
void AppendRoadPack(RoadPack& into, const RoadPack& more);

} // namespace nrtools
