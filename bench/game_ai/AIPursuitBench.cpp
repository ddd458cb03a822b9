// One police pursuit with eight police cars on the small generated city. An AI racer on
// "AIGoalEvade" races the loop (A-B-C-D-E-F-G-H) toward a point on its far side; eight police cars
// whose AI the behaviour factory makes under "AIVehicleCopCar" wait along its first streets and
// are put into one "AIPursuit" made by the activity factory at the start (the benchmark plays the
// cop manager, as the city pursuit test does). The cars are off the loaded world, so their AIs
// move them in simple physics. A tick is the simulation's tick (the pursuit's update with its
// meter and formation, the police cars' thinks with their chase and contact actions, the racer's
// think) and every car's drive step.
//
// One iteration runs 1,200 ticks (20 s of the pursuit); the pursuit goes on from one iteration to
// the next. The counter tick_us is the time per tick; pursuit_share is the share of ticks with the
// pursuit still live (an arrest or escape ends it), and the counters formation_choices, pursuers
// and closest_cop_m tell what the pursuit was doing.
//
// No peer exists: the table lists the program's figures alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "game/ai/AIPursuit.h"
#include "tests/game/ai/AIPursuitCityTestSupport.h"

namespace {

constexpr int kPursuitBenchCops = 8;
constexpr int kPursuitBenchTicks = 1200;
constexpr uint32_t kPursuitBenchSeed = 4242;

void BM_OnePursuitWithEightCops(benchmark::State& state)
{
    aipursuitcity::PursuitCity city(kPursuitBenchSeed);
    if (!city.events.ok || !city.loaded) {
        state.SkipWithError("the events or the demo attributes did not start");
        return;
    }
    const float lane = city.city->ids.streetLane;
    AIVehicle* suspect = city.AddSuspect(bVector3{60.0f, aipursuitcity::kCityHalfHeight, -lane},
                                         bVector3{1.0f, 0.0f, 0.0f}, 40.0f);
    bool made = suspect != nullptr;
    // Four cars in the westbound lane of A-B, four on the loop's east side, all facing the way
    // the suspect drives.
    for (int i = 0; i < kPursuitBenchCops && made; ++i) {
        const bVector3 at = i < 4 ? bVector3{20.0f + 12.0f * float(i), aipursuitcity::kCityHalfHeight, lane}
                                  : bVector3{300.0f - lane, aipursuitcity::kCityHalfHeight, 20.0f + 15.0f * float(i - 4)};
        const bVector3 heading = i < 4 ? bVector3{1.0f, 0.0f, 0.0f} : bVector3{0.0f, 0.0f, 1.0f};
        made = city.AddCop(at, heading, 38.0f) != nullptr;
    }
    if (!made) {
        state.SkipWithError("no AI under \"AIVehicleRacecar\" or \"AIVehicleCopCar\"");
        return;
    }
    suspect->SetGoal(UCrc32::HashString("AIGoalEvade"));
    suspect->GetTarget()->SetTargetPosition(bVector3{-lane, 0.0f, 120.0f});
    if (!city.manager.StartWithEveryCop(0) || city.manager.pursuit->Data().pursuers.size() != kPursuitBenchCops) {
        state.SkipWithError("the pursuit was not made with every police car");
        return;
    }

    double seconds = 0.0, closest = 0.0;
    int64_t ticks = 0, liveTicks = 0, pursuers = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int tick = 0; tick < kPursuitBenchTicks; ++tick)
            city.Tick();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ticks += kPursuitBenchTicks;
        if (const AIPursuit* p = city.manager.pursuit) {
            liveTicks += kPursuitBenchTicks;
            pursuers += int64_t(p->Data().pursuers.size());
            closest = p->Data().closestDistance;
        }
    }
    if (ticks > 0) {
        state.counters["tick_us"] = seconds * 1e6 / double(ticks);
        state.counters["pursuit_share"] = double(liveTicks) / double(ticks);
        state.counters["closest_cop_m"] = closest;
        state.counters["pursuers"] = liveTicks > 0 ? double(pursuers) * kPursuitBenchTicks / double(liveTicks) : 0.0;
        state.counters["formation_choices"] =
            city.manager.pursuit != nullptr ? double(city.manager.pursuit->Data().formationPicks) : 0.0;
    }
}
BENCHMARK(BM_OnePursuitWithEightCops)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
