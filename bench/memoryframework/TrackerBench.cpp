// Tracked allocations per second with few and with many live tracked blocks: the same
// allocate-and-free work through a tracked category, once beside 1,000 live blocks and once
// beside 1,000,000. Tracking should cost the same whatever the number of live blocks.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "packages/memoryframework/Category.h"
#include "packages/memoryframework/IAllocator.h"
#include "packages/memoryframework/MemoryFramework.h"
#include "packages/memoryframework/PPMallocHeap.h"
#include "packages/memoryframework/Tracker.h"
#include "tests/packages/memoryframework/RangeHeap.h"

namespace {

using namespace MemoryFramework;

using MemoryFrameworkTest::RangeHeap;

Allocator::IAllocator* MakeRangeHeap(const ParameterList& parameters)
{
    // Heaps live as long as the program: the benchmark builds the framework once.
    return new RangeHeap(static_cast<size_t>(parameters.GetNumber("size", 10, 0)), false);
}

// The framework with a tracked category "Cat" and the tracker's memory in "Dbg", built once;
// `live` holds the tracked blocks that stay allocated while a benchmark runs.
struct Setup {
    Setup()
    {
        Initialise();
        RegisterAllocatorType("PPMallocMutex", MakeRangeHeap);
        const char* text = "AddAllocator Heap PPMallocMutex [ size = 1024M ]\n"
                           "AddAllocator DebugHeap PPMallocMutex [ size = 512M ]\n"
                           "AddCategory Cat [ ]\n"
                           "AddCategoryAllocator Cat Heap [ tracking = 1 ]\n"
                           "AddCategory Dbg [ ]\n"
                           "AddCategoryAllocator Dbg DebugHeap [ ]\n"
                           "SetDebugCategory Dbg\n";
        ParseConfiguration(text, std::strlen(text));
        category = GetCategory("Cat");
    }
    // Grows or shrinks the set of live blocks to `count`.
    void Live(size_t count)
    {
        while (live.size() < count)
            live.push_back(category->Allocate(24, nullptr, kAllocPermanent, 16, 0));
        while (live.size() > count) {
            category->Free(live.back());
            live.pop_back();
        }
    }
    Category* category = nullptr;
    std::vector<void*> live;
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

// Each iteration allocates a batch of tracked blocks of mixed sizes and frees them again.
void BM_TrackedAllocations(benchmark::State& state)
{
    Setup& s = TheSetup();
    s.Live(static_cast<size_t>(state.range(0)));
    constexpr size_t kBatch = 256;
    void* batch[kBatch];
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i)
            batch[i] = s.category->Allocate(16 + (i * 40) % 600, nullptr, kAllocPermanent, 16, 0);
        for (size_t i = 0; i < kBatch; ++i)
            s.category->Free(batch[i]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
    state.counters["live_blocks"] = static_cast<double>(s.live.size());
}

BENCHMARK(BM_TrackedAllocations)->Arg(1000)->Arg(1000000);

} // namespace
