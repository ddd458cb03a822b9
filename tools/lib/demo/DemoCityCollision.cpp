/*
 * Turns the city's road pack into static collision in two stages. DemoCityCollisionSections first
 * fills eight section meshes with ground, road quads, bridge walls and the jump ramp, then hands
 * each section a copy of the road and highway triangles gathered from the whole city.
 * WriteDemoCityCollisionPack takes one such section, adds the buildings placed from those
 * triangles, builds a packfile per mesh and writes one pack. WriteDemoCityCollision runs both
 * stages for a bundle. The building step needs the finished triangle lists, so sections must come
 * out of the first stage complete before a pack is written.
 */
#include "demo/DemoCityCollision.h"
#include "demo/DemoWorldMeshes.h"

#include "formats/WorldChunkWriter.h"
#include "game/core/UCrc32.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nrtools {
namespace {

// The section rectangles: four columns by two rows (the highway strip, then the city).
constexpr float kDemoColumns[5] = {-600.0f, -100.0f, 150.0f, 350.0f, 650.0f};
constexpr float kDemoRows[3] = {-650.0f, -50.0f, 650.0f};
constexpr const char* kDemoColumnNames[4] = {"west", "loop_west", "loop_east", "east"};
constexpr const char* kDemoRowNames[2] = {"highway", "city"};
constexpr float kDemoGroundCell = 25.0f;

// Appends four vertices of its own without sharing any, so right after a call the mesh's last four
// vertices are this quad's corners in the order given; the highway code depends on that. Surfaces
// run parallel to triangles, one entry each. The quad is one-sided: listing the corners the other
// way round gives its back.
void DemoQuad(WorldMeshSpec& m, const std::array<float, 3> (&corners)[4], uint32_t surface)
{
    // Corners in order round the quad; its triangles face up (+y) when the corners turn clockwise
    // seen from above (x east, z north).
    const int32_t base = int32_t(m.vertices.size());
    for (const auto& c : corners)
        m.vertices.push_back(c);
    m.triangles.push_back({base, base + 1, base + 2});
    m.triangles.push_back({base, base + 2, base + 3});
    m.surfaces.push_back(surface);
    m.surfaces.push_back(surface);
}

// One-sided like a quad; swapping the last two corners gives the same triangle facing the other
// way.
void DemoTriangle(WorldMeshSpec& m, const std::array<float, 3>& a, const std::array<float, 3>& b,
                  const std::array<float, 3>& c, uint32_t surface)
{
    const int32_t base = int32_t(m.vertices.size());
    m.vertices.push_back(a);
    m.vertices.push_back(b);
    m.vertices.push_back(c);
    m.triangles.push_back({base, base + 1, base + 2});
    m.surfaces.push_back(surface);
}

// The jump ramp into its section: the sloped top facing up, and the two sides and the drop behind
// the lip, each seen from both sides.
void DemoAddJumpRamp(DemoCollisionSection& s, uint32_t deck, uint32_t wall)
{
    const DemoJumpRamp& r = kDemoJumpRamp;
    // With the present ramp the foot edge lies at ground height, -1.05, and the lip at 1.95.
    const float g = kDemoStreetLevel - kDemoGroundDrop, top = g + r.height;
    // Along the ramp (foot to lip) and across it, to its left.
    const float length = std::hypot(r.lipX - r.footX, r.lipZ - r.footZ);
    // Foot and lip must differ in x or z, as their distance is the divisor. The ramp from x = -90
    // to -110 gives the direction (-1, 0), so its left is (0, -8): the edge at z = 192.
    const float ux = (r.lipX - r.footX) / length, uz = (r.lipZ - r.footZ) / length;
    const float lx = -uz * r.halfWidth, lz = ux * r.halfWidth;
    // Mesh ids are kept apart by hundreds within a pack: surface 0, walls 100, buildings 200, ramp
    // 300, ramp sides 400, each plus the section number.
    s.ramp.id = int32_t(300 + s.section);
    s.rampSides.id = int32_t(400 + s.section);
    s.rampSides.shapeType = 2;
    DemoQuad(s.ramp,
             {{r.footX + lx, g, r.footZ + lz}, {r.lipX + lx, top, r.lipZ + lz}, {r.lipX - lx, top, r.lipZ - lz},
              {r.footX - lx, g, r.footZ - lz}},
             deck);
    // The upright triangle under each sloped edge, written in both windings.
    for (float side : {1.0f, -1.0f}) {
        const std::array<float, 3> foot{r.footX + lx * side, g, r.footZ + lz * side},
            under{r.lipX + lx * side, g, r.lipZ + lz * side}, lip{r.lipX + lx * side, top, r.lipZ + lz * side};
        DemoTriangle(s.rampSides, foot, under, lip, wall);
        DemoTriangle(s.rampSides, foot, lip, under, wall);
    }
    const std::array<float, 3> drop[4] = {{r.lipX + lx, g, r.lipZ + lz}, {r.lipX + lx, top, r.lipZ + lz},
                                          {r.lipX - lx, top, r.lipZ - lz}, {r.lipX - lx, g, r.lipZ - lz}};
    DemoQuad(s.rampSides, drop, wall);
    // The same four corners in reverse order, which turns the face towards the wedge's inside.
    DemoQuad(s.rampSides, {drop[0], drop[3], drop[2], drop[1]}, wall);
}

// Half the width of a profile: its farthest lane edge from the middle.
float DemoHalfWidth(const RoadPack& pack, int16_t profile)
{
    // A node with no usable profile counts as a street with one 3.5 m lane each way.
    if (profile < 0 || size_t(profile) >= pack.profiles.size())
        return 3.5f;
    float half = 0.0f;
    // Starting from zero, lanes left of the middle (negative offsets) don't count, so the profile
    // is taken as symmetric. A lane centred at 1.75 and 3.5 wide gives 3.5; a profile without
    // lanes gives 0.
    for (const RoadPackLane& l : pack.profiles[size_t(profile)].lanes)
        half = std::max(half, l.offset + 0.5f * l.width);
    return half;
}

// The lanes of a profile on one side of its middle (the highway's three, a street's one).
int DemoLanesEachWay(const RoadPack& pack, int16_t profile)
{
    if (profile < 0 || size_t(profile) >= pack.profiles.size())
        return 1;
    // Assumes as many lanes on one side as on the other: six lanes give 3, and an odd count rounds
    // down.
    return int(pack.profiles[size_t(profile)].lanes.size() / 2);
}

// Index 0 to 7 of the section holding the point, or -1 outside the grid. Low borders belong to a
// section and high ones to its neighbour, so no point falls in two. The jump ramp's middle (-100,
// 200) lies right on a column border and goes to column 1, row 1: index 5.
int DemoSectionOf(float x, float z)
{
    int column = -1, row = -1;
    for (int i = 0; i < 4; ++i)
        if (x >= kDemoColumns[i] && x < kDemoColumns[i + 1])
            column = i;
    for (int i = 0; i < 2; ++i)
        if (z >= kDemoRows[i] && z < kDemoRows[i + 1])
            row = i;
    return column < 0 || row < 0 ? -1 : row * 4 + column;
}

} // namespace

// The city must have been made with its street level at kDemoStreetLevel, because heights are
// compared with that constant to tell raised roads from ground streets.
std::vector<DemoCollisionSection> DemoCityCollisionSections(const RoadPack& city)
{
    const uint32_t concrete = UCrc32::HashString("demo_concrete");
    const uint32_t asphalt = UCrc32::HashString("demo_asphalt");
    const uint32_t deck = UCrc32::HashString("demo_bridge_deck");
    const uint32_t wall = UCrc32::HashString("demo_wall");

    std::vector<DemoCollisionSection> sections(8);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column) {
            DemoCollisionSection& s = sections[size_t(row * 4 + column)];
            // Section numbers start at 1, so index 5 is section 6.
            s.section = uint32_t(row * 4 + column + 1);
            s.name = std::string(kDemoColumnNames[column]) + "_" + kDemoRowNames[row];
            s.x0 = kDemoColumns[column], s.x1 = kDemoColumns[column + 1];
            s.z0 = kDemoRows[row], s.z1 = kDemoRows[row + 1];
            s.surface.id = int32_t(s.section);
            s.walls.id = int32_t(100 + s.section);
            s.walls.shapeType = 2;
            // The ground squares.
            const float y = kDemoStreetLevel - kDemoGroundDrop;
            // The section borders are multiples of 25, so the squares fit exactly; the min below
            // would trim the last row or column if a border were moved off that step.
            for (float z = s.z0; z < s.z1; z += kDemoGroundCell)
                for (float x = s.x0; x < s.x1; x += kDemoGroundCell) {
                    const float xe = std::min(x + kDemoGroundCell, s.x1), ze = std::min(z + kDemoGroundCell, s.z1);
                    DemoQuad(s.surface, {{x, y, z}, {x, y, ze}, {xe, y, ze}, {xe, y, z}}, concrete);
                }
        }
    const DemoJumpRamp& ramp = kDemoJumpRamp;
    // The whole ramp goes to the section holding its middle, even though its lip reaches into the
    // next column.
    if (const int at = DemoSectionOf(0.5f * (ramp.footX + ramp.lipX), 0.5f * (ramp.footZ + ramp.lipZ)); at >= 0)
        DemoAddJumpRamp(sections[size_t(at)], deck, wall);

    std::vector<std::array<std::array<float, 3>, 3>> highway;
    for (const RoadPackSegment& seg : city.segments) {
        if (seg.node0 >= city.nodes.size() || seg.node1 >= city.nodes.size())
            continue;
        const RoadPackNode& a = city.nodes[seg.node0];
        const RoadPackNode& b = city.nodes[seg.node1];
        // The whole segment goes to one section, even where it crosses a border. A segment whose
        // middle lies outside the grid gets no collision.
        const int at = DemoSectionOf(0.5f * (a.x + b.x), 0.5f * (a.z + b.z));
        if (at < 0)
            continue;
        DemoCollisionSection& s = sections[size_t(at)];
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        // Length is measured on the ground plane and divides below, so segments under 1 cm are
        // left out.
        if (length < 0.01f)
            continue;
        const float ux = dx / length, uz = dz / length; // along the street
        const float lx = -uz, lz = ux;                  // across it (to the left seen from above)
        // The wider end sets the width along the whole segment, so a street between a narrow and a
        // wide profile is paved wide throughout.
        const float half = std::max(DemoHalfWidth(city, a.profile), DemoHalfWidth(city, b.profile));
        const bool level = std::fabs(b.y - a.y) < 0.01f;
        // One high end is enough: a bridge ramp is raised but not level, the deck is both, and a
        // ground street is level only.
        const bool raised = a.y > kDemoStreetLevel + 0.01f || b.y > kDemoStreetLevel + 0.01f;
        // A level street is lengthened at both ends to pave its corners; a ramp is not (its foot
        // meets the ground, its head the deck).
        const float extend = level ? half : 0.0f;
        const float ax = a.x - ux * extend, az = a.z - uz * extend;
        const float bx = b.x + ux * extend, bz = b.z + uz * extend;
        DemoQuad(s.surface,
                 {{ax - lx * half, a.y, az - lz * half},
                  {ax + lx * half, a.y, az + lz * half},
                  {bx + lx * half, b.y, bz + lz * half},
                  {bx - lx * half, b.y, bz - lz * half}},
                 raised ? deck : asphalt);
        // Both ends must have several lanes each way, so a street joining a single-lane node to
        // the highway isn't counted as highway.
        if (DemoLanesEachWay(city, a.profile) > 1 && DemoLanesEachWay(city, b.profile) > 1) {
            const auto& v = s.surface.vertices;
            // Reads back the road quad just added, split as DemoQuad splits it. Nothing may be
            // appended to the surface mesh between that call and this point.
            const size_t n = v.size();
            highway.push_back({v[n - 4], v[n - 3], v[n - 2]});
            highway.push_back({v[n - 4], v[n - 2], v[n - 1]});
        }
        if (!raised)
            continue;
        // A low wall along each edge of a ramp or deck, seen from both sides.
        for (float side : {1.0f, -1.0f}) {
            const float ex = lx * half * side, ez = lz * half * side;
            const std::array<float, 3> foot0{ax + ex, a.y, az + ez}, foot1{bx + ex, b.y, bz + ez};
            const std::array<float, 3> top0{ax + ex, a.y + kDemoWallHeight, az + ez},
                top1{bx + ex, b.y + kDemoWallHeight, bz + ez};
            // The second quad lists the same corners in reverse, so the wall stops cars from
            // either side.
            DemoQuad(s.walls, {foot0, top0, top1, foot1}, wall);
            DemoQuad(s.walls, {foot0, foot1, top1, top0}, wall);
        }
    }
    // Gathered once the segment loop is done, since a later segment may add to any section. The
    // jump ramp's deck sits in a mesh of its own and so isn't among these triangles.
    std::vector<std::array<std::array<float, 3>, 3>> roads;
    for (const DemoCollisionSection& s : sections)
        for (size_t t = 0; t < s.surface.triangles.size(); ++t) {
            const uint32_t surface = s.surface.surfaces[t];
            if (surface != asphalt && surface != deck)
                continue;
            const auto& tri = s.surface.triangles[t];
            roads.push_back({s.surface.vertices[size_t(tri[0])], s.surface.vertices[size_t(tri[1])],
                             s.surface.vertices[size_t(tri[2])]});
        }
    for (DemoCollisionSection& s : sections) {
        s.cityRoads = roads;
        s.cityHighway = highway;
    }
    return sections;
}

bool WriteDemoCityCollisionPack(ChunkWriter& out, const DemoCollisionSection& s)
{
    std::string error;
    // Empty bytes mean a packfile failed. Packfiles are numbered by their place in the list, and
    // each instance names its packfile by that number.
    std::vector<CollisionPackfileSpec> packfiles{{0, WriteMoppMeshPackfile(s.surface, &error)}};
    std::vector<CollisionInstanceSpec> instances{CollisionInstanceSpec{}};
    if (packfiles[0].bytes.empty()) {
        std::fprintf(stderr, "demo collision: section %s: %s\n", s.name.c_str(), error.c_str());
        return false;
    }
    if (!s.walls.triangles.empty()) {
        packfiles.push_back({1, WriteMoppMeshPackfile(s.walls, &error)});
        if (packfiles[1].bytes.empty()) {
            std::fprintf(stderr, "demo collision: walls of section %s: %s\n", s.name.c_str(), error.c_str());
            return false;
        }
        CollisionInstanceSpec walls;
        walls.packfile = 1;
        instances.push_back(walls);
    }
    // The buildings the section's mesh draws, as closed boxes of wall faces seen from outside:
    // cars hit them and sight lines stop at them.
    WorldMeshSpec buildings;
    buildings.id = int32_t(200 + s.section);
    buildings.shapeType = 2;
    const uint32_t wall = UCrc32::HashString("demo_wall");
    for (const DemoBuilding& b : DemoSectionBuildings(s)) {
        // World (x, y) on the ground is the simulation's (-y, x) in its x z plane.
        const float sx0 = -b.y1, sx1 = -b.y0, sz0 = b.x0, sz1 = b.x1;
        const std::array<float, 3> foot[4] = {{sx0, b.ground, sz0}, {sx1, b.ground, sz0}, {sx1, b.ground, sz1}, {sx0, b.ground, sz1}};
        const std::array<float, 3> head[4] = {{sx0, b.top, sz0}, {sx1, b.top, sz0}, {sx1, b.top, sz1}, {sx0, b.top, sz1}};
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            // The first quad of each pair faces out of the box and the second into it. The sides
            // and the roof get faces, the underside none.
            DemoQuad(buildings, {foot[i], head[i], head[j], foot[j]}, wall);
            DemoQuad(buildings, {foot[i], foot[j], head[j], head[i]}, wall);
        }
        DemoQuad(buildings, {head[0], head[3], head[2], head[1]}, wall);
        DemoQuad(buildings, {head[0], head[1], head[2], head[3]}, wall);
    }
    if (!buildings.triangles.empty()) {
        // Taken before the push, so it's the new packfile's own number: 1 in a section without
        // walls, 2 with them.
        const uint16_t index = uint16_t(packfiles.size());
        packfiles.push_back({index, WriteMoppMeshPackfile(buildings, &error)});
        if (packfiles.back().bytes.empty()) {
            std::fprintf(stderr, "demo collision: buildings of section %s: %s\n", s.name.c_str(), error.c_str());
            return false;
        }
        CollisionInstanceSpec instance;
        instance.packfile = index;
        instances.push_back(instance);
    }
    // Both meshes are empty except in the section the ramp was put in, and are skipped there.
    for (const WorldMeshSpec* ramp : {&s.ramp, &s.rampSides}) {
        if (ramp->triangles.empty())
            continue;
        const uint16_t index = uint16_t(packfiles.size());
        packfiles.push_back({index, WriteMoppMeshPackfile(*ramp, &error)});
        if (packfiles.back().bytes.empty()) {
            std::fprintf(stderr, "demo collision: the jump ramp of section %s: %s\n", s.name.c_str(), error.c_str());
            return false;
        }
        CollisionInstanceSpec instance;
        instance.packfile = index;
        instances.push_back(instance);
    }
    // Reached only once each packfile has been made, which is why a failure leaves nothing of this
    // section in the output.
    WriteWorldCollisionPack(out, s.section, instances, packfiles);
    return true;
}

// Stops at the first section that fails; the packs of the sections before it are already in the
// bundle by then, so false means a partly filled bundle.
bool WriteDemoCityCollision(ChunkWriter& bundle, const RoadPack& city)
{
    for (const DemoCollisionSection& s : DemoCityCollisionSections(city))
        if (!WriteDemoCityCollisionPack(bundle, s))
            return false;
    return true;
}

} // namespace nrtools
