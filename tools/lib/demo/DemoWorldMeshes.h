#pragma once
// The meshes the demo city is drawn with, as solids of 36-byte vertices (position, normal, a
// colour word, texture coordinates: the "world" and "sky" usages) under the demo's render
// materials, each sampling the white default texture so the vertex colours show:
//   - the sky dome "SKYDOME" (and the environment maps' "SKYDOME_ENVMAP_XENON"): a sphere of rings
//     from a pale horizon to a deep blue zenith, a haze below the horizon, resident in the global
//     bundle;
//   - one mesh per track section, "DEMO_SECTION_<n>", streamed with its section: the section's
//     ground, road surfaces, bridge deck and walls (the triangles of its world collision, so what
//     is drawn is what the cars drive on), dashed centre lines along its streets, and buildings on
//     the ground squares along the streets (no road on them), each a box of a facade colour and a
//     height of its own with rows of windows, and the street furniture on the pavements (lamp
//     posts and trees, signs, barriers and cones).
// World render coordinates: x east, y north, z up; a simulation point (x, y, z) lies at (z, -x, y).
#include "demo/DemoCityCollision.h"
#include "formats/ChunkWriter.h"
#include "formats/RoadPackWriter.h"
#include "formats/SceneryWriter.h"
#include "formats/SolidListWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nrtools {

struct DemoMeshVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 1;
    uint32_t colour = 0xFFFFFFFFu; // A, R, G, B from the high byte (a D3DCOLOR)
    float u = 0, v = 0;
};
constexpr uint32_t kDemoMeshVertexSize = 36;

// The colours the city is drawn in.
constexpr uint32_t kDemoAsphaltColour = 0xFF3C3C42u;
constexpr uint32_t kDemoConcreteColour = 0xFF74726Cu;
constexpr uint32_t kDemoDeckColour = 0xFF6E6458u;
constexpr uint32_t kDemoWallColour = 0xFFB4B2AAu;
constexpr uint32_t kDemoMarkingColour = 0xFFF0E8C8u;
constexpr uint32_t kDemoSkyZenithColour = 0xFF2E64B8u;
constexpr uint32_t kDemoSkyHorizonColour = 0xFFB4CCE6u;
// The route guidance's arrow: its top a bright magenta no other surface of the city or paint of a
// car has.
constexpr uint32_t kDemoGpsArrowColour = 0xFFFF20E0u;
constexpr uint32_t kDemoGpsArrowSideColour = 0xFFA01090u;
constexpr const char* kDemoGpsArrowModel = "MARKER_DIRECTION_AID";

// The vertex bytes of a mesh vertex list.
std::vector<uint8_t> DemoMeshVertexBytes(const std::vector<DemoMeshVertex>& vertices);
// A solid of one mesh entry: the triangle list `indices` over `vertices` (at most 65536), under
// the material `material`, sampling "DEFAULTALPHA" as its DIFFUSE_SAMPLER; bounds from the vertices.
SolidDesc DemoMeshSolid(const std::string& name, const std::vector<DemoMeshVertex>& vertices,
                        const std::vector<uint16_t>& indices, const char* material);
// A part of a mesh: its triangles over its own vertices (at most 65536), sampling `texture`.
struct DemoMeshPart {
    const char* texture = "DEFAULTALPHA";
    std::vector<DemoMeshVertex> vertices;
    std::vector<uint16_t> indices;
};
// A solid of a mesh entry per part that has triangles (the first part alone when none has), each
// under `material` with its texture as DIFFUSE_SAMPLER; the solid's texture table names each
// texture once; bounds from every part's vertices.
SolidDesc DemoMeshSolidOfParts(const std::string& name, const std::vector<DemoMeshPart>& parts, const char* material);

// The sky's solids (list "SKY").
SolidListDesc DemoSkySolids();
// The route guidance's arrow "MARKER_DIRECTION_AID" (list "MARKERS"), resident beside the sky: a
// flat arrow 4 units long and 3 across its head, pointing along +z, 0.5 thick in y.
SolidListDesc DemoMarkerSolids();
// The props the sections' scenery and animated props stand and the particles' smoke balls (list
// "PROPS"), resident beside the sky: the street lamp kDemoStreetLampModel (DemoTrack.h), the
// pavements' lamp post standing on its origin with z up, its arm and lamp over +x, 6 m tall; the
// smoke balls kDemoSmokePuffModel (round) and kDemoSmokeCurlModel (lumpy), each about radius 1
// around its origin, white; the finish scenes' marshal (DemoNISCharacter.h) and the road block's
// sawhorse (DemoSawhorse.h), both skinned.
constexpr const char* kDemoSmokePuffModel = "XP_SMOKEBALL_PUFF";
constexpr const char* kDemoSmokeCurlModel = "XP_SMOKEBALL_CURL";
SolidListDesc DemoPropSolids();
// Whether a ground point (x, y) of the section lies at least `clear` metres from every road and
// bridge surface of it.
std::function<bool(float x, float y)> DemoClearOfRoads(const DemoCollisionSection& area, float clear);

// A building of a section: a box on the ground plane x0..x1, y0..y1 of the world render frame
// (x the simulation's z, y its -x) from the ground's height to `top`; `seed` picks its facade and
// windows.
struct DemoBuilding {
    float x0, y0, x1, y1, ground, top;
    uint32_t seed;
};
// The buildings the section's mesh draws: one on each ground square along the streets, clear of
// every road of the city. The section's collision holds the same boxes.
std::vector<DemoBuilding> DemoSectionBuildings(const DemoCollisionSection& area);

std::string DemoSectionMeshName(uint32_t section);
// The section's mesh from its collision area (DemoCityCollisionSections) and the city's roads.
SolidDesc DemoSectionMeshSolid(const DemoCollisionSection& area, const RoadPack& city);
// The section's scenery gains the section mesh: an info of its model and one instance at the
// world origin covering the mesh's bounds, in a leaf of its own under the culling tree's root.
void AddDemoSectionMeshInstance(SceneryPackDesc& pack, const SolidDesc& mesh, int32_t sectionNumber);

// Appends a solid bundle chunk of the lists to a chunk stream that starts at a 128-byte aligned
// address `streamOffset` bytes before the writer's bytes, padding before it as needed.
void WriteDemoSolidBundle(ChunkWriter& out, const std::vector<SolidListDesc>& lists, size_t streamOffset = 0);

} // namespace nrtools
