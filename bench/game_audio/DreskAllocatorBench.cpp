// The sound-event interface's slot allocator against the C library's malloc and free on the same
// churn: up to 256 live blocks of 8 to 512 bytes, taken and returned in a seeded random order.
#include "game/audio/AudioMemory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kLive = 256;
constexpr int kSteps = 100000;

struct DreskChurnStep {
    uint16_t slot;
    uint16_t size;
};

// One seeded script shared by both sides: which of the 256 places to toggle, and the size asked.
const std::vector<DreskChurnStep>& DreskChurnScript()
{
    static const std::vector<DreskChurnStep> script = [] {
        std::vector<DreskChurnStep> s;
        uint32_t state = 0x5eed1234u;
        for (int i = 0; i < kSteps; ++i) {
            state = state * 1664525u + 1013904223u;
            const uint32_t r = state >> 8;
            s.push_back({uint16_t(r % kLive), uint16_t(8 + (r >> 8) % 505)});
        }
        return s;
    }();
    return script;
}

template <typename Alloc, typename Release>
uint64_t DreskChurn(Alloc&& alloc, Release&& release)
{
    static void* places[kLive];
    uint64_t checksum = 0;
    for (const DreskChurnStep& step : DreskChurnScript()) {
        void*& p = places[step.slot];
        if (p != nullptr) {
            release(p, step.size);
            p = nullptr;
        } else {
            p = alloc(step.size);
            if (p != nullptr) {
                static_cast<uint8_t*>(p)[0] = uint8_t(step.size);
                checksum += reinterpret_cast<uintptr_t>(p) & 0xff0;
            }
        }
    }
    for (void*& p : places) {
        if (p != nullptr)
            release(p, 0);
        p = nullptr;
    }
    return checksum;
}

void BM_DreskSlotAllocator(benchmark::State& state)
{
    AudioMemory::CreateDreskSlotPool();
    bDreskCoreAllocator& dresk = bDreskCoreAllocator::Instance();
    for (auto _ : state) {
        uint64_t sum = DreskChurn([&](size_t size) { return dresk.Alloc(size, "DRESKSOUND", 0); },
                                  [&](void* p, size_t size) { dresk.Free(p, size); });
        benchmark::DoNotOptimize(sum);
    }
    AudioMemory::DeleteDreskSlotPool();
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}
BENCHMARK(BM_DreskSlotAllocator);

void BM_DreskGlibcMalloc(benchmark::State& state)
{
    for (auto _ : state) {
        uint64_t sum = DreskChurn([](size_t size) { return std::malloc(size); }, [](void* p, size_t) { std::free(p); });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}
BENCHMARK(BM_DreskGlibcMalloc);

} // namespace

BENCHMARK_MAIN();
