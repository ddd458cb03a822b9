// The traffic on the small generated city with a full budget: the real traffic manager (made by
// the activity factory) keeps 20 real traffic cars ("AIVehicleTraffic", borrowed from the stand-in
// vehicle factory) on the streets round the player's car, which laps the block at 16 m/s. One tick
// is the whole traffic's share of a simulation tick: the factory's deliveries, the manager's three
// tasks (removal, density, budget, pattern choice, spawning through the survey, serving the
// requests), the survey's task, the cars' thinks (every fifth tick each, staggered), the neighbour
// lists, and every car's drive step (simple physics along its lane). The world is that of the
// traffic test on the city (tests/game/ai/AITrafficCityTestSupport.h).
//
// One iteration runs 10,000 ticks; the counter tick_us is the time per tick, cars the cars the
// manager held on average over the ticks timed, placed and removed what the manager did in them.
//
// No peer exists: the table lists the program's figures alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "tests/game/ai/AITrafficCityTestSupport.h"

namespace {

constexpr int kTrafficBenchTicks = 10000;
constexpr size_t kTrafficBenchCars = 20;

// One model, a car every half second, up to 20 at once: the budget is the limit.
const nrtools::DemoTrafficSet& TrafficBenchSet()
{
    static const nrtools::DemoTrafficSet set = {
        {{"default", {{nrtools::kDemoDefaultVehicle, 0.5f, 20}}}, {"highway", {{nrtools::kDemoDefaultVehicle, 0.5f, 20}}}},
        {},
        {{"default", 1, {}}},
    };
    return set;
}

void BM_TrafficTwentyCarsThinkAndDrive(benchmark::State& state)
{
    trafficcity::TrafficCity run(4321, &TrafficBenchSet());
    if (!run.events.ok || !run.loaded || !run.groundReady) {
        state.SkipWithError("the city, its ground or the records did not load");
        return;
    }
    const float lane = run.city->ids.streetLane;
    run.player.SetRoute({bVector3{0.0f, 0.0f, -lane}, bVector3{300.0f + lane, 0.0f, -lane},
                         bVector3{300.0f + lane, 0.0f, 200.0f + lane}, bVector3{-lane, 0.0f, 200.0f + lane}},
                        16.0f);
    AITrafficManager* manager = run.MakeManager();
    if (manager == nullptr) {
        state.SkipWithError("the activity factory made no traffic manager");
        return;
    }
    // Filled up to the budget first.
    for (int i = 0; i < 60 * 60 && manager->Data().vehicles.size() < kTrafficBenchCars; ++i)
        run.Tick();
    if (manager->Data().vehicles.size() < kTrafficBenchCars) {
        state.SkipWithError("the manager did not fill its budget of 20 cars in a minute");
        return;
    }
    double seconds = 0.0, carTicks = 0.0;
    int64_t ticks = 0;
    const uint32_t placedBefore = manager->Data().carsPlaced, removedBefore = manager->Data().carsRemoved;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kTrafficBenchTicks; ++i)
            run.Tick();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ticks += kTrafficBenchTicks;
        carTicks += double(manager->Data().vehicles.size()) * kTrafficBenchTicks;
    }
    if (ticks > 0) {
        state.counters["tick_us"] = seconds * 1e6 / double(ticks);
        state.counters["cars"] = carTicks / double(ticks);
        state.counters["placed"] = double(manager->Data().carsPlaced - placedBefore);
        state.counters["removed"] = double(manager->Data().carsRemoved - removedBefore);
    }
}
BENCHMARK(BM_TrafficTwentyCarsThinkAndDrive)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
