/*
 * Replays one churn sequence through a PPMallocHeap laid over a single mapped region, and through
 * malloc and free. Every iteration is a complete churn of kSteps operations that releases its
 * leftover blocks, so the next begins with nothing live. Both bodies count seeds up from 1, so
 * iteration n draws from the same seed on either side.
 */
#pragma once
// The general heap's churn and glibc malloc's under the same churn, as benchmark bodies shared by
// the heap benchmark programs.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdlib>

#include "HeapChurn.h"
#include "packages/memoryframework/PPMallocHeap.h"

namespace HeapChurnBench {

using MemoryFramework::PPMallocHeap;

constexpr size_t kSteps = 100000;
constexpr size_t kCoreSize = size_t(256) << 20;

// The heap's one core, reserved once per benchmark run.
struct Core {
    Core()
    {
        void* p = mmap(nullptr, kCoreSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        base = p == MAP_FAILED ? nullptr : p;
    }
    ~Core()
    {
        if (base)
            munmap(base, kCoreSize);
    }
    void* base;
};

inline void RunHeap(benchmark::State& state, bool locked, bool twoEnded)
{
    // Declared before the heap and so destroyed after it: the mapping outlasts both Destroy() and
    // the heap object.
    Core core;
    PPMallocHeap heap;
    heap.Construct(core.base, kCoreSize, false, false);
    heap.SetOption(PPMallocHeap::kOptionMayGrow, 0);
    heap.SetOption(PPMallocHeap::kOptionLock, locked ? 1 : 0);
    heap.SetOption(PPMallocHeap::kOptionTwoEnded, twoEnded ? 1 : 0);
    uint32_t seed = 1;
    for (auto _ : state) {
        // Starts at 0 in each iteration and is toggled before every allocation, so a two-ended run
        // asks for high, low, high, low; otherwise it stays 0.
        uint32_t flags = 0;
        uint64_t sum = HeapChurn::Run(
            [&](size_t n) {
                flags ^= twoEnded ? PPMallocHeap::kFlagHigh : 0;
                return heap.Malloc(n, flags);
            },
            [&](void* p) { heap.Free(p); }, kSteps, seed++);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
    heap.Destroy();
}

inline void RunGlibcMalloc(benchmark::State& state)
{
    uint32_t seed = 1;
    for (auto _ : state) {
        uint64_t sum = HeapChurn::Run([](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }, kSteps,
                                      seed++);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
}

} // namespace HeapChurnBench
