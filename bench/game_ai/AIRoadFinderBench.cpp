// The AI's road search over a generated grid city: 100 x 100 crossings 60 m apart (19,800 streets,
// every twelfth or so one-way, a highway along one row and one column) loaded as a road pack.
// Each iteration is one AIRoadFinder::Search, taken in turn from 256 fixed seeded vehicles: a
// street, a place along it, a lane side, a heading along the lane a little off its line, a height
// up to 1 m off the road and a speed of 0-60 m/s that gives the near and far distances as the AI
// vehicle's road update does (near = min(249, max(2, v x 1 s)), far = min(499, max(90, v x 2 s)));
// every fourth search carries the hint of the street it stands on. The figure is the real time per
// iteration: the time per search. Counters: searches that found a road (share), walk steps and
// far-position evaluations per search.
//
// No peer exists: the table lists the program's figures alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "demo/DemoCity.h"
#include "formats/RoadPackWriter.h"
#include "game/ai/AIRoadFinder.h"
#include "game/ai/AIVehicle.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/WRoadNav.h"
#include "game/core/chunk/bChunk.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "tests/game/ai/AITestParts.h"

namespace {

constexpr int kRoadFinderVehicles = 256;

struct RoadFinderCity {
    std::unique_ptr<uint8_t[]> storage;
    bool loaded = false;
};

RoadFinderCity& LoadRoadFinderCity()
{
    static RoadFinderCity city;
    if (city.loaded)
        return city;
    const std::vector<uint8_t> bytes = nrtools::WriteRoadPackChunk(nrtools::MakeDemoGridCity(100, 60.0f, 1));
    city.storage.reset(new uint8_t[bytes.size() + 16]);
    uint8_t* at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(city.storage.get()) + 15) & ~uintptr_t(15));
    std::memcpy(at, bytes.data(), bytes.size());
    WRoadNetwork::LoadChunk(bChunk::At(at));
    WRoadNetwork::Init(0);
    city.loaded = WRoadNetwork::IsValid() && WRoadNetwork::GetSegmentCount() == 19800;
    return city;
}

struct RoadFinderVehicle {
    bVector3 start, direction;
    float nearDistance, farDistance;
    int16_t hint;
};

struct RoadFinderDraw {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float Unit() { return float(Next() & 0xFFFF) / 65535.0f; }
};

std::vector<RoadFinderVehicle> RoadFinderVehicles()
{
    std::vector<RoadFinderVehicle> vehicles;
    RoadFinderDraw draw{7};
    const int segments = WRoadNetwork::GetSegmentCount();
    for (int i = 0; i < kRoadFinderVehicles; ++i) {
        const int segment = int(draw.Next() % uint32_t(segments));
        bVector3 point, tangent;
        WRoadNetwork::GetSegmentPointAndTangent(segment, 0.05f + 0.9f * draw.Unit(), &point, &tangent);
        // Along the street either way (only its way on a one-way street), in the lane on the right.
        const bool back = !WRoadNetwork::GetSegment(segment)->Has(kSegOneWay) && (draw.Next() & 1);
        const bVector3 along = back ? tangent * -1.0f : tangent;
        const bVector3 right{-along.z, 0.0f, along.x};
        RoadFinderVehicle v;
        v.start = point + right * (-1.75f + 1.5f * (draw.Unit() - 0.5f));
        v.start.y += draw.Unit() - 0.5f;
        const float turn = 0.4f * (draw.Unit() - 0.5f);
        v.direction = {along.x * std::cos(turn) - along.z * std::sin(turn), 0.0f,
                       along.x * std::sin(turn) + along.z * std::cos(turn)};
        const float speed = 60.0f * draw.Unit();
        v.nearDistance = std::fmin(249.0f, std::fmax(2.0f, speed));
        v.farDistance = std::fmin(499.0f, std::fmax(90.0f, 2.0f * speed));
        v.hint = i % 4 == 0 ? int16_t(segment) : int16_t(-1);
        vehicles.push_back(v);
    }
    return vehicles;
}

void BM_RoadFinderSearch(benchmark::State& state)
{
    if (!LoadRoadFinderCity().loaded) {
        state.SkipWithError("the city did not load");
        return;
    }
    const std::vector<RoadFinderVehicle> vehicles = RoadFinderVehicles();
    size_t next = 0;
    int64_t searches = 0, found = 0, walkCalls = 0, evaluations = 0;
    for (auto _ : state) {
        const RoadFinderVehicle& v = vehicles[next];
        next = next + 1 == vehicles.size() ? 0 : next + 1;
        AIRoadFinder finder(false);
        const bool ok = finder.Search(v.start, v.direction, v.nearDistance, v.farDistance, v.hint, true);
        benchmark::DoNotOptimize(ok);
        ++searches;
        found += ok;
        walkCalls += finder.GetWalkCalls();
        evaluations += finder.GetEvaluations();
    }
    const double n = searches > 0 ? double(searches) : 1.0;
    state.counters["found_share"] = double(found) / n;
    state.counters["walk_calls"] = double(walkCalls) / n;
    state.counters["evaluations"] = double(evaluations) / n;
}
BENCHMARK(BM_RoadFinderSearch)->Unit(benchmark::kMicrosecond);

// The second row: 30 AI cars' road updates on the same city. Each iteration is one tick of play
// for the 30 cars: every car moves along its street at its own speed (5-35 m/s, a navigator in
// heading mode carries it through the junctions), then AIVehicle::UpdateRoadInfo runs for each of
// them as the AI asks for its road information. With the clock at 60 ticks a second a car runs
// its full road search about every 20th tick and the cheap update every other tick, as in play.
// The figure is the time per iteration (moving the cars and the clock is not timed); counter:
// the share of cars whose road navigator ahead stands on a road at the end.
constexpr int kRoadInfoCars = 30;

// The simulation's game state: always running at scale 1, so the clock advances every tick.
class RoadInfoClock final : public Sim::Activity, public Sim::ITimeManager, public Sim::IStateManager {
public:
    RoadInfoClock() : Sim::Activity(2), Sim::ITimeManager(AsObject()), Sim::IStateManager(AsObject()) {}
    float UpdateTimeScale(float, float) override { return 1.0f; }
    int32_t UpdateState(int32_t) override { return Sim::kStateRunning; }
    bool IsInputBlocked() override { return false; }
};
Sim::IActivity* MakeRoadInfoClock(Sim::Param) { return Sim::Activity::CanCreate() ? new RoadInfoClock : nullptr; }
const Sim::ActivityFactory::Prototype gRoadInfoClockPrototype("BenchRoadInfoClock", &MakeRoadInfoClock);

// Faces +x until the benchmark turns it.
struct RoadInfoBody : aitest::Body {
    explicit RoadInfoBody(UCOM::Object* owner) : aitest::Body(owner) { forward = bVector3{1.0f, 0.0f, 0.0f}; }
};

// Standing; its speed and activation state stay as they are.
struct RoadInfoVehicle : aitest::Vehicle {
    RoadInfoVehicle(UCOM::Object* owner, ISimable* simable) : aitest::Vehicle(owner, simable)
    {
        keepsSpeed = false;
        keepsActivationState = false;
    }
};

class RoadInfoCar : public PhysicsObject {
public:
    RoadInfoCar() : PhysicsObject(nullptr, kSimableVehicle, 0, 8), body(Table()), vehicle(Table(), this) {}
    void Update(float) override {}
    IRigidBody* GetRigidBody() override { return &body; }
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    RoadInfoBody body;
    RoadInfoVehicle vehicle;
};

class RoadInfoAI final : public AIVehicle {
public:
    explicit RoadInfoAI(const BehaviorParams& p) : AIVehicle(p, kTrafficRate, 0.0f) {}
};

using RoadInfoEvents = aitest::Events;

void BM_UpdateRoadInfo30Cars(benchmark::State& state)
{
    if (!LoadRoadFinderCity().loaded) {
        state.SkipWithError("the city did not load");
        return;
    }
    RoadInfoEvents events;
    Sim::Stop();
    if (!events.ok || !Sim::Start(UCrc32::HashString("BenchRoadInfoClock"), 0)) {
        state.SkipWithError("no simulation");
        return;
    }
    static const BehaviorCustomParams custom{};
    const uint32_t key = UCrc32::HashString("BenchRoadInfoVehicle");
    const std::vector<RoadFinderVehicle> starts = RoadFinderVehicles();
    struct Runner {
        RoadInfoCar* car;
        std::unique_ptr<RoadInfoAI> ai;
        std::unique_ptr<WRoadNav> track;
        float speed;
    };
    std::vector<Runner> cars;
    RoadFinderDraw draw{11};
    for (int i = 0; i < kRoadInfoCars; ++i) {
        const RoadFinderVehicle& v = starts[size_t(i) * 7];
        Runner r;
        r.car = new RoadInfoCar;
        r.car->body.position = v.start;
        r.car->body.forward = v.direction;
        r.speed = 5.0f + 30.0f * draw.Unit();
        r.track = std::make_unique<WRoadNav>();
        r.track->SetNavMode(4);
        r.track->PlaceAtPoint(v.start, v.direction, true, 1.0f);
        const BehaviorParams params{custom, r.car, key, GetBehaviorMechanics().ai};
        r.ai = std::make_unique<RoadInfoAI>(params);
        cars.push_back(std::move(r));
    }
    int64_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Sim::Tick(SimFrameRecord{});
        while (EventSys::Pump(3)) {
        }
        for (Runner& r : cars) {
            if (!r.track->IsValid())
                continue;
            r.track->Advance(r.speed * Sim::kTickStep, r.track->GetForward());
            const bVector3 f = r.track->GetForward();
            r.car->body.position = r.track->GetPosition();
            r.car->body.forward = f;
            r.car->body.velocity = f * r.speed;
        }
        state.ResumeTiming();
        for (Runner& r : cars)
            r.ai->UpdateRoadInfo();
        ++ticks;
    }
    // The cars whose road navigator ahead stands on a road at the end.
    int onRoad = 0;
    for (Runner& r : cars)
        onRoad += r.ai->GetRoadNavAhead()->IsValid() ? 1 : 0;
    cars.clear();
    PhysicsObject::Garbage().DestroyAll();
    Sim::Stop();
    state.counters["on_road_share"] = double(onRoad) / double(kRoadInfoCars);
    state.counters["ticks"] = double(ticks);
}
BENCHMARK(BM_UpdateRoadInfo30Cars)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
