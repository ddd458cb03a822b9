// Building and tearing down 30 vehicles of mixed driver classes through the vehicle object
// ("PVehicle", by the physics-object factory) from the demo content's vehicle records, with the
// behaviours those records name and the physics world they join: microseconds and heap
// allocations per vehicle (build and teardown together). No peer exists for this work.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "demo/DemoAttributes.h"
#include "game/audio/public/IAudio.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/Seam.h"
#include "game/engine/sim/SimTask.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/physics/PVehicle.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/VehicleParams.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/render/public/ICarRender.h"
#include "game/vehicle/ChassisHuman.h"
#include "game/vehicle/ChassisSimple.h"
#include "game/vehicle/DamageVehicle.h"
#include "game/vehicle/DrawVehicle.h"
#include "game/vehicle/EffectsCar.h"
#include "game/vehicle/Engine.h"
#include "game/vehicle/EngineVariants.h"
#include "game/vehicle/public/PhysicsBlending.h"
#include "game/vehicle/RBVehicle.h"
#include "game/vehicle/RBVehicleKinds.h"
#include "game/vehicle/ResetCar.h"
#include "game/vehicle/SoundCar.h"
#include "game/vehicle/StyleMan.h"
#include "game/world/public/IWorld.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <typeinfo>

namespace {

std::atomic<uint64_t> gAllocations{0};

} // namespace

// Every allocation through the global operator new is counted (the figure reads the difference);
// the game's own pools take their memory up front and count only when they grow.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kVehicles = 30;
// The driver classes cycled through: human, traffic, cop, racer, traffic AI, online, ghost.
constexpr uint32_t kDriverClasses[] = {0, 1, 2, 3, 5, 6, 8};

// Naming the behaviour classes links in the units that register them, as the game program has them.
[[gnu::used]] const std::type_info* const kLinked[] = {
    &typeid(RBVehicle),     &typeid(RBCop),         &typeid(RBGhost),      &typeid(RBRemote),
    &typeid(ChassisHuman),  &typeid(ChassisSimple), &typeid(Engine),       &typeid(EngineRacer),
    &typeid(DamageVehicle), &typeid(DamageRacer),   &typeid(DrawRaceCar),  &typeid(DrawTraffic),
    &typeid(DrawCopCar),    &typeid(SoundRacer),    &typeid(SoundTraffic), &typeid(SoundCop),
    &typeid(EffectsCar),    &typeid(EffectsPlayer), &typeid(ResetCar),     &typeid(StyleMan),
    &typeid(PhysicsBlending),
};

struct Requester final : IVehicleCache {
    explicit Requester(UCOM::Object* owner) : IVehicleCache(owner) {}
};

struct SoundOn final : IAudio {
    bool IsSoundSwitchOn() override { return true; }
};

// A world that knows every vehicle's car type and has flat ground.
struct FlatWorld final : IWorld {
    const VehicleTypeRecord* FindVehicleTypeRecord(uint32_t) override { return &record; }
    bool FindGround(const bVector3&, float* height, bVector3* normal) override
    {
        *height = 0.0f;
        *normal = bVector3{0.0f, 1.0f, 0.0f};
        return true;
    }
    VehicleTypeRecord record{true, bVector3{0.9f, 0.6f, 2.2f}};
};

struct CarTypes final : ICarRender {
    uint32_t GetCarTypeFromHash(uint32_t) override { return 7; }
    bool FindCarTypeInfo(uint32_t, CarTypeInfo* out) override
    {
        *out = CarTypeInfo{-1, 20, false};
        return true;
    }
    // The cars are made as their records stand: no ride, so no parts to apply.
    RideInfo* CreateRideInfo(uint32_t, const CarCustomisation*) override { return nullptr; }
    const Physics::Upgrades::IUpgradeRideInfo* GetRideUpgrades(const RideInfo*) override { return nullptr; }
};

void BM_VehicleBuildAndTeardown(benchmark::State& state)
{
    (void)kLinked;
    SoundOn audio;
    FlatWorld world;
    CarTypes types;
    Seam<IAudio>::Install(&audio);
    Seam<IWorld>::Install(&world);
    Seam<ICarRender>::Install(&types);
    InitPhysicsSystem();
    CreatePhysicsWorld();
    std::vector<uint8_t> pack = nrtools::WriteDemoAttributesPack();
    if (Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) == nullptr) {
        state.SkipWithError("the demo content did not load");
        return;
    }
    const uint32_t car = Attrib::StringToKey(nrtools::kDemoPlayerCar);
    UCOM::Object requesterObject;
    Requester requester(&requesterObject);
    std::vector<ISimable*> made(kVehicles, nullptr);
    uint64_t allocations = 0;
    int64_t built = 0;
    for (auto _ : state) {
        const uint64_t before = gAllocations.load(std::memory_order_relaxed);
        for (int i = 0; i < kVehicles; ++i) {
            const bVector3 at{float(i % 6) * 8.0f, 1.0f, float(i / 6) * 12.0f};
            VehicleParams params(&requester, kDriverClasses[size_t(i) % std::size(kDriverClasses)], 0, car, at,
                                 bVector3{0.0f, 0.0f, 1.0f}, static_cast<const RideInfo*>(nullptr), 0);
            made[size_t(i)] = CreatePhysicsObject(VehicleParams::kVehicleClass, &params);
            built += made[size_t(i)] != nullptr ? 1 : 0;
        }
        for (ISimable*& s : made) {
            delete dynamic_cast<PVehicle*>(s);
            s = nullptr;
        }
        PhysicsObject::Garbage().DestroyAll();
        Attrib::CollectGarbage(); // the vehicles' private attribute copies go with them
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
    const double vehicles = double(state.iterations()) * kVehicles;
    state.counters["us_per_vehicle"] =
        benchmark::Counter(vehicles * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_vehicle"] = double(allocations) / vehicles;
    state.counters["built_share"] = double(built) / vehicles;
    Sim::FreeAllTasks();
    UCOM::ResetHandleTables();
    attribtest::UnloadDbVault();
    Seam<IAudio>::Install(nullptr);
    Seam<IWorld>::Install(nullptr);
    Seam<ICarRender>::Install(nullptr);
}
BENCHMARK(BM_VehicleBuildAndTeardown)->Unit(benchmark::kMicrosecond);

} // namespace
