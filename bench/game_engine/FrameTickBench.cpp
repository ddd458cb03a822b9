// The frame tick's own cost: one frame with N empty events posted into queue 0 beforehand, fired by
// the frame's pump, for N = 0, 10, 100 and 1,000. The quantiser, the clocks and the counters run as
// in the game; no main event is scheduled, so the events are all the frame does.
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/frame/FrameTick.h"

#include <benchmark/benchmark.h>

namespace {

class EEmpty final : public EventSys::Event {
public:
    EEmpty() : EventSys::Event(sizeof(EEmpty)) {}
    const char* GetName() const override { return "EEmpty"; }
};

// 1/60 s in milliseconds, 16.16 fixed point.
constexpr uint32_t kSixtiethMs16_16 = uint32_t(1000.0 / 60.0 * 65536.0 + 0.5);

void BM_FrameTick(benchmark::State& state)
{
    const int events = int(state.range(0));
    EventSys::EventAllocator allocator;
    EventSys::Config config = EventSys::GameConfig(&allocator);
    config.postOffice = 0;
    config.sequencerCapacity = 0;
    EventSys::Init(config);
    EventSys::ChainGameQueues();
    ResetFrameTimeState();
    uint32_t fired = 0;
    for (auto _ : state) {
        for (int i = 0; i < events; ++i)
            EventSys::Post<EEmpty>(0);
        fired += FrameTick(kSixtiethMs16_16);
    }
    benchmark::DoNotOptimize(fired);
    EventSys::Shutdown();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameTick)->ArgName("events")->Arg(0)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
