// The per-frame polling of a mission with an outrun: the outrun observer's road-passing test
// (IsAhead) for two cars on one 1,000 m road segment (each test finds the closest point of both
// cars on the segment's curve, sampled about once per metre), and 30 armed mission listeners
// polled (10 timers, 10 distance listeners between the player and an encounter vehicle, 10 speed
// listeners), as the mission status updates them every frame. One update is one IsAhead and the
// 30 listener updates; the cars and the encounter move on every update. update_us is the time per
// update; no peer program exists, so the peer is the simulation's 1/60 s tick itself (tick_us):
// the ratio tells how many times over the update fits in one tick. isahead_us and listeners_us
// split the update.
#include "game/engine/events/EventSys.h"
#include "game/gameplay/missions/GMissionListener.h"
#include "game/gameplay/missions/GMissionListenerServices.h"
#include "game/gameplay/observers/OutRunObserver.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/racestatus/GRacerInfo.h"
#include "tests/game/gameplay/ObserverTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct PollAllocator : EventSys::IAllocator {
    void* Allocate(std::size_t size, const char*) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void Free(void* pointer, std::size_t, const char*) override { std::free(pointer); }
};

constexpr HSIMABLE kPollPlayer = 100;
constexpr HSIMABLE kPollRival = 101;
constexpr HSIMABLE kPollEncounter = 200;
constexpr int kPollListenersPerKind = 10;
constexpr int kPollUpdatesPerIteration = 100;
constexpr float kPollDt = 1.0f / 60.0f;

// The listeners' world: the player vehicle and one encounter vehicle, both moving.
struct PollListenerServices : GMissionListenerServices {
    HSIMABLE GetPlayerObject() override { return kPollPlayer; }
    HSIMABLE GetPlayerVehicle() override { return kPollPlayer; }
    HSIMABLE GetCopHelicopter() override { return 0; }
    HSIMABLE FindEncounterVehicle(uint32_t nameHash) override { return nameHash != 0 ? kPollEncounter : 0; }
    bool GetPosition(HSIMABLE object, bVector3* position) override
    {
        *position = object == kPollPlayer ? player : encounter;
        return true;
    }
    bool GetSpeed(HSIMABLE vehicle, float* metresPerSecond) override
    {
        *metresPerSecond = vehicle == kPollPlayer ? playerSpeed : 0.0f;
        return true;
    }
    bool GetCarDamage(HSIMABLE, float* damage) override
    {
        *damage = 0.0f;
        return true;
    }
    float GetSimTime() override { return 0.0f; }
    void ProcessStimulus(GRuntimeInstance*, uint32_t, float, int) override {}
    bVector3 player{0.0f, 0.0f, 0.0f};
    bVector3 encounter{150.0f, 0.0f, 0.0f};
    float playerSpeed = 30.0f;
};

// Counts the fires; a persistent constraint keeps its listener active.
struct PollClient : IListenerClient {
    void OnListenerFired() override { ++fired; }
    int fired = 0;
};

void BM_ObserverAndListenersUpdate(benchmark::State& state)
{
    PollAllocator allocator;
    EventSys::Config config;
    config.allocator = &allocator;
    config.queueSize[0] = 0x10000;
    config.queueSize[1] = 1024;
    config.queueSize[2] = 1024;
    config.queueSize[3] = 1024;
    config.postOffice = 1;
    EventSys::Init(config);

    obstest::RecordingObserverServices road;
    road.segmentLength = 65535; // 999.99 m
    GObserverServices::Install(&road);
    PollListenerServices world;
    GListener::SetServices(&world);
    {
        GRaceStatus race;
        race.AddRacer(10);
        race.AddRacer(11);
        race.GetRacerInfoByIndex(0)->SetHandle(kPollPlayer);
        race.GetRacerInfoByIndex(1)->SetHandle(kPollRival);
        road.ais[kPollPlayer] = obstest::AIPose{};
        road.ais[kPollRival] = obstest::AIPose{};
        OutRunObserver observer;

        PollClient client;
        std::vector<std::unique_ptr<GListener>> listeners;
        for (int i = 0; i < kPollListenersPerKind; ++i) {
            listeners.push_back(std::make_unique<GTimerListener>(&client, 1e9f));
            listeners.push_back(std::make_unique<GDistanceListener>(&client, "rival", "", i % 2, 100.0f + 10.0f * float(i)));
            listeners.push_back(std::make_unique<GSpeedListener>(&client, "", i % 2, 60.0f + 2.0f * float(i)));
        }
        for (auto& l : listeners)
            l->SetActive(true);

        double aheadSeconds = 0.0, listenerSeconds = 0.0;
        int64_t updates = 0;
        int ahead = 0;
        float x = 0.0f;
        for (auto _ : state) {
            for (int u = 0; u < kPollUpdatesPerIteration; ++u) {
                // The two cars run along the segment, swapping places now and then; the encounter
                // swings in and out of the listeners' ranges and the player's speed rises and falls.
                x = x >= 900.0f ? 0.0f : x + 0.5f;
                const float gap = (u % 40) < 20 ? 12.0f : -12.0f;
                road.ais[kPollPlayer].position = bVector3{50.0f + x, 0.0f, 0.0f};
                road.ais[kPollRival].position = bVector3{50.0f + x + gap, 0.0f, 0.0f};
                road.bodies[kPollPlayer].position = road.ais[kPollPlayer].position;
                road.bodies[kPollRival].position = road.ais[kPollRival].position;
                world.encounter = bVector3{80.0f + float(u % 120), 0.0f, 0.0f};
                world.playerSpeed = 20.0f + float(u % 30);

                const auto t0 = std::chrono::steady_clock::now();
                ahead += observer.IsAhead(1, 0) ? 1 : 0;
                const auto t1 = std::chrono::steady_clock::now();
                for (auto& l : listeners)
                    l->Update(kPollDt);
                const auto t2 = std::chrono::steady_clock::now();
                aheadSeconds += std::chrono::duration<double>(t1 - t0).count();
                listenerSeconds += std::chrono::duration<double>(t2 - t1).count();
                ++updates;
                // A fired listener goes back to listening, as a persistent constraint keeps it.
                for (auto& l : listeners)
                    l->SetActive(true);
            }
            EventSys::ResetQueue(-1);
        }
        const double perUpdate = updates > 0 ? 1e6 / double(updates) : 0.0;
        state.counters["update_us"] = (aheadSeconds + listenerSeconds) * perUpdate;
        state.counters["isahead_us"] = aheadSeconds * perUpdate;
        state.counters["listeners_us"] = listenerSeconds * perUpdate;
        state.counters["tick_us"] = 1e6 / 60.0;
        // The work was real: the rival was judged ahead on some updates, and listeners fired.
        state.counters["ahead_share"] = updates > 0 ? double(ahead) / double(updates) : 0.0;
        state.counters["fires"] = double(client.fired);
        listeners.clear();
    }
    GListener::SetServices(nullptr);
    GObserverServices::Install(nullptr);
    EventSys::Shutdown();
}
BENCHMARK(BM_ObserverAndListenersUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
