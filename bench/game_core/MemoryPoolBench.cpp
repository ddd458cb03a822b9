// Memory pools: first fit against best fit under the same churn of mixed-size blocks, with the
// debug fill on and off.
#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/MemoryPool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Drives one memory pool with random allocations and frees; the four benchmarks choose only the
// fit flag and whether the fill is on. RunPool opens the pool over its own buffer, repeats the
// churn with a new seed per iteration, and closes the pool before the buffer is destroyed. Each
// iteration returns its blocks, so the next starts with none outstanding.
constexpr size_t kSlots = 1024;
constexpr size_t kSteps = 50000;
constexpr int kIndex = 28;

uint32_t NextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

void RunPool(benchmark::State& state, uint32_t fitFlags, bool fill)
{
    // The vector zero-fills its 32 MiB, so the pages have been touched before timing starts.
    std::vector<unsigned char> memory(32u << 20);
    bInitMemoryPool(kIndex, memory.data(), memory.size(), "bench");
    bSetMemoryPoolFill(kIndex, fill);
    void* pool = bMemoryPoolHandle(kIndex);
    uint32_t seed = 1;
    size_t peakBytes = 0;
    for (auto _ : state) {
        void* slots[kSlots] = {};
        uint32_t random = seed++;
        for (size_t i = 0; i < kSteps; ++i) {
            const size_t slot = NextRandom(random) % kSlots;
            if (slots[slot]) {
                bMemoryPoolFree(nullptr, slots[slot]);
                slots[slot] = nullptr;
            } else {
                // Sizes run from 16 to 4,015 bytes.
                const size_t size = 16 + NextRandom(random) % 4000;
                // The low bit of another draw sets kTemporary on about half of the allocations.
                const uint32_t end = (NextRandom(random) & 1) ? bAllocFlags::kTemporary : 0u;
                slots[slot] = bMemoryPoolAllocate(pool, size, "bench", 0, kIndex | fitFlags | end);
            }
        }
        // Read before the surviving blocks are freed. Each iteration overwrites peakBytes, so the
        // counter shows the last reading.
        bMemoryPoolStats stats{};
        bGetMemoryPoolStats(kIndex, &stats);
        peakBytes = stats.peakAllocatedBytes;
        for (void* p : slots)
            if (p)
                bMemoryPoolFree(nullptr, p);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
    state.counters["peak_bytes"] = static_cast<double>(peakBytes);
    bCloseMemoryPool(kIndex);
}

void BM_FirstFit(benchmark::State& state) { RunPool(state, 0, false); }
void BM_BestFit(benchmark::State& state) { RunPool(state, bAllocFlags::kBestFit, false); }
void BM_FirstFitWithFill(benchmark::State& state) { RunPool(state, 0, true); }
void BM_BestFitWithFill(benchmark::State& state) { RunPool(state, bAllocFlags::kBestFit, true); }

BENCHMARK(BM_FirstFit);
BENCHMARK(BM_BestFit);
BENCHMARK(BM_FirstFitWithFill);
BENCHMARK(BM_BestFitWithFill);

} // namespace
