// Allocation throughput of the per-thread memory over the free-list manager, against the C
// library's malloc/free, with 1 to 4 threads and a mix of sizes (mostly small, some medium,
// a few above the size-class limit).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"

namespace {

// Blocks each thread holds live at once.
constexpr int kSlots = 1024;
// Must stay a power of two: the loops wrap their index with & (kSizes - 1), so 4096 becomes 0
// again.
constexpr int kSizes = 4096;

// Built once under the static's initialisation lock, so benchmark threads arriving together share
// one finished table. The fixed seed gives both allocators the same sizes.
const std::vector<int>& mixedSizes()
{
    static const std::vector<int> sizes = [] {
        std::mt19937 rng(1234);
        std::vector<int> s(kSizes);
        for (int& n : s) {
            const unsigned r = rng() % 100;
            // Of 100 values of r, 80 give 8 to 255 bytes, 18 give 256 to 4095, and 2 give 8193 to
            // 32192.
            n = r < 80 ? int(8 + rng() % 248) : r < 98 ? int(256 + rng() % 3840) : int(8193 + rng() % 24000);
        }
        return s;
    }();
    return sizes;
}

// One free-list manager serves the thread memories of all benchmark threads, so they contend for
// it when they refill or return blocks.
hkFreeListMemory& sharedMemory()
{
    static hkSystemMemoryBlockServer server;
    static hkFreeListMemory memory(&server);
    return memory;
}

void BM_ThreadMemoryMixed(benchmark::State& state)
{
    const std::vector<int>& sizes = mixedSizes();
    hkThreadMemory mem(&sharedMemory(), 16);
    void* slots[kSlots] = {};
    int slotSize[kSlots] = {};
    // Offsets the threads within the size table: thread 3 starts at entry 291.
    int k = state.thread_index() * 97;
    for (auto _ : state) {
        for (int i = 0; i < kSlots; ++i) {
            // Freeing takes the block's size, hence slotSize. On the first pass the slot is still
            // null with size 0.
            mem.deallocateBlock(slots[i], slotSize[i], 0);
            const int n = sizes[k++ & (kSizes - 1)];
            slots[i] = mem.allocateBlock(n, 0);
            slotSize[i] = n;
            benchmark::DoNotOptimize(slots[i]);
        }
    }
    for (int i = 0; i < kSlots; ++i) {
        mem.deallocateBlock(slots[i], slotSize[i], 0);
    }
    // Runs after the last block is freed and before mem goes out of scope.
    mem.releaseCachedMemory();
    // Each slot counts as two operations, a free and an allocation: 2048 items per iteration.
    state.SetItemsProcessed(state.iterations() * kSlots * 2);
}

void BM_MallocMixed(benchmark::State& state)
{
    const std::vector<int>& sizes = mixedSizes();
    void* slots[kSlots] = {};
    int k = state.thread_index() * 97;
    for (auto _ : state) {
        for (int i = 0; i < kSlots; ++i) {
            // On the first pass the slots are null, which free ignores.
            std::free(slots[i]);
            slots[i] = std::malloc(size_t(sizes[k++ & (kSizes - 1)]));
            benchmark::DoNotOptimize(slots[i]);
        }
    }
    for (void* p : slots) {
        std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * kSlots * 2);
}

} // namespace

// Runs with 1, 2 and 4 threads. Wall-clock time is used so the rates show how throughput scales
// across threads.
BENCHMARK(BM_ThreadMemoryMixed)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_MallocMixed)->ThreadRange(1, 4)->UseRealTime();
