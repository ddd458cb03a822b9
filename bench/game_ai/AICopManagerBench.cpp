// The cop manager's update with a full force: twelve police cars borrowed from the vehicle factory
// and placed on the small generated city, two pursuits (the player's car and a second suspect), six
// cars in each. One update is the manager's task run (every 4th simulation tick): the cooldowns,
// the upkeep of every cop (out-of-view and stuck tests, joiners), the upkeep of both pursuits
// (support requests, road-block and spawn choices with the force full), the hit-and-run record,
// the road-block check, the breaker zones and the spawn requests. The pursuits' own updates and
// the cars' AIs are not part of it (the stand-in cars answer what the manager asks).
//
// One iteration runs 1,000 updates; the counter update_us is the time per update, and cops,
// pursuits and cops_in_use tell that the force stayed as built.
//
// No peer exists: the table lists the program's figures alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "game/ai/AICopManager.h"
#include "game/ai/AIPursuit.h"
#include "game/camera/ITrafficCenter.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AICopManagerTestSupport.h"

namespace {

constexpr int kCopBenchCops = 12;
constexpr int kCopBenchUpdates = 1000;
constexpr float kCopBenchDt = 4.0f / 60.0f;

// A suspect car with a vehicle AI that keeps its pursuit.
struct CopBenchSuspect {
    CopBenchSuspect(const bVector3& at, const bVector3& forward) : ai(car.Table())
    {
        car.vehicle.ai = &ai;
        car.vehicle.active = true;
        car.vehicle.driverClass = 0;
        car.body.position = at;
        car.body.forward = forward;
    }
    putest::Suspect car;
    putest::PursuitVehicleAI ai;
};

// The world of the benchmark: the city, the records, gameplay, the camera, the factory and the
// manager (the same stand-ins as the manager's tests, without the test framework's checks).
class CopBenchWorld {
public:
    CopBenchWorld()
        : city(nrtools::DemoSmallCity{nrtools::MakeDemoGridCity(20, 60.0f, 7), {}}), gameplaySeam(&gameplay),
          onlineSeam(&online), cameraSeam(&camera), player(bVector3{560.0f, 0.0f, 540.0f}, bVector3{1.0f, 0.0f, 0.0f}),
          other(bVector3{540.0f, 0.0f, 620.0f}, bVector3{0.0f, 0.0f, 1.0f}), local(&player.car)
    {
        pack = cmtest::CopManagerPack(nrtools::DemoPursuit(), nrtools::DemoHeat().investigator, nrtools::DemoHitAndRun());
        loaded = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) != nullptr;
        Sim::GetRandom().seed = 4321;
        camera.at = player.car.body.position;
        camera.ahead = bVector3{1.0f, 0.0f, 0.0f};
        manager = loaded && events.ok ? AICopManager::Create() : nullptr;
    }
    ~CopBenchWorld()
    {
        if (manager != nullptr) {
            manager->Flush(0x1);
            delete manager;
        }
        Sim::Activity::Garbage().Flush();
        Sim::PurgeAllRemovedTasks();
        if (loaded)
            attribtest::UnloadDbVault();
    }
    CopBenchWorld(const CopBenchWorld&) = delete;
    CopBenchWorld& operator=(const CopBenchWorld&) = delete;

    // Twelve cars ordered by script at crossings near the player, delivered, placed and put into
    // two pursuits of six; false when the force does not come out so.
    bool Build()
    {
        if (manager == nullptr)
            return false;
        manager->StartCooldown(false);
        manager->ForcePursuit(1, true);
        for (int i = 0; i < kCopBenchCops; ++i) {
            const bVector3 at{480.0f + 20.0f * float(i % 6), 0.0f, 540.0f + 80.0f * float(i / 6)};
            manager->SpawnCop(cmtest::Key("cop_car_med"), CopSpawnRequest::kPatrol, at, bVector3{1.0f, 0.0f, 0.0f},
                              bVector3{0.0f, 0.0f, 0.0f}, 0, false, -1.0f);
        }
        for (int i = 0; i < 4 && !manager->Data().requests.empty(); ++i) {
            factory.Update();
            manager->Update(kCopBenchDt);
        }
        const auto& cops = manager->Data().cops;
        if (cops.size() != size_t(kCopBenchCops) || manager->Data().pursuits.size() != 1)
            return false;
        // The first patrol car investigates the second suspect: it starts that car's pursuit.
        cmtest::ManagedCop* first = factory.CopOf(cops.front());
        first->vehicleAI.goal = cmtest::Goal("AIGoalPatrol");
        first->duties.investigateTarget = other.car.vehicle.GetSimable();
        manager->Update(kCopBenchDt);
        first->duties.investigateTarget = nullptr;
        const auto& pursuits = manager->Data().pursuits;
        if (pursuits.size() != 2)
            return false;
        AIPursuit* mine = pursuits[0];
        AIPursuit* theirs = pursuits[1];
        if (mine->GetTarget() == nullptr || theirs->GetTarget() == nullptr)
            return false;
        // The joiner is in the second pursuit; five more join it, the other six the player's.
        for (IVehicle* cop : std::vector<IVehicle*>(cops)) {
            IVehicleAI* ai = cop->GetVehicleAI();
            if (ai == nullptr || ai->GetPursuit() != nullptr)
                continue;
            AIPursuit* to = theirs->Data().pursuers.size() < 6 ? theirs : mine;
            if (!to->AddCop(cop))
                return false;
        }
        return mine->Data().pursuers.size() == 6 && theirs->Data().pursuers.size() == 6 && manager->CopsInUse() == 12;
    }

    aitest::SmallCityScope city;
    aitest::Events events;
    cmtest::CopGameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam;
    putest::Online online;
    ScopedSeam<IOnline> onlineSeam;
    cmtest::CopCamera camera;
    ScopedSeam<ICameras> cameraSeam;
    cmtest::CopFactory factory;
    CopBenchSuspect player, other;
    coptest::LocalPlayer local;
    std::vector<uint8_t> pack;
    bool loaded = false;
    AICopManager* manager = nullptr;
};

void BM_CopManagerUpdateTwelveCopsTwoPursuits(benchmark::State& state)
{
    CopBenchWorld world;
    if (!world.Build()) {
        state.SkipWithError("the force of twelve cars in two pursuits was not built");
        return;
    }
    AICopManager* manager = world.manager;
    double seconds = 0.0;
    int64_t updates = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCopBenchUpdates; ++i)
            manager->Update(kCopBenchDt);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        updates += kCopBenchUpdates;
    }
    if (updates > 0) {
        state.counters["update_us"] = seconds * 1e6 / double(updates);
        state.counters["cops"] = double(manager->Data().cops.size());
        state.counters["pursuits"] = double(manager->Data().pursuits.size());
        state.counters["cops_in_use"] = double(manager->CopsInUse());
    }
}
BENCHMARK(BM_CopManagerUpdateTwelveCopsTwoPursuits)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
