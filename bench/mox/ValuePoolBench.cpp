// The runtime's two pool allocators against the C library's malloc and free under the same
// value churn: a seeded sequence of taking and returning blocks of the sizes script values and
// their texts have (general pool: numbers, string values, text representations; garbage-
// collected allocator: object values). Each pool is paired with malloc on its own sizes.
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxValueGCAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Power of two, so `r % kSlots` in Churn is just the low 12 bits of the random number.
constexpr size_t kSlots = 4096;
constexpr size_t kSteps = 200000;

// Churn masks its index with 7, so a table needs exactly eight entries; a repeated size, like 32
// here, is drawn twice as often.
constexpr uint32_t kGeneralSizes[] = {16, 20, 24, 32, 32, 40, 48, 64};
constexpr uint32_t kGCSizes[] = {32, 40, 48, 56, 64, 80, 96, 120};

uint32_t NextRandom(uint32_t& state)
{
    // Unsigned arithmetic wraps modulo 2^32, and the low bits of such a generator repeat after
    // short periods, so the shift drops the lowest eight and leaves 24 bits.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Each step picks a slot and toggles it: a full slot is released, an empty one filled, so
// lifetimes vary and blocks return out of order. The same seed and table give the same sequence
// and checksum whichever allocator is passed in.
template <typename Alloc, typename Release>
uint64_t Churn(const uint32_t (&sizes)[8], Alloc&& alloc, Release&& release, uint32_t seed)
{
    // Static, so the tables stay off the stack and outlive the call; the next call relies on
    // finding every slot null.
    static void* slots[kSlots];
    static uint32_t slotSizes[kSlots];
    uint64_t checksum = 0;
    uint32_t state = seed;
    for (size_t i = 0; i < kSteps; ++i) {
        const uint32_t r = NextRandom(state);
        const size_t slot = r % kSlots;
        if (slots[slot]) {
            // Reads back the byte written at allocation, so that the block's memory is really
            // used.
            checksum += *static_cast<unsigned char*>(slots[slot]);
            release(slots[slot], slotSizes[slot]);
            slots[slot] = nullptr;
        } else {
            // Uses bits 12 to 14, which the slot choice leaves alone. For r = 0x5003 the slot is 3
            // and the index 5, which is 40 bytes in kGeneralSizes.
            const uint32_t size = sizes[(r >> 12) & 7];
            void* p = alloc(size);
            // Writes 16 bytes, the smallest size in either table; a smaller entry would be
            // overrun.
            std::memset(p, static_cast<int>(i), 16);
            slots[slot] = p;
            slotSizes[slot] = size;
        }
    }
    // Empties what the steps left behind, restoring the all-null state and letting the caller
    // delete its pool with no block outstanding.
    for (size_t s = 0; s < kSlots; ++s)
        if (slots[s]) {
            release(slots[s], slotSizes[s]);
            slots[s] = nullptr;
        }
    return checksum;
}

void InstallHost()
{
    gMoxFuncs.pfnMemAlloc = [](uint32_t size) -> void* { return std::malloc(size); };
    gMoxFuncs.pfnMemFree = [](void* block) { std::free(block); };
    gMoxFuncs.pfnMemFreeSize = [](void* block, uint32_t) { std::free(block); };
}

void BM_GeneralPoolChurn(benchmark::State& state)
{
    InstallHost();
    // Built once outside the timed loop, so later iterations reuse a pool that has already been
    // churned.
    DogmaAllocator* pool = new DogmaAllocator(256 * 1024, 256 * 1024, 4, 256, 0, false, 0, true, true);
    uint32_t seed = 1;
    for (auto _ : state) {
        const uint64_t sum = Churn(kGeneralSizes, [&](uint32_t n) { return pool->Alloc(n); },
                                   [&](void* p, uint32_t n) { pool->Free(p, n); }, seed++);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
    delete pool;
}

void BM_GCAllocatorChurn(benchmark::State& state)
{
    InstallHost();
    MoxValueGCAllocator* pool = new MoxValueGCAllocator(256 * 1024, 256 * 1024, 8, 128);
    uint32_t seed = 1;
    for (auto _ : state) {
        // The blocks hold no values, so they go back through the pool's plain free.
        const uint64_t sum = Churn(kGCSizes, [&](uint32_t n) { return pool->Alloc(n); },
                                   [&](void* p, uint32_t n) { pool->DogmaAllocator::Free(p, n); }, seed++);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
    delete pool;
}

void BM_GlibcMallocGeneralSizes(benchmark::State& state)
{
    // Starts at 1 as in the pool's benchmark, so both sides replay the same sequences iteration by
    // iteration.
    uint32_t seed = 1;
    for (auto _ : state) {
        const uint64_t sum = Churn(kGeneralSizes, [](uint32_t n) { return std::malloc(n); },
                                   [](void* p, uint32_t) { std::free(p); }, seed++);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
}

void BM_GlibcMallocGCSizes(benchmark::State& state)
{
    uint32_t seed = 1;
    for (auto _ : state) {
        const uint64_t sum = Churn(kGCSizes, [](uint32_t n) { return std::malloc(n); },
                                   [](void* p, uint32_t) { std::free(p); }, seed++);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
}

BENCHMARK(BM_GeneralPoolChurn);
BENCHMARK(BM_GlibcMallocGeneralSizes);
BENCHMARK(BM_GCAllocatorChurn);
BENCHMARK(BM_GlibcMallocGCSizes);

} // namespace
