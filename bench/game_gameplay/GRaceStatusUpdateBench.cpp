// The race status's frame update with eight racers on a generated 730 m circuit with a fork and
// a shortcut: every racer's car is driven on by its own road navigator (three of them through the
// shortcut), and each frame runs the whole update: the hurry-up timer, every racer's record and
// its progress from the navigator (route distance, leg, lap and race percent), the average
// progress, the rankings, the running order with its passes, the race-time messages and the time
// limit. One iteration is 1,000 frames of 1/60 s; the crossings of checkpoints and laps are
// reported as the scripts would. update_us is the time per frame; no peer program exists, so the
// peer is the simulation's 1/60 s tick itself (tick_us): the ratio tells how many times over the
// update fits in one tick.
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/racestatus/GRaceTimer.h"
#include "game/world/WRoadNav.h"
#include "tests/game/gameplay/GRaceRouteTestSupport.h"
#include "tests/game/world/VehicleAIStandIn.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct BenchAllocator : EventSys::IAllocator {
    void* Allocate(std::size_t size, const char*) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void Free(void* pointer, std::size_t, const char*) override { std::free(pointer); }
};

uint64_t gBenchNow = 0;
uint64_t BenchClock() { return gBenchNow; }

constexpr int kBenchRacers = 8;
constexpr int kBenchFrames = 1000;
constexpr float kBenchDt = 1.0f / 60.0f;

struct BenchCar {
    roadtest::StandInCar car;
    WRoadNav nav;
    float u = 0.0f; // distance along the loop
    float speed = 0.0f;
    int lap = 0;
    int leg = 0;
};

void BM_RaceStatusUpdateEightRacers(benchmark::State& state)
{
    using namespace routetest;
    BenchAllocator allocator;
    EventSys::Config config;
    config.allocator = &allocator;
    config.queueSize[0] = 0x40000;
    config.queueSize[1] = 1024;
    config.queueSize[2] = 1024;
    config.queueSize[3] = 1024;
    config.postOffice = 1;
    EventSys::Init(config);
    GRaceTimer::SetClock(&BenchClock);
    LoopNetwork network;
    {
        GRaceStatus race;
        GRaceEventValues event;
        event.hasParameters = true;
        event.raceType = 1;
        event.numLaps = 3;
        event.numCheckpoints = 3;
        event.looping = true;
        event.startPosition = LoopPoint(20.0f);
        race.SetEventValues(event);
        race.Route().Build(LoopCircuit(3));

        std::vector<std::unique_ptr<BenchCar>> cars;
        auto place = [&](BenchCar& c) {
            c.nav.SetNavMode(kNavHeading);
            c.nav.PlaceAtPoint(LoopPoint(c.u), LoopDirection(c.u), false, 1.0f);
            c.car.body.position = LoopPoint(c.u);
        };
        for (int i = 0; i < kBenchRacers; ++i) {
            cars.push_back(std::make_unique<BenchCar>());
            BenchCar& c = *cars.back();
            c.car.roadNav = &c.nav;
            c.u = 20.0f - 5.0f * float(i);
            c.speed = 24.0f + 1.3f * float(i % 5);
            place(c);
            race.AddRacer(uint32_t(0x100 + i));
            race.GetRacerInfoByIndex(i)->SetHandle(c.car.GetHandle());
            race.GetRacerInfoByIndex(i)->StartRace();
        }
        race.StartMasterTimer();

        double seconds = 0.0;
        int64_t frames = 0;
        for (auto _ : state) {
            for (int f = 0; f < kBenchFrames; ++f) {
                gBenchNow += uint64_t(kBenchDt * 1e6f);
                for (int i = 0; i < kBenchRacers; ++i) {
                    BenchCar& c = *cars[size_t(i)];
                    const float before = c.u;
                    c.u += c.speed * kBenchDt;
                    const float s = WrapS(c.u);
                    if (WrapS(before) > s) {
                        place(c); // round the loop's origin: placed anew
                    } else if (i % 3 == 1 && s > kLoopNodes[kForkNode] && s < kLoopNodes[kJoinNode]) {
                        // Through the shortcut: the cut corner at the same share of the way.
                        const float share = (s - kLoopNodes[kForkNode]) / (kLoopNodes[kJoinNode] - kLoopNodes[kForkNode]);
                        bVector3 a = LoopPoint(kLoopNodes[kForkNode]), b = LoopPoint(kLoopNodes[kJoinNode]);
                        const bVector3 p{a.x + (b.x - a.x) * share, 0.0f, a.z + (b.z - a.z) * share};
                        c.nav.PlaceOnSegmentAtPoint(kShortcutSegment, p, bVector3{b.x - a.x, 0.0f, b.z - a.z}, false);
                    } else {
                        int segment = 0;
                        float t = 0.0f;
                        LoopPlace(s, &segment, &t);
                        c.nav.PlaceOnSegmentAtPoint(segment, LoopPoint(s), LoopDirection(s), false);
                    }
                    c.car.body.position = LoopPoint(s);
                    GRacerInfo* r = race.GetRacerInfoByIndex(i);
                    // The scripts' reports: checkpoints at 120, 320 and 620, the lap at 40.
                    const float cps[3] = {120.0f, 320.0f, 620.0f};
                    for (int k = 0; k < 3; ++k) {
                        const float at = cps[k] + kLoopLength * float(c.lap);
                        if (before < at && c.u >= at) {
                            race.SetSplitTime(c.lap, k + 1, i, r->GetSplitTime());
                            r->RecordCheckpoint(k + 1);
                        }
                    }
                    const float line = 40.0f + kLoopLength * float(c.lap + 1);
                    if (before < line && c.u >= line) {
                        race.SetLapTime(c.lap, i, r->GetLapTime());
                        ++c.lap;
                        if (c.lap >= 3) {
                            // Back to the grid: a new race of the same racers.
                            c.lap = 0;
                            c.u = 20.0f - 5.0f * float(i);
                            place(c);
                            r->ResetStats();
                            r->StartRace();
                        } else {
                            r->StartLap(c.lap + 1);
                        }
                    }
                }
                const auto t0 = std::chrono::steady_clock::now();
                race.Update(kBenchDt);
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                ++frames;
                EventSys::ResetQueue(-1);
            }
            benchmark::DoNotOptimize(race.GetRacerInfoByIndex(0)->GetRacePercent());
        }
        state.counters["update_us"] = frames > 0 ? seconds * 1e6 / double(frames) : 0.0;
        state.counters["tick_us"] = 1e6 / 60.0;
        // The work was real: the leader's race percent at the end (0 would mean no progress).
        float leader = 0.0f;
        for (int i = 0; i < kBenchRacers; ++i)
            leader = std::max(leader, race.GetRacerInfoByIndex(i)->GetRacePercent());
        state.counters["leader_percent"] = leader;
    }
    GRaceTimer::SetClock(nullptr);
    EventSys::Shutdown();
}
BENCHMARK(BM_RaceStatusUpdateEightRacers)->Unit(benchmark::kMillisecond);

} // namespace
