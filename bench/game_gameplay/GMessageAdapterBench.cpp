// Offline message-adapter round trips: a request posted to "Adapter" (MLoadingComplete), the
// pump delivering it to the offline adapter, the adapter's queued notification to "Gameplay", and
// the pump delivering that to a listener, through the real post office and event queue 0. Each
// benchmark iteration runs 10,000 round trips; round_trip_ns is the time of one. No peer program
// exists (an online round trip waits on other machines): the peer is the simulation's 1/60 s tick
// (tick_ns), so the ratio tells how many round trips fit in one tick.
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/script/ScriptMessages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace {

constexpr int kAdapterBenchRoundTrips = 10000;
constexpr uint32_t kAdapterBenchGameplay = UCrc32::Constant("Gameplay");
constexpr uint32_t kAdapterBenchAdapter = UCrc32::Constant("Adapter");

struct AdapterBenchListener {
    uint64_t heard = 0;
    void OnMessage(const Pellian::Message& message) { heard += message.size != 0 ? 1 : 0; }
};

void BM_OfflineAdapterRoundTrip(benchmark::State& state)
{
    EventSys::EventAllocator allocator;
    EventSys::Config config;
    config.allocator = &allocator;
    config.queueSize[0] = 0x10000;
    config.queueSize[1] = 1024;
    config.queueSize[2] = 1024;
    config.queueSize[3] = 1024;
    config.postOffice = 1;
    if (!EventSys::Init(config)) {
        state.SkipWithError("event system did not start");
        return;
    }
    GIMessageAdapter::CreateAll();
    GIMessageAdapter::SetMode(GIMessageAdapter::kModeOffline);
    AdapterBenchListener listener;
    uint32_t id = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&listener, &AdapterBenchListener::OnMessage,
                                    GameCore::Lua::Messages::MLoadingComplete::kType, 0, true),
        kAdapterBenchGameplay);

    double seconds = 0.0;
    uint64_t trips = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kAdapterBenchRoundTrips; ++i) {
            GameCore::Lua::Messages::MLoadingComplete request;
            Pellian::PortMessage::Send(&request.header, kAdapterBenchAdapter, 0);
            while (EventSys::Pump(0)) {
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        trips += kAdapterBenchRoundTrips;
    }
    if (listener.heard != trips)
        state.SkipWithError("a notification was lost");
    state.counters["round_trip_ns"] = trips > 0 ? seconds * 1e9 / double(trips) : 0.0;
    state.counters["tick_ns"] = 1e9 / 60.0;
    state.SetItemsProcessed(int64_t(trips));

    Pellian::Handler::Unregister(&id);
    GIMessageAdapter::DestroyAll();
    EventSys::Shutdown();
}

} // namespace

BENCHMARK(BM_OfflineAdapterRoundTrip)->Unit(benchmark::kMillisecond);
