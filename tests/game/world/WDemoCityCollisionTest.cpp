// The demo city's world collision as the game loads it: its packs (one per track section, MOPP
// code over triangle meshes) read through the collision registry, then ground heights and rays
// on the loop, on the bridge deck and its ramps, under the bridge, on the highway and by the
// bridge's walls, and bodies resting on them.
#include "demo/DemoCity.h"
#include "demo/DemoCityCollision.h"
#include "demo/DemoDistricts.h"
#include "demo/DemoWorldMeshes.h"
#include "WorldCollisionTestSupport.h"
#include "game/world/public/WWorldRay.h"
#include "game/core/UCrc32.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace world_test;

namespace {

class DemoCityCollisionTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        city = nrtools::MakeDemoSmallCity(0.0f, 0.0f, nrtools::kDemoStreetLevel);
        sections = nrtools::DemoCityCollisionSections(city.pack);
        for (const nrtools::DemoCollisionSection& s : sections) {
            nrtools::ChunkWriter w;
            ASSERT_TRUE(nrtools::WriteDemoCityCollisionPack(w, s)) << s.name;
            ASSERT_TRUE(WCollisionAssets::LoadPack(Keep(w.Take()).Chunk())) << s.name;
        }
    }
    nrtools::DemoSmallCity city;
    std::vector<nrtools::DemoCollisionSection> sections;
};

} // namespace

TEST_F(DemoCityCollisionTest, EverySectionLoadsItsMoppMeshes)
{
    ASSERT_EQ(sections.size(), 8u);
    const WCollisionAssets* assets = WCollisionAssets::Get();
    ASSERT_NE(assets, nullptr);
    EXPECT_EQ(assets->PackCount(), 8u);
    int withWalls = 0, ramps = 0;
    for (const nrtools::DemoCollisionSection& s : sections) {
        const WCollisionPack* pack = assets->Pack(s.section);
        ASSERT_NE(pack, nullptr) << s.name;
        const uint32_t buildings = nrtools::DemoSectionBuildings(s).empty() ? 0u : 1u;
        const uint32_t ramp = s.ramp.triangles.empty() ? 0u : 2u;
        const uint32_t before = (s.walls.triangles.empty() ? 1u : 2u) + buildings;
        ASSERT_EQ(pack->instanceCount, before + ramp) << s.name;
        for (uint32_t i = 0; i < pack->instanceCount; ++i) {
            ASSERT_NE(pack->contents[i], nullptr) << s.name << " instance " << i;
            EXPECT_NE(pack->bodies[i], nullptr) << s.name << " instance " << i;
            // The ground, then walls, except the jump ramp's top after them, which the cars drive on.
            EXPECT_EQ(pack->contents[i]->shapeType, i == 0 || (ramp != 0 && i == before) ? 1u : 2u) << s.name;
            // The cars meet a MOPP tree over the triangles: the narrow phase's bv-tree agents.
            ASSERT_NE(pack->contents[i]->pShape, nullptr) << s.name;
            EXPECT_EQ(pack->contents[i]->pShape->getType(), HK_SHAPE_MOPP) << s.name;
        }
        withWalls += s.walls.triangles.empty() ? 0 : 1;
        ramps += ramp != 0 ? 1 : 0;
    }
    EXPECT_GE(withWalls, 1); // the bridge's
    EXPECT_EQ(ramps, 1);
}

TEST_F(DemoCityCollisionTest, GroundHeightsOnTheRoadsTheBridgeAndTheHighway)
{
    const float street = nrtools::kDemoStreetLevel;
    const float ground = street - nrtools::kDemoGroundDrop;
    const float deck = street + city.ids.bridgeHeight;
    struct Case {
        const char* name;
        bVector3 from;
        float height;
    } cases[] = {
        {"the loop at corner A (where the free-roam car stands)", {0, 20, 0}, street},
        {"the loop's south side", {75, 20, -1.7f}, street},
        {"the loop's east side", {301, 20, 150}, street},
        {"the one-way street on a section edge", {150, 20, 150}, street},
        {"the bridge deck", {150, 20, 50}, deck},
        {"the bridge deck by its wall", {130, 20, 52.5f}, deck},
        {"halfway up the west ramp", {85, 20, 50}, street + 0.5f * city.ids.bridgeHeight},
        {"the middle street under the bridge", {150, 5, 50}, street},
        {"the highway's outer lane", {400, 20, -109}, street},
        {"the highway's west end", {-195, 20, -100}, street},
        {"the dense junction's hub", {city.ids.hubX, 20, city.ids.hubZ}, street},
        {"halfway up the jump ramp",
         {0.5f * (nrtools::kDemoJumpRamp.footX + nrtools::kDemoJumpRamp.lipX), 20,
          0.5f * (nrtools::kDemoJumpRamp.footZ + nrtools::kDemoJumpRamp.lipZ)},
         ground + 0.5f * nrtools::kDemoJumpRamp.height},
        {"before the jump ramp",
         {1.1f * nrtools::kDemoJumpRamp.footX - 0.1f * nrtools::kDemoJumpRamp.lipX, 20,
          1.1f * nrtools::kDemoJumpRamp.footZ - 0.1f * nrtools::kDemoJumpRamp.lipZ},
         ground},
        {"inside the block, off the road", {75, 20, 150}, ground},
        {"beside the highway", {400, 20, -130}, ground},
        {"far south of the highway", {-300, 20, -600}, ground},
    };
    for (const Case& c : cases) {
        float height = 100.0f;
        bVector3 normal{0, 0, 0};
        ASSERT_TRUE(WWorldRay::GroundHeightBelow(c.from, &height, &normal)) << c.name;
        EXPECT_NEAR(height, c.height, 0.02f) << c.name;
        EXPECT_GT(std::fabs(normal.y), 0.95f) << c.name;
    }
    // No hole anywhere: a ray every 23 m over the whole world, the city and the open ground round
    // it out to the world's edges, finds the ground or a road (south of the highway the ground
    // ended 50 m past it: a car driving on fell out of the world, and the pursuit's helicopter,
    // sent from there, found no ground under it and flew 50 m higher).
    // Over a building the ray meets its roof.
    std::vector<nrtools::DemoBuilding> buildings;
    for (const nrtools::DemoCollisionSection& s : sections)
        for (const nrtools::DemoBuilding& b : nrtools::DemoSectionBuildings(s))
            buildings.push_back(b);
    const auto roofAt = [&](float x, float z) {
        for (const nrtools::DemoBuilding& b : buildings)
            if (x > -b.y1 && x < -b.y0 && z > b.x0 && z < b.x1)
                return b.top;
        return -1000.0f;
    };
    int rays = 0;
    for (float z = -649.0f; z < 650.0f; z += 23.0f)
        for (float x = -599.0f; x < 650.0f; x += 23.0f, ++rays) {
            float height = 100.0f;
            ASSERT_TRUE(WWorldRay::GroundHeightBelow(bVector3{x, 60, z}, &height, nullptr)) << x << ", " << z;
            const float roof = roofAt(x, z);
            if (roof > -1000.0f) {
                EXPECT_NEAR(height, roof, 0.01f) << x << ", " << z;
                continue;
            }
            EXPECT_GE(height, ground - 0.01f) << x << ", " << z;
            EXPECT_LE(height, deck + 0.01f) << x << ", " << z;
        }
    EXPECT_GT(rays, 1000);
}

// The reset zones beyond the world's edges, as the zone pack carries them: together they cover
// every point beyond an edge and none inside, and each puts a car down on a road, facing along it,
// in a section loaded round any car at its stretch of edge (a car's section and those touching it
// are loaded). (All four edges once shared one place on the open ground west of the city: a car
// at the east edge found no ground there, the section not being loaded, and fell off the world.)
TEST_F(DemoCityCollisionTest, EachEdgeResetZonePutsTheCarOnARoadLoadedAtItsEdge)
{
    const std::vector<nrtools::WorldZoneDesc> zones = nrtools::DemoEdgeResetZones();
    ASSERT_EQ(zones.size(), std::size(nrtools::kDemoEdgeResets));
    // Zone areas are in ground coordinates: a simulation point (x, z) lies at (z, -x).
    const auto inZone = [](const nrtools::WorldZoneDesc& zone, float x, float z) {
        float gx0 = 1e9f, gx1 = -1e9f, gy0 = 1e9f, gy1 = -1e9f;
        for (const auto& [gx, gy] : zone.points) {
            gx0 = std::min(gx0, gx), gx1 = std::max(gx1, gx), gy0 = std::min(gy0, gy), gy1 = std::max(gy1, gy);
        }
        return z >= gx0 && z <= gx1 && -x >= gy0 && -x <= gy1;
    };
    for (float z = -705.0f; z <= 705.0f; z += 10.0f) // never on an edge
        for (float x = -655.0f; x <= 705.0f; x += 10.0f) {
            const bool beyond = x < nrtools::kDemoWorldMinX || x > nrtools::kDemoWorldMaxX ||
                                z < nrtools::kDemoWorldMinZ || z > nrtools::kDemoWorldMaxZ;
            bool covered = false;
            for (const nrtools::WorldZoneDesc& zone : zones)
                covered = covered || inZone(zone, x, z);
            EXPECT_EQ(covered, beyond) << x << ", " << z;
        }
    const auto touches = [](const nrtools::DemoCollisionSection& s, float x0, float x1, float z0, float z1) {
        constexpr float kSlack = 0.01f;
        return s.x0 <= x1 + kSlack && x0 <= s.x1 + kSlack && s.z0 <= z1 + kSlack && z0 <= s.z1 + kSlack;
    };
    for (size_t i = 0; i < zones.size(); ++i) {
        const nrtools::WorldZoneDesc& zone = zones[i];
        const char* edge = nrtools::kDemoEdgeResets[i].edge;
        EXPECT_EQ(zone.type, 1) << edge;
        // The place and the direction as the reset reads them: (-Y, 0, X) and (-DY, 0, DX).
        float dx = 0.0f, dy = 0.0f;
        std::memcpy(&dx, &zone.nameKey, sizeof dx);
        std::memcpy(&dy, &zone.word16, sizeof dy);
        const float x = -zone.pointY, z = zone.pointX, fx = -dy, fz = dx;
        ASSERT_NEAR(std::hypot(fx, fz), 1.0f, 1e-5f) << edge;
        // On the road surface (the open ground lies 5 cm lower), and still on it 30 m ahead.
        for (float ahead : {0.0f, 15.0f, 30.0f}) {
            float height = 100.0f;
            ASSERT_TRUE(WWorldRay::GroundHeightBelow(bVector3{x + fx * ahead, 20, z + fz * ahead}, &height, nullptr))
                << edge << ", " << ahead << " m ahead";
            EXPECT_NEAR(height, nrtools::kDemoStreetLevel, 0.01f) << edge << ", " << ahead << " m ahead";
        }
        // Its section is, or touches, every section along the zone's stretch of edge.
        const nrtools::DemoCollisionSection* home = nullptr;
        for (const nrtools::DemoCollisionSection& s : sections)
            if (x >= s.x0 && x < s.x1 && z >= s.z0 && z < s.z1)
                home = &s;
        ASSERT_NE(home, nullptr) << edge;
        // The stretch of edge: the zone's area clamped to the world is a line along the edge; a
        // little in from its ends, so the sections beyond its corners do not count.
        float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
        for (const auto& [gx, gy] : zone.points) {
            x0 = std::min(x0, -gy), x1 = std::max(x1, -gy), z0 = std::min(z0, gx), z1 = std::max(z1, gx);
        }
        x0 = std::clamp(x0, nrtools::kDemoWorldMinX, nrtools::kDemoWorldMaxX);
        x1 = std::clamp(x1, nrtools::kDemoWorldMinX, nrtools::kDemoWorldMaxX);
        z0 = std::clamp(z0, nrtools::kDemoWorldMinZ, nrtools::kDemoWorldMaxZ);
        z1 = std::clamp(z1, nrtools::kDemoWorldMinZ, nrtools::kDemoWorldMaxZ);
        if (x1 > x0)
            x0 += 0.1f, x1 -= 0.1f;
        if (z1 > z0)
            z0 += 0.1f, z1 -= 0.1f;
        int along = 0;
        for (const nrtools::DemoCollisionSection& s : sections) {
            if (!touches(s, x0, x1, z0, z1))
                continue;
            ++along;
            EXPECT_TRUE(touches(*home, s.x0, s.x1, s.z0, s.z1))
                << edge << ": the place in section " << home->name << " is not loaded round a car in " << s.name;
        }
        EXPECT_GE(along, 1) << edge;
    }
}

TEST_F(DemoCityCollisionTest, TheBridgeWallsStopARayAcrossTheDeck)
{
    WWorldRay ray(0, 3);
    const float deck = nrtools::kDemoStreetLevel + city.ids.bridgeHeight;
    for (float side : {1.0f, -1.0f}) {
        WorldRayHit hit;
        const bVector4 across[2] = {{150, deck + 0.5f, 50, 1}, {150, deck + 0.5f, 50 + 10 * side, 1}};
        ASSERT_TRUE(ray.CastSegment(across, &hit, 5)) << side;
        EXPECT_EQ(hit.kind, WorldRayHit::kWorldFace);
        EXPECT_NEAR(hit.point.z, 50 + 3.5f * side, 0.02f) << side;
        // Over the wall's top the ray passes.
        WorldRayHit over;
        const bVector4 above[2] = {{150, deck + 1.5f, 50, 1}, {150, deck + 1.5f, 50 + 10 * side, 1}};
        EXPECT_FALSE(ray.CastSegment(above, &over, 5)) << side;
    }
}

// The jump ramp's drop behind its lip and its sides are walls: a ray at a metre up from beyond the
// lip back towards it stops at the drop, one from beside the ramp towards its middle at its side,
// and one over the lip passes.
TEST_F(DemoCityCollisionTest, TheJumpRampsDropAndSidesStopARay)
{
    WWorldRay ray(0, 3);
    const nrtools::DemoJumpRamp& r = nrtools::kDemoJumpRamp;
    const float ground = nrtools::kDemoStreetLevel - nrtools::kDemoGroundDrop;
    const float y = ground + 1.0f;
    // Along the ramp from its foot to its lip, and across it to its left.
    const float length = std::hypot(r.lipX - r.footX, r.lipZ - r.footZ);
    const float ux = (r.lipX - r.footX) / length, uz = (r.lipZ - r.footZ) / length, lx = -uz, lz = ux;
    // A point `along` metres past the lip (back towards the foot when negative), `across` to its left.
    const auto at = [&](float along, float across, float height) {
        return bVector4{r.lipX + ux * along + lx * across, height, r.lipZ + uz * along + lz * across, 1};
    };
    struct Case {
        const char* name;
        bVector4 from, to;
        bool hits;
        float along, across; // where it stops
    } cases[] = {
        {"back at the drop", at(10, 0, y), at(-5, 0, y), true, 0, 0},
        {"at the left side", at(-2, 10, y + 1), at(-2, 0, y + 1), true, -2, r.halfWidth},
        {"at the right side", at(-2, -10, y + 1), at(-2, 0, y + 1), true, -2, -r.halfWidth},
        {"over the lip", at(10, 0, ground + r.height + 0.5f), at(-1, 0, ground + r.height + 0.5f), false, 0, 0},
    };
    for (const Case& c : cases) {
        WorldRayHit hit;
        const bVector4 segment[2] = {c.from, c.to};
        ASSERT_EQ(ray.CastSegment(segment, &hit, 5), c.hits) << c.name;
        if (!c.hits)
            continue;
        EXPECT_EQ(hit.kind, WorldRayHit::kWorldFace) << c.name;
        const bVector4 expected = at(c.along, c.across, 0);
        EXPECT_NEAR(hit.point.x, expected.x, 0.02f) << c.name;
        EXPECT_NEAR(hit.point.z, expected.z, 0.02f) << c.name;
    }
}

// Every building the sections' meshes draw stands in the collision too: a ray at head height
// towards a building's middle from 4 m off (closer than any other building stands) stops at its
// facade, and one over its roof passes.
TEST_F(DemoCityCollisionTest, ARayTowardsABuildingStopsAtItsFacade)
{
    WWorldRay ray(0, 3);
    int buildings = 0;
    for (const nrtools::DemoCollisionSection& s : sections)
        for (const nrtools::DemoBuilding& b : nrtools::DemoSectionBuildings(s)) {
            ++buildings;
            // The box's middle in the simulation's frame: x is the world's -y, z the world's x.
            const float x = -0.5f * (b.y0 + b.y1), z = 0.5f * (b.x0 + b.x1);
            const float eastFace = -b.y0; // the simulation's largest x of the box
            const float y = b.ground + 1.5f;
            WorldRayHit hit;
            const bVector4 towards[2] = {{eastFace + 4.0f, y, z, 1}, {x, y, z, 1}};
            ASSERT_TRUE(ray.CastSegment(towards, &hit, 5)) << s.name << " building " << buildings;
            EXPECT_EQ(hit.kind, WorldRayHit::kWorldFace);
            EXPECT_NEAR(hit.point.x, eastFace, 0.02f) << s.name << " building " << buildings;
            WorldRayHit over;
            const bVector4 above[2] = {{eastFace + 4.0f, b.top + 1.0f, z, 1}, {x, b.top + 1.0f, z, 1}};
            EXPECT_FALSE(ray.CastSegment(above, &over, 5))
                << s.name << " building " << buildings;
        }
    EXPECT_GT(buildings, 20);
}

// No building stands on a road: every road's surface, whichever section holds it, lies outside
// every building's box (a road whose middle lay in the next section was once not seen by the
// section placing its buildings).
TEST_F(DemoCityCollisionTest, NoBuildingStandsOnARoad)
{
    const uint32_t asphalt = UCrc32::HashString("demo_asphalt");
    const uint32_t deck = UCrc32::HashString("demo_bridge_deck");
    int overlaps = 0;
    for (const nrtools::DemoCollisionSection& owner : sections)
        for (const nrtools::DemoBuilding& b : nrtools::DemoSectionBuildings(owner))
            for (const nrtools::DemoCollisionSection& s : sections)
                for (size_t t = 0; t < s.surface.triangles.size(); ++t) {
                    if (s.surface.surfaces[t] != asphalt && s.surface.surfaces[t] != deck)
                        continue;
                    // Points over the triangle, in the world's ground frame (x the simulation's z,
                    // y its -x).
                    const auto& tri = s.surface.triangles[t];
                    const auto& p0 = s.surface.vertices[size_t(tri[0])];
                    const auto& p1 = s.surface.vertices[size_t(tri[1])];
                    const auto& p2 = s.surface.vertices[size_t(tri[2])];
                    bool inside = false;
                    for (int i = 0; i <= 20 && !inside; ++i)
                        for (int j = 0; i + j <= 20 && !inside; ++j) {
                            const float u = float(i) / 20.0f, v = float(j) / 20.0f, w = 1.0f - u - v;
                            const float px = u * p0[2] + v * p1[2] + w * p2[2];
                            const float py = -(u * p0[0] + v * p1[0] + w * p2[0]);
                            inside = px > b.x0 && px < b.x1 && py > b.y0 && py < b.y1;
                        }
                    if (inside) {
                        ++overlaps;
                        ADD_FAILURE() << "a building of " << owner.name << " stands on a road of " << s.name << " near ("
                                      << p0[0] << ", " << p0[2] << ")";
                    }
                }
    EXPECT_EQ(overlaps, 0);
}

// A car-sized box dropped onto the streets, the bridge deck and the ground comes to rest on the
// surface under it: the narrow phase meets the MOPP meshes, and nothing falls through.
TEST_F(DemoCityCollisionTest, BoxesComeToRestOnTheStreetsAndTheDeck)
{
    const float street = nrtools::kDemoStreetLevel;
    const float deck = street + city.ids.bridgeHeight;
    struct Case {
        const char* name;
        float x, z, surface;
    } cases[] = {{"the loop, over a quad's inner edge", 0, 50, street},
                 {"the bridge deck", 150, 50, deck},
                 {"the highway", 400, -100, street},
                 {"the one-way street", 150, 150, street},
                 {"the dense junction's hub", -500, 500, street},
                 {"the ground inside the block, over a square's corner", 75, 125, street - nrtools::kDemoGroundDrop}};
    // The game gives its bodies their gravity itself; these fall under the world's.
    GetPhysicsWorld()->GetWorld()->setGravity(hkVector4(0.0f, -9.81f, 0.0f));
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(0.9f, 0.55f, 2.25f), 0.0f);
    std::vector<hkpRigidBody*> bodies;
    for (const Case& c : cases) {
        hkpRigidBodyCinfo info;
        info.m_shape = box;
        info.m_position = hkVector4(c.x, c.surface + 1.5f, c.z);
        info.m_mass = 1.0f; // with the unit inertia the body takes by default
        info.m_motionType = hkpMotion::MOTION_DYNAMIC;
        hkpRigidBody* body = hkCreateObject<hkpRigidBody>(info);
        ASSERT_TRUE(GetPhysicsWorld()->AddEntity(body)) << c.name;
        bodies.push_back(body);
    }
    for (int step = 0; step < 180; ++step)
        GetPhysicsWorld()->Step();
    for (size_t i = 0; i < bodies.size(); ++i) {
        const hkVector4& p = bodies[i]->getPosition();
        EXPECT_NEAR(p.v[1], cases[i].surface + 0.55f, 0.1f) << cases[i].name;
        EXPECT_NEAR(p.v[0], cases[i].x, 0.5f) << cases[i].name;
        EXPECT_NEAR(p.v[2], cases[i].z, 0.5f) << cases[i].name;
        GetPhysicsWorld()->RemoveEntity(bodies[i]);
        bodies[i]->removeReference();
    }
    box->removeReference();
}

