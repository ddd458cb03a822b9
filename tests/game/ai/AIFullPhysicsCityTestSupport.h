#pragma once
// What a full-physics car needs under the AI tests: the audio, world, car render and vehicle
// cache stand-ins, the physics system and the world started with the demo attributes loaded, a
// flat collision ground under the generated city (with walls a test adds), and the simulation
// tick with the physics step in its place. A fixture owns one FullPhysicsWorld: SetUp at its
// start; at its end it destroys its vehicles and the road network, then calls TearDown.
#include "demo/DemoAttributes.h"
#include "game/ai/AIVehicle.h"
#include "game/audio/public/IAudio.h"
#include "game/core/attrib/Vault.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/VehicleBudget.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/render/public/ICarRender.h"
#include "game/world/public/IWorld.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "game/world/WorldSimulation.h"
#include "tests/game/ai/AITestParts.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/world/WorldCollisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace aitest {

// The half width of a segment's road: the farthest lane edge from its middle.
inline float RoadHalfWidth(const RoadSegment& segment)
{
    float half = 0.0f;
    for (int end = 0; end < 2; ++end) {
        const RoadLaneProfile& p = WRoadNetwork::GetEndProfile(segment, end);
        for (int l = 0; l < p.Count(); ++l)
            half = std::fmax(half, std::fabs(RoadLaneProfile::LaneOffset(p.lanes[l])) +
                                       0.5f * RoadLaneProfile::LaneWidth(p.lanes[l]));
    }
    return half;
}

// Flat ground at height 0 under the city (50 m cells).
inline world_test::MeshDescription FlatCityGround()
{
    world_test::MeshDescription m;
    constexpr int kCellsX = 10, kCellsZ = 9;
    constexpr float kCell = 50.0f, kFromX = -100.0f, kFromZ = -150.0f;
    for (int z = 0; z <= kCellsZ; ++z)
        for (int x = 0; x <= kCellsX; ++x)
            m.vertices.push_back({kFromX + kCell * float(x), 0.0f, kFromZ + kCell * float(z)});
    for (int z = 0; z < kCellsZ; ++z) {
        for (int x = 0; x < kCellsX; ++x) {
            const int a = z * (kCellsX + 1) + x, b = a + 1, c = a + kCellsX + 1, d = c + 1;
            m.triangles.push_back({a, c, b});
            m.triangles.push_back({b, c, d});
        }
    }
    m.surfaces = {0x1111};
    return m;
}

class FullPhysicsWorld {
public:
    struct Requester final : IVehicleCache {
        explicit Requester(UCOM::Object* owner) : IVehicleCache(owner) {}
    };
    struct Sound final : IAudio {
        bool IsSoundSwitchOn() override { return true; }
    };
    // Every car type has the record of a car of the demo's size.
    struct World final : WorldSimulation {
        const VehicleTypeRecord* FindVehicleTypeRecord(uint32_t) override { return &record; }
        VehicleTypeRecord record{true, bVector3{0.9f, 0.6f, 2.2f}};
    };
    struct CarTypes final : ICarRender {
        uint32_t GetCarTypeFromHash(uint32_t) override { return 7; }
        bool FindCarTypeInfo(uint32_t, CarTypeInfo* out) override
        {
            *out = CarTypeInfo{-1, 20, false};
            return true;
        }
        RideInfo* CreateRideInfo(uint32_t, const CarCustomisation*) override { return nullptr; }
        const Physics::Upgrades::IUpgradeRideInfo* GetRideUpgrades(const RideInfo*) override { return nullptr; }
    };

    // The stand-ins installed, physics and the world started, the demo attributes loaded. Each
    // family of AI vehicles staggers its think ticks from the first car of the run, so the cars of
    // one test think on the same ticks whatever ran before it.
    void SetUp()
    {
        ASSERT_TRUE(events.ok);
        AIVehicle::ResetThinkOffsets();
        VehicleList::Clear();
        VehicleBudget::ResetHeldUnits();
        Seam<IAudio>::Install(&audio);
        Seam<IWorld>::Install(&world);
        Seam<ICarRender>::Install(&types);
        ASSERT_TRUE(InitPhysicsSystem());
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        WWorld::ResetForTest();
        WWorld::Create();
        fPack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(fPack.data(), fPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
        gFrameCounter.worldTimeTicks = 0;
    }
    // After the fixture destroyed its vehicles (and collected the garbage) and its road network.
    void TearDown()
    {
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        VehicleList::Clear();
        EXPECT_TRUE(attribtest::UnloadDbVault());
        Seam<IAudio>::Install(nullptr);
        Seam<IWorld>::Install(nullptr);
        Seam<ICarRender>::Install(nullptr);
        VehicleBudget::ResetHeldUnits();
        WorldCollision::Shutdown();
        ResetWorldFixedBodiesForTest();
        WWorld::ResetForTest();
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        gFrameCounter.worldTimeTicks = 0;
    }
    // The flat ground, and the walls given, as the world's static collision.
    void LoadGround(const std::vector<world_test::MeshDescription>& walls = {})
    {
        std::vector<nrtools::CollisionInstanceSpec> instances{world_test::At(0, 0, 0, 0)};
        std::vector<nrtools::CollisionPackfileSpec> packfiles{{0, world_test::MeshPackfile(FlatCityGround())}};
        for (size_t i = 0; i < walls.size(); ++i) {
            instances.push_back(world_test::At(0, 0, 0, uint16_t(i + 1)));
            packfiles.push_back({uint16_t(i + 1), world_test::MeshPackfile(walls[i])});
        }
        ground = std::make_unique<world_test::AlignedBytes>(world_test::CollisionPack(1, instances, packfiles));
        ASSERT_TRUE(WCollisionAssets::LoadPack(ground->Chunk()));
    }
    // One simulation tick of `dt`: the task phases with the physics step in its place, the events
    // pumped, the game clock moved on.
    void Tick(float dt)
    {
        for (int32_t phase = 0; phase < Sim::kTaskPhaseCount; ++phase) {
            if (phase == 4)
                RunPhysicsTask(dt);
            Sim::RunTaskList(phase, dt, dt);
        }
        Events::Drain();
        ++ticks;
        gFrameCounter.worldTimeTicks = int64_t(std::llround(double(ticks) * double(dt) * 4000.0));
    }

    Events events;
    UCOM::Object requesterObject;
    Requester requester{&requesterObject};
    Sound audio;
    World world;
    CarTypes types;
    std::unique_ptr<world_test::AlignedBytes> ground;
    std::vector<uint8_t> fPack;
    int ticks = 0;
};

} // namespace aitest
