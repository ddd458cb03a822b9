// The whole vehicle AI at once on the small generated city (tests/game/ai/AIWholeRunTestSupport.h):
// 30 AI vehicles, 20 traffic cars ("AIVehicleTraffic", the real traffic manager keeping its budget
// of 20 round the player), 8 police cars ("AIVehicleCopCar") in one pursuit of the player, and 2
// racers ("AIVehicleRacecar") racing the loop A-B-...-H again and again. The player's car, the
// game's own vehicle on the physics engine, drives round the loop at 16 m/s (14 m/s at its
// corners) on its action queue (the human driver AI turns the queued actions into its controls).
// It stays above the traffic manager's slow speed (13 m/s) round the whole loop: at or below it
// the manager holds no more than 8 cars and places none while it holds them, so a driver that
// crawls through its corners never sees the budget of 20 filled. The benchmark plays the cop
// manager: the pursuit is made by the activity factory
// with every police car in it at the start. A tick is the simulation's tick (the managers' tasks,
// the survey, the pursuit with its meter and formation, every AI's think, the human driver's
// input), the neighbour lists, the physics step of the player's vehicle and every other car's
// drive step.
//
// One iteration runs 10,000 ticks. tick_us is the time per tick; frame_us is the 1/60 s tick
// itself, so the table's ratio frame_us/tick_us tells how many times over the AI fits in its tick
// (no peer exists). The counters traffic, pursuers and races tell what the AI was doing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "tests/game/ai/AIWholeRunTestSupport.h"

namespace {

constexpr int kWholeBenchTicks = 10000;
constexpr int kWholeBenchCops = 8;
constexpr size_t kWholeBenchTraffic = 20;
constexpr uint32_t kWholeBenchSeed = 5150;

void BM_WholeAIThirtyVehicles(benchmark::State& state)
{
    wholerun::WholeRun run(kWholeBenchSeed);
    if (!run.Ready()) {
        state.SkipWithError("the events, the records, the ground or the path finder did not start");
        return;
    }
    const float lane = run.city->ids.streetLane;
    if (!run.AddPlayer(bVector3{40.0f, 0.0f, -lane}, bVector3{1.0f, 0.0f, 0.0f}) || run.MakeTraffic() == nullptr ||
        !run.StartRace()) {
        state.SkipWithError("no human driver, traffic manager or racers");
        return;
    }
    run.lapRacers = true;
    run.loopSpeed = 16.0f;
    run.cornerSpeed = 14.0f; // above the traffic manager's slow speed
    // Steering for the facing a third of a second on, the car settles on each street after a
    // corner; steering for its facing now it weaves down the street at the driver's 12 m/s for a
    // sharp turn, below the slow speed.
    run.loopSteadying = 0.3f;
    run.loop = {bVector3{300.0f + lane, 0.0f, -lane}, bVector3{300.0f + lane, 0.0f, 200.0f + lane},
                bVector3{-lane, 0.0f, 200.0f + lane}, bVector3{-lane, 0.0f, -lane}};
    // Filled up to the budget first: cars come as the survey finds places ahead and go as they fall
    // far behind, so the twentieth comes after one to two minutes (as in the whole AI run's test).
    for (int i = 0; i < 150 * 60 && run.trafficManager->Data().vehicles.size() < kWholeBenchTraffic; ++i)
        run.Frame();
    if (run.trafficManager->Data().vehicles.size() < kWholeBenchTraffic) {
        state.SkipWithError("the traffic manager did not fill its budget of 20 cars in two and a half minutes");
        return;
    }
    if (!run.StartBenchPursuit(kWholeBenchCops)) {
        state.SkipWithError("the pursuit was not made with every police car");
        return;
    }
    double seconds = 0.0, traffic = 0.0, pursuers = 0.0;
    int64_t ticks = 0;
    const int racesBefore = run.racesRun;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kWholeBenchTicks; ++i)
            run.Frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ticks += kWholeBenchTicks;
        traffic += double(run.trafficManager->Data().vehicles.size()) * kWholeBenchTicks;
        pursuers += double(run.benchPursuit != nullptr ? run.benchPursuit->Data().pursuers.size() : 0) * kWholeBenchTicks;
    }
    if (ticks > 0) {
        state.counters["tick_us"] = seconds * 1e6 / double(ticks);
        state.counters["frame_us"] = 1e6 / 60.0;
        state.counters["traffic"] = traffic / double(ticks);
        state.counters["pursuers"] = pursuers / double(ticks);
        state.counters["races"] = double(run.racesRun - racesBefore);
    }
}
BENCHMARK(BM_WholeAIThirtyVehicles)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
