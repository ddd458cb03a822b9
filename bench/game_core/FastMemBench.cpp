// The small-block allocator against the C library's malloc and calloc and the general heap, under
// the same churn of small blocks (1-1,024 bytes, most below 128) whose sizes are known at free.
#include "game/core/memory/FastMem.h"
#include "game/core/memory/QvAllocator.h"
#include "packages/memoryframework/PPMallocHeap.h"

#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Runs one random sequence of allocations and frees through four allocators and reports steps per
// second. Churn does the work and knows an allocator only as a pair of callables, so the
// benchmarks differ just in setup, teardown and the lambdas they pass. Seeds start at 1 in each
// benchmark and rise by one per iteration, which gives the allocators the same sizes in the same
// order. Churn's slot table outlives a call and has to be empty again before the allocator behind
// it goes away.
constexpr size_t kSlots = 4096;
constexpr size_t kSteps = 200000;

// A linear congruential step modulo 2^32. Its lowest bits repeat with very short periods, so the
// bottom 8 are dropped and 24 remain. State 1 becomes 1,015,568,748 and returns 3,967,065, which
// picks slot 2,137 of 4,096.
uint32_t NextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Draws twice: the first number picks the range, the second the size. 80 in 100 sizes fall in 1 to
// 128, the rest in 129 to 1,024.
size_t PickSize(uint32_t& state)
{
    const uint32_t r = NextRandom(state) % 100;
    if (r < 80)
        return 1 + NextRandom(state) % 128;
    return 129 + NextRandom(state) % 896;
}

// alloc must return a writable block of at least the requested size; release gets the same size
// back. The static tables are separate for each pair of callable types.
template <typename Alloc, typename Release>
uint64_t Churn(Alloc&& alloc, Release&& release, uint32_t seed)
{
    static void* blocks[kSlots];
    static size_t sizes[kSlots];
    uint64_t checksum = 0;
    uint32_t state = seed;
    for (size_t i = 0; i < kSteps; ++i) {
        const size_t slot = NextRandom(state) % kSlots;
        // A step toggles its slot, freeing a full one and filling an empty one, so the table
        // settles at about half full.
        if (blocks[slot]) {
            checksum += *static_cast<unsigned char*>(blocks[slot]);
            release(blocks[slot], sizes[slot]);
            blocks[slot] = nullptr;
        } else {
            const size_t size = PickSize(state);
            void* p = alloc(size);
            // Touches at most the first 32 bytes, and fewer when the block is smaller. The first
            // byte is read back into the checksum at release.
            std::memset(p, static_cast<int>(i), size < 32 ? size : 32);
            blocks[slot] = p;
            sizes[slot] = size;
        }
    }
    // Empties the table so that the next call, perhaps with a newly built allocator, is not handed
    // blocks from an older one.
    for (size_t slot = 0; slot < kSlots; ++slot) {
        if (blocks[slot]) {
            release(blocks[slot], sizes[slot]);
            blocks[slot] = nullptr;
        }
    }
    return checksum;
}

// Arena blocks for the benchmark's FastMem come from the C heap.
class MallocSource : public Qv::Allocator::IAllocator {
public:
    // aligned_alloc is given a multiple of its alignment, so the size is rounded up to 128: a
    // request for 200 becomes 256.
    void* Alloc(size_t size, const Qv::Allocator::Request*) override { return std::aligned_alloc(128, (size + 127) & ~size_t(127)); }
    void Free(void* block) override { std::free(block); }
    // The counts are constant because the object lives on the benchmark's stack and must not
    // delete itself.
    int AddRef() override { return 1; }
    int Release() override { return 1; }
};

void BM_FastMem(benchmark::State& state)
{
    // Declared before the FastMem that draws on it, so it is destroyed after it.
    MallocSource source;
    FastMem fast(0, "bench", 0);
    fast.Init(&source, 4u << 20, "bench", 0x2000);
    uint32_t seed = 1;
    for (auto _ : state) {
        const uint64_t sum = Churn([&](size_t n) { return fast.Alloc(n, nullptr); },
                                   [&](void* p, size_t n) { fast.Free(p, n, nullptr); }, seed++);
        benchmark::DoNotOptimize(sum);
    }
    // An item is one step, either an allocation or a free; the final emptying of the table is not
    // counted.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
    fast.Release();
}

void BM_GlibcMalloc(benchmark::State& state)
{
    uint32_t seed = 1;
    for (auto _ : state) {
        const uint64_t sum = Churn([](size_t n) { return std::malloc(n); }, [](void* p, size_t) { std::free(p); }, seed++);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
}

// FastMem hands out zero-filled blocks: calloc is the like-for-like peer.
void BM_GlibcCalloc(benchmark::State& state)
{
    uint32_t seed = 1;
    for (auto _ : state) {
        const uint64_t sum = Churn([](size_t n) { return std::calloc(1, n); }, [](void* p, size_t) { std::free(p); }, seed++);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
}

void BM_GeneralHeap(benchmark::State& state)
{
    constexpr size_t kCore = size_t(64) << 20;
    void* core = mmap(nullptr, kCore, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (core == MAP_FAILED) {
        state.SkipWithError("no memory for the heap");
        return;
    }
    {
        // The inner scope ends the heap's lifetime before munmap takes away the memory it manages.
        MemoryFramework::PPMallocHeap heap;
        heap.Construct(core, kCore, false, false);
        heap.SetOption(MemoryFramework::PPMallocHeap::kOptionMayGrow, 0);
        uint32_t seed = 1;
        for (auto _ : state) {
            const uint64_t sum = Churn([&](size_t n) { return heap.Malloc(n); }, [&](void* p, size_t) { heap.Free(p); },
                                       seed++);
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
        heap.Destroy();
    }
    munmap(core, kCore);
}

BENCHMARK(BM_FastMem);
BENCHMARK(BM_GlibcMalloc);
BENCHMARK(BM_GlibcCalloc);
BENCHMARK(BM_GeneralHeap);

} // namespace
