// Eight racers' think and drive on the small generated city. The city's loop (A-B-C-D-E-F-G-H-A,
// eight streets round the block 0..300 x 0..200) is marked as a closed race route; eight racers
// whose AI the behaviour factory makes under "AIVehicleRacecar" are spread round it, one on each
// street, entered in a recording race status (a P2P race of an event that runs), placed through
// IRacer::PlaceRacer, started through IRacer::StartRace(0) and aimed at a point ahead. Their cars
// are off the loaded world (no ground under the roads), so the racers move them in simple physics (the AI's own motion, no
// physics engine): a tick is the simulation's tick (the think tasks, every second tick for racers,
// and the race actions' road tasks) and every car's drive step (the mover and the simple motion).
//
// One iteration runs 10,000 ticks. The figure is the real time per iteration; the counter
// racer_tick_us is the time per racer per tick (the ticks' time / (8 x 10,000); it includes adding
// up each car's step, a few nanoseconds). Counters also give the distance a racer covered per tick
// (m) and the share of racers on a loop street at the end (the small city's square corners are cut
// across the inside in simple physics: near a corner a racer counts within 3 m more).
//
// No peer exists: the table lists the program's figures alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "demo/DemoAttributes.h"
#include "demo/DemoCity.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AIVehicle.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Vault.h"
#include "game/core/chunk/bChunk.h"
#include "game/engine/Seam.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/ai/AIRaceCityTestSupport.h"
#include "tests/game/ai/AITestParts.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

namespace {

constexpr int kRacerBenchCars = 8;
constexpr int kRacerBenchTicks = 10000;
constexpr float kRacerBenchDt = 1.0f / 60.0f;

// The simulation's game state: always running at scale 1, so the clock advances every tick.
class RacerBenchClock final : public Sim::Activity, public Sim::ITimeManager, public Sim::IStateManager {
public:
    RacerBenchClock() : Sim::Activity(2), Sim::ITimeManager(AsObject()), Sim::IStateManager(AsObject()) {}
    float UpdateTimeScale(float, float) override { return 1.0f; }
    int32_t UpdateState(int32_t) override { return Sim::kStateRunning; }
    bool IsInputBlocked() override { return false; }
};
Sim::IActivity* MakeRacerBenchClock(Sim::Param) { return Sim::Activity::CanCreate() ? new RacerBenchClock : nullptr; }
const Sim::ActivityFactory::Prototype gRacerBenchClockPrototype("BenchRacerClock", &MakeRacerBenchClock);

// A racer's record: full skill.
class RacerBenchInfo final : public IRacerInfo {
public:
    void NotifyDestroyed() override {}
    void NotifyEngineBlown() override {}
    bool HasFlags(uint32_t) const override { return false; }
    float GetSkill() override { return 1.0f; }
};

// The small city loaded as the road network, its loop marked as a closed race route.
class RacerBenchCity {
public:
    RacerBenchCity() : city(nrtools::MakeDemoSmallCity())
    {
        const std::vector<uint8_t> bytes = nrtools::WriteRoadPackChunk(city.pack);
        storage.reset(new uint8_t[bytes.size() + 16]);
        at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.get()) + 15) & ~uintptr_t(15));
        std::memcpy(at, bytes.data(), bytes.size());
        WRoadNetwork::LoadChunk(bChunk::At(at));
        WRoadNetwork::Init(0);
        const nrtools::DemoSmallCityIds& ids = city.ids;
        loop = {ids.ab, ids.bc, ids.cd, ids.de, ids.ef, ids.fg, ids.gh, ids.ha};
        const uint16_t nodes[] = {ids.nodeA, ids.nodeB, ids.nodeC, ids.nodeD, ids.nodeE,
                                  ids.nodeF, ids.nodeG, ids.nodeH, ids.nodeA};
        for (size_t k = 0; k < loop.size(); ++k) {
            from.push_back(WRoadNetwork::GetNode(nodes[k])->Position());
            to.push_back(WRoadNetwork::GetNode(nodes[k + 1])->Position());
        }
        WRoadNetwork::ResetRaceRoute();
        WRoadNetwork::MarkRouteFromPath(loop);
        WRoadNetwork::MarkRouteJunctionLinks();
        WRoadNetwork::SetRaceRouteFlag(true);
    }
    ~RacerBenchCity()
    {
        WRoadNetwork::ResetRaceRoute();
        WRoadNetwork::UnloadChunk(bChunk::At(at));
        WRoadNetwork::Shutdown();
    }
    RacerBenchCity(const RacerBenchCity&) = delete;
    RacerBenchCity& operator=(const RacerBenchCity&) = delete;
    bool Valid() const { return WRoadNetwork::IsValid(); }
    // Whether the point lies on a loop street's road (its half width and a metre; within 25 m of a
    // corner, where simple physics cuts across the inside, 3 m more).
    bool OnLoop(const bVector3& p) const
    {
        float reach = 4.5f;
        for (size_t k = 0; k < loop.size(); ++k) {
            const bVector3 a = to[k] - from[k], b = to[(k + 1) % loop.size()] - from[(k + 1) % loop.size()];
            const float dx = p.x - to[k].x, dz = p.z - to[k].z;
            if (std::fabs(a.x * b.z - a.z * b.x) > 0.0f && dx * dx + dz * dz < 25.0f * 25.0f)
                reach = 7.5f;
        }
        for (size_t k = 0; k < loop.size(); ++k) {
            const bVector3 a = from[k], b = to[k];
            const float ex = b.x - a.x, ez = b.z - a.z, l2 = ex * ex + ez * ez;
            const float t = std::fmin(1.0f, std::fmax(0.0f, ((p.x - a.x) * ex + (p.z - a.z) * ez) / l2));
            const float dx = p.x - (a.x + ex * t), dz = p.z - (a.z + ez * t);
            if (dx * dx + dz * dz <= reach * reach)
                return true;
        }
        return false;
    }

    nrtools::DemoSmallCity city;
    std::vector<int> loop;
    std::vector<bVector3> from, to;

private:
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* at = nullptr;
};

void BM_EightRacersThinkAndDrive(benchmark::State& state)
{
    aitest::Events events;
    Sim::Stop();
    if (!events.ok || !Sim::Start(UCrc32::HashString("BenchRacerClock"), 0)) {
        state.SkipWithError("no simulation");
        return;
    }
    std::vector<uint8_t> pack = nrtools::WriteDemoAttributesPack();
    if (Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) == nullptr ||
        airacecity_support::DemoPlayerCarRecord() == nullptr) {
        Sim::Stop();
        state.SkipWithError("the demo attributes did not load");
        return;
    }
    {
        RacerBenchCity city;
        ai_standins::RecordingRaceStatus raceStatus;
        ai_standins::RecordingGameStatus gameStatus;
        ai_standins::RecordingGameplay gameplay;
        raceStatus.raceType = 0;
        gameStatus.eventMode = 1;
        gameplay.raceStatus = &raceStatus;
        gameplay.gameStatus = &gameStatus;
        IGameplay* previous = Seam<IGameplay>::Install(&gameplay);
        airacecity_support::NoGroundWorld noGround;
        IWorld* previousWorld = Seam<IWorld>::Install(&noGround);

        struct Racer {
            airacecity_support::OffWorldRacerCar* car;
            std::unique_ptr<AIVehicle> ai;
            IRacer* racer;
            RacerBenchInfo info;
        };
        std::vector<std::unique_ptr<Racer>> racers;
        bool made = city.Valid();
        const float lane = city.city.ids.streetLane;
        for (int i = 0; i < kRacerBenchCars && made; ++i) {
            // On street i, 20 m from its start, in the lane on its right.
            const bVector3 a = city.from[size_t(i)], b = city.to[size_t(i)];
            const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z));
            const bVector3 along{(b.x - a.x) / length, 0.0f, (b.z - a.z) / length};
            const bVector3 right{along.z, 0.0f, -along.x};
            auto r = std::make_unique<Racer>();
            r->car = new airacecity_support::OffWorldRacerCar(kRacerBenchDt);
            r->car->body.position = a + along * 20.0f + right * lane + bVector3{0.0f, 0.7f, 0.0f};
            r->car->body.forward = along;
            r->ai.reset(airacecity_support::MakeRacerAI("AIVehicleRacecar", r->car));
            r->racer = r->ai != nullptr ? FindOn<IRacer>(r->car->Table()) : nullptr;
            made = r->racer != nullptr;
            if (!made) {
                racers.push_back(std::move(r));
                break;
            }
            raceStatus.racers.push_back({r->car, &r->info});
            if (IPerpetrator* perp = FindOn<IPerpetrator>(r->car->Table()))
                perp->SetRacerInfo(&r->info);
            racers.push_back(std::move(r));
        }
        if (made) {
            for (auto& r : racers) {
                RacerResetRecord record;
                record.position = r->car->body.position;
                record.direction = r->car->body.forward;
                record.flags = RacerResetRecord::kRepair;
                r->racer->PlaceRacer(record);
            }
            for (auto& r : racers) {
                r->racer->StartRace(0);
                // The next goal: a point across the block (no heading, no waypoint).
                r->ai->GetTarget()->SetTargetPosition(bVector3{150.0f, 0.0f, 100.0f});
            }
        }
        double racerTickSeconds = 0.0, covered = 0.0;
        int64_t iterations = 0;
        for (auto _ : state) {
            if (!made) {
                state.SkipWithError("no racer AI under \"AIVehicleRacecar\"");
                break;
            }
            const auto start = std::chrono::steady_clock::now();
            for (int tick = 0; tick < kRacerBenchTicks; ++tick) {
                Sim::Tick(SimFrameRecord{});
                aitest::Events::Drain();
                for (auto& r : racers) {
                    const bVector3 before = r->car->body.position;
                    r->ai->OnTaskSimulate(kRacerBenchDt);
                    const bVector3 d = r->car->body.position - before;
                    covered += std::sqrt(d.x * d.x + d.z * d.z);
                }
            }
            racerTickSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++iterations;
        }
        if (iterations > 0) {
            const double racerTicks = double(iterations) * kRacerBenchCars * kRacerBenchTicks;
            state.counters["racer_tick_us"] = racerTickSeconds * 1e6 / racerTicks;
            state.counters["metres_per_racer_tick"] = covered / racerTicks;
            int onLoop = 0;
            for (auto& r : racers)
                onLoop += city.OnLoop(r->car->body.position) ? 1 : 0;
            state.counters["on_route_share"] = double(onLoop) / double(kRacerBenchCars);
        }
        for (auto& r : racers)
            r->ai.reset();
        racers.clear();
        PhysicsObject::Garbage().DestroyAll();
        Seam<IGameplay>::Install(previous);
        Seam<IWorld>::Install(previousWorld);
    }
    Sim::Stop();
    attribtest::UnloadDbVault();
}
BENCHMARK(BM_EightRacersThinkAndDrive)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
