// The corridor update for 100 AI cars: each car's navigator runs ahead of it on a generated grid of
// streets dropping cookies; a step advances every navigator, puts its car about 20 m behind it and
// runs the per-tick corridor update with obstacle avoidance (eight other cars as avoidable objects)
// and smoothing (the banded solve on every second update). There is no peer: the counter is the
// time per car in microseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/RoadPackWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/math/bRandom.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "tests/game/world/VehicleAIStandIn.h"

namespace {

constexpr int kSide = 20;
constexpr float kSpacing = 60.0f;
constexpr int kCars = 100;

bool LoadGrid()
{
    static std::unique_ptr<uint8_t[]> storage;
    if (storage)
        return WRoadNetwork::IsValid();
    nrtools::RoadPackProfile p;
    p.lanes = {{1, 3.5f, 5.25f}, {1, 3.5f, 1.75f}, {1, 3.5f, 1.75f}, {1, 3.5f, 5.25f}};
    p.split = 2;
    const nrtools::RoadPack pack = nrtools::GridCityPack(kSide, kSpacing, p);
    const std::vector<uint8_t> bytes = nrtools::WriteRoadPackChunk(pack);
    storage.reset(new uint8_t[bytes.size() + 16]);
    uint8_t* at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.get()) + 15) & ~uintptr_t(15));
    std::memcpy(at, bytes.data(), bytes.size());
    WRoadNetwork::LoadChunk(bChunk::At(at));
    WRoadNetwork::Init(0);
    return WRoadNetwork::IsValid();
}

void BM_UpdateCorridor100Cars(benchmark::State& state)
{
    if (!LoadGrid()) {
        state.SkipWithError("the road grid did not load");
        return;
    }
    bSetRandomSeed(48);
    std::vector<std::unique_ptr<roadtest::StandInCar>> cars;
    std::vector<std::unique_ptr<WRoadNavWithCookies>> navs;
    for (int i = 0; i < kCars; ++i) {
        cars.push_back(std::make_unique<roadtest::StandInCar>());
        navs.push_back(std::make_unique<WRoadNavWithCookies>());
    }
    for (int i = 0; i < kCars; ++i) {
        roadtest::StandInCar& car = *cars[size_t(i)];
        for (int k = 1; k <= 8; ++k)
            car.avoidables[k - 1] = cars[size_t((i + k * 7) % kCars)].get();
        car.avoidableCount = 8;
        WRoadNav& nav = *navs[size_t(i)];
        nav.SetVehicle(&car);
        nav.SetNavMode(i % 3 == 0 ? kNavTraffic : kNavHeading);
        nav.SetBranchMode(i % 2 == 0 ? 2 : 1);
        const float x = float(bRandom(kSide - 1)) * kSpacing + 10.0f;
        const float z = float(bRandom(kSide)) * kSpacing;
        nav.PlaceAtPoint({x, 0.0f, z}, {1, 0, 0}, false, 0.0f);
        nav.Advance(40.0f, {0, 0, 0});
    }
    double seconds = 0.0;
    int64_t updates = 0;
    int tick = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCars; ++i) {
            WRoadNav& nav = *navs[size_t(i)];
            roadtest::StandInCar& car = *cars[size_t(i)];
            nav.Advance(0.5f, {0, 0, 0});
            const WRoadCookieTrail& trail = *nav.GetCookieTrail();
            const WRoadCookie& c = trail.At(trail.count > 7 ? trail.count - 7 : 0);
            car.body.position = {c.centre[0], c.centre[1], c.centre[2]};
            car.body.velocity = {c.forward[0] * 15.0f, 0.0f, c.forward[1] * 15.0f};
            benchmark::DoNotOptimize(nav.UpdateCorridor(true, true));
            benchmark::DoNotOptimize(nav.GetSteeringCurvature(car.body.position, car.body.velocity));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        updates += kCars;
        ++tick;
    }
    state.counters["us_per_car"] = updates > 0 ? seconds * 1e6 / double(updates) : 0.0;
    state.counters["ticks"] = double(tick);
}

} // namespace

BENCHMARK(BM_UpdateCorridor100Cars)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
