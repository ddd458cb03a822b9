// The event pump at game load: 200 events posted and fired per frame, for 10,000 frames, through the
// chained queues (a main event in queue 3 posts the frame's events into queue 0). A plain vector of
// std::function callbacks run in order is the peer: the same work without the event system.
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace {

constexpr int kEventsPerFrame = 200;
constexpr int kFrames = 10000;

uint64_t gSum = 0;

class EWork final : public EventSys::Event {
public:
    explicit EWork(uint32_t value) : EventSys::Event(sizeof(EWork)), mValue(value) {}
    ~EWork() override { gSum += mValue; }
    const char* GetName() const override { return "EWork"; }

private:
    uint32_t mValue;
};

class EFrame final : public EventSys::Event {
public:
    EFrame() : EventSys::Event(sizeof(EFrame)) {}
    ~EFrame() override
    {
        for (int i = 0; i < kEventsPerFrame - 1; ++i)
            EventSys::Post<EWork>(0, uint32_t(i));
    }
    const char* GetName() const override { return "EFrame"; }
};

void BM_EventPump(benchmark::State& state)
{
    EventSys::EventAllocator allocator;
    EventSys::Config config = EventSys::GameConfig(&allocator);
    config.postOffice = 0;
    config.sequencerCapacity = 0;
    EventSys::Init(config);
    EventSys::ChainGameQueues();
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            EventSys::Post<EFrame>(3);
            while (EventSys::Pump(3)) {
            }
        }
        benchmark::DoNotOptimize(gSum);
    }
    EventSys::Shutdown();
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames) * kEventsPerFrame);
}
BENCHMARK(BM_EventPump)->Unit(benchmark::kMillisecond);

void BM_FunctionQueuePeer(benchmark::State& state)
{
    std::vector<std::function<void()>> queue;
    queue.reserve(kEventsPerFrame);
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            queue.clear();
            queue.emplace_back([&queue] {
                for (int i = 0; i < kEventsPerFrame - 1; ++i)
                    queue.emplace_back([i] { gSum += uint32_t(i); });
            });
            for (size_t i = 0; i < queue.size(); ++i)
                queue[i]();
        }
        benchmark::DoNotOptimize(gSum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames) * kEventsPerFrame);
}
BENCHMARK(BM_FunctionQueuePeer)->Unit(benchmark::kMillisecond);

} // namespace
