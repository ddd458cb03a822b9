#pragma once
// The static world collision of the demo's small city (DemoCity.h), as world collision packs with
// MOPP code over triangle meshes, one pack per track section. Each section holds
//   - the ground: a grid of 25 m squares ("demo_concrete") 5 cm below the street level,
//   - the road surfaces: a flat quad per street segment as wide as its lanes ("demo_asphalt"),
//     lengthened by its half width at its ends so the corners and junctions are paved; the bridge
//     deck and its ramps follow their nodes' heights ("demo_bridge_deck"),
//   - low walls (1 m high, a barrier: shape type 2, "demo_wall") along both edges of the ramps and
//     the bridge deck, so a car cannot drop off the bridge.
//   - a jump ramp on the open ground west of the city (kDemoJumpRamp): a wedge whose top is a
//     deck the cars drive up ("demo_bridge_deck", shape type 1) and whose sides and drop behind its
//     lip are walls, each an instance of its own.
// A street segment belongs to the section holding its middle; a ground square to the section it
// lies in. The sections are a 4 x 2 grid of rectangles over the city, the highway's strip (z below
// -50 m) in the second row.
#include "formats/ChunkWriter.h"
#include "formats/MoppMeshPackfileWriter.h"
#include "formats/RoadPackWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

// The demo world's street level: 1 m below the origin, where the free-roam car is placed.
constexpr float kDemoStreetLevel = -1.0f;
// The ground lies this far below the street level, under the road surfaces.
constexpr float kDemoGroundDrop = 0.05f;
constexpr float kDemoWallHeight = 1.0f;

// The jump ramp: on the line of the loop's north street (z = 200) 90 m west of its north-west
// corner, beyond the gap the buildings there leave on that line (z 194.5 to 206.5 between x = -30
// and -45), a wedge 16 m wide rising westwards from the ground at x = -90 to its lip 3 m up at
// x = -110, so a car driven flat out west along the north street from the circuit's start, through
// the gap, flies off it. It is wider than the gap: a car through the gap a degree or two off the
// street's line still meets its slope, not its sides. No race, pursuit or drive of the demo passes
// there, and the cameras of the front end's and the races' pictures do not see it.
struct DemoJumpRamp {
    float footX, footZ, lipX, lipZ, halfWidth, height;
};
constexpr DemoJumpRamp kDemoJumpRamp{-90.0f, 200.0f, -110.0f, 200.0f, 8.0f, 3.0f};

struct DemoCollisionSection {
    uint32_t section = 0;
    std::string name;
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0; // the area: x0 <= x < x1, z0 <= z < z1
    WorldMeshSpec surface;                // ground and roads (shape type 1)
    WorldMeshSpec walls;                  // low walls (shape type 2); no triangles for none
    WorldMeshSpec ramp;                   // the jump ramp's top (shape type 1); no triangles for none
    WorldMeshSpec rampSides;              // its sides and drop (shape type 2)
    // Every road and deck triangle of the whole city (simulation frame), whichever section holds
    // it: a street crossing into the next section is paved there too, so the buildings placed
    // along the section's streets keep off it.
    std::vector<std::array<std::array<float, 3>, 3>> cityRoads;
    // The highway's triangles among them (roads of more than one lane each way): it runs between
    // open verges, so nothing is built within reach of it and its ends open onto the open ground.
    std::vector<std::array<std::array<float, 3>, 3>> cityHighway;
};

// The sections of the city whose road pack is `city` (made at street level kDemoStreetLevel).
std::vector<DemoCollisionSection> DemoCityCollisionSections(const RoadPack& city);

// The section's world collision pack (chunk 0x3B801, numbered by its section): instance 0 the
// surface, then the walls where the section has any, then its buildings (DemoSectionBuildings,
// wall faces of shape type 2) where it has any, then the jump ramp's top and sides where it
// stands. False (with a message naming the
// section) when a packfile cannot be made; nothing is written then.
bool WriteDemoCityCollisionPack(ChunkWriter& out, const DemoCollisionSection& section);
// One pack per section into the bundle.
bool WriteDemoCityCollision(ChunkWriter& bundle, const RoadPack& city);

} // namespace nrtools
