#pragma once
// The demo's player car on a long flat ground, built through the vehicle object from the demo
// content's attribute vault with the real behaviours, and driven by pedals the test sets between
// ticks. A ride's parts and tuning sliders reach the car through the upgrades `types` hands out
// for the ride given to MakeCar.
#include "demo/DemoAttributes.h"
#include "game/audio/public/IAudio.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/PVehicle.h"
#include "game/physics/UpgradeChain.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/VehicleBudget.h"
#include "game/physics/VehicleParams.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/render/public/ICarRender.h"
#include "game/vehicle/DrivetrainTables.h"
#include "game/vehicle/RBVehicle.h"
#include "game/vehicle/RigidBodySystem.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/public/IWorld.h"
#include "game/world/WorldSimulation.h"
#include "tests/game/world/WorldCollisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace demo_flat {

struct Requester final : IVehicleCache {
    explicit Requester(UCOM::Object* owner) : IVehicleCache(owner) {}
};

struct NoSound final : IAudio {};

struct FlatWorld final : WorldSimulation {
    const VehicleTypeRecord* FindVehicleTypeRecord(uint32_t) override { return &record; }
    VehicleTypeRecord record{true, bVector3{0.9f, 0.6f, 2.2f}};
};

struct OneCarType final : ICarRender {
    uint32_t GetCarTypeFromHash(uint32_t) override { return 7; }
    bool FindCarTypeInfo(uint32_t, CarTypeInfo* out) override
    {
        *out = CarTypeInfo{-1, 20, false};
        return true;
    }
    RideInfo* CreateRideInfo(uint32_t, const CarCustomisation*) override { return nullptr; }
    const Physics::Upgrades::IUpgradeRideInfo* GetRideUpgrades(const RideInfo*) override { return upgrades; }
    // What a given ride's parts and sliders are (none: nothing is applied).
    const Physics::Upgrades::IUpgradeRideInfo* upgrades = nullptr;
};

// The pedals every driver of the test holds, set by the test between ticks; the steering stays
// straight.
struct Pedals {
    float gas = 0.0f, brake = 0.0f, handbrake = 0.0f;
};
inline Pedals gPedals;

struct PedalDriver final : Behavior, IVehicleInput {
    explicit PedalDriver(const BehaviorParams& p)
        : Behavior(p, 1), IVehicleInput(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(p.owner)))
    {
    }
    void Reset() override {}
    void SetControlSteering(float) override {}
    void SetControlGas(float) override {}
    void SetControlBrake(float) override {}
    void SetControlHandBrake(float) override {}
    void SetControlNOS(bool) override {}
    float GetControlGas() const override { return gPedals.gas; }
    float GetControlBrake() const override { return gPedals.brake; }
    float GetControlHandBrake() const override { return gPedals.handbrake; }
    static Behavior* Create(const BehaviorParams& p) { return new PedalDriver(p); }
};

// A strip of 100 m cells at height 0, 2 km across (x from -1 km) and 8 km long (z from -1 km).
inline world_test::MeshDescription LongFlatGround()
{
    world_test::MeshDescription m;
    constexpr int kCells = 20, kRows = 80;
    constexpr float kCell = 100.0f, kFrom = -1000.0f;
    for (int z = 0; z <= kRows; ++z)
        for (int x = 0; x <= kCells; ++x)
            m.vertices.push_back({kFrom + kCell * float(x), 0.0f, kFrom + kCell * float(z)});
    for (int z = 0; z < kRows; ++z) {
        for (int x = 0; x < kCells; ++x) {
            const int a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
            m.triangles.push_back({a, c, b});
            m.triangles.push_back({b, c, d});
        }
    }
    m.surfaces = {0x1111};
    return m;
}

inline constexpr float kDt = 1.0f / 60.0f;

class DemoCarOnFlatGround : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPedals = Pedals{};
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
        ASSERT_NE(GetPhysicsWorld(), nullptr);
        ground = std::make_unique<world_test::AlignedBytes>(world_test::CollisionPack(
            1, {world_test::At(0, 0, 0, 0)}, {{0, world_test::MeshPackfile(LongFlatGround())}}));
        ASSERT_TRUE(WCollisionAssets::LoadPack(ground->Chunk()));
        pack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
    }
    void TearDown() override
    {
        delete car;
        car = nullptr;
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        VehicleList::Clear();
        if (Attrib::Vault* v = Attrib::FindVault("db.vlt")) {
            v->Clean();
            v->Unbind(0);
            Attrib::CollectGarbage();
            v->Release();
            EXPECT_TRUE(Attrib::UnregisterMemoryFile("db.bin"));
            Attrib::UnregisterVault("db.vlt");
            Attrib::CollectGarbage();
        }
        Seam<IAudio>::Install(nullptr);
        Seam<IWorld>::Install(nullptr);
        Seam<ICarRender>::Install(nullptr);
        VehicleBudget::ResetHeldUnits();
        WorldCollision::Shutdown();
        ResetWorldFixedBodiesForTest();
        WWorld::ResetForTest();
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
    }

    // The demo player's car, of the given driver class, standing 1 m above the ground heading +z;
    // made from `ride` when one is given (its parts and sliders are types.upgrades).
    void MakeCar(uint32_t driverClass, const RideInfo* ride = nullptr)
    {
        VehicleParams params(&requester, driverClass, 0u, Attrib::StringToKey(nrtools::kDemoPlayerCar),
                             bVector3{0.0f, 1.0f, -900.0f}, bVector3{0.0f, 0.0f, 1.0f}, ride, 0);
        car = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
        ASSERT_NE(car, nullptr) << params.resultFlags;
        car->Activate();
        ASSERT_TRUE(UCOM::QueryInterface(Object(), &transmission));
    }
    const UCOM::Object* Object() const { return static_cast<const Sim::Object*>(car); }
    void Tick()
    {
        for (int32_t phase = 0; phase < Sim::kTaskPhaseCount; ++phase) {
            if (phase == 4)
                RunPhysicsTask(kDt);
            Sim::RunTaskList(phase, kDt, kDt);
        }
    }
    // The velocity along the heading (+z).
    float ForwardSpeed() const
    {
        bVector3 v{0, 0, 0};
        car->GetLinearVelocity(&v);
        return v.z;
    }
    // Lets the car land and settle with the pedals released for a second.
    void Settle()
    {
        gPedals = Pedals{};
        for (int i = 0; i < 60; ++i)
            Tick();
    }
    // Full throttle until the car runs at `speed` (false when it never gets there in 40 s).
    bool RunUpTo(float speed)
    {
        gPedals = Pedals{1.0f, 0.0f, 0.0f};
        for (int i = 0; i < 2400; ++i) {
            Tick();
            if (ForwardSpeed() >= speed)
                return true;
        }
        return false;
    }
    // Full brake, gas released, for `seconds`: the mean deceleration over that time (m/s²).
    float BrakeFor(float seconds)
    {
        gPedals = Pedals{0.0f, 1.0f, 0.0f};
        const float from = ForwardSpeed();
        const int ticks = int(std::lround(seconds / kDt));
        for (int i = 0; i < ticks; ++i)
            Tick();
        return (from - ForwardSpeed()) / seconds;
    }

    Behavior::Factory::Prototype drivers[5] = {{"AIVehicleRacecar", &PedalDriver::Create},
                                               {"AIVehicleCopCar", &PedalDriver::Create},
                                               {"AIVehicleTraffic", &PedalDriver::Create},
                                               {"AIVehicleHelicopter", &PedalDriver::Create},
                                               {"AIVehicleHuman", &PedalDriver::Create}};
    std::unique_ptr<world_test::AlignedBytes> ground;
    std::vector<uint8_t> pack;
    NoSound audio;
    FlatWorld world;
    OneCarType types;
    UCOM::Object requesterObject;
    Requester requester{&requesterObject};
    PVehicle* car = nullptr;
    ITransmission* transmission = nullptr;
};

} // namespace demo_flat
