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

namespace {

using namespace MemoryFramework;

// A general heap over one reserved range, with the statistics updates categories expect.
class RangeHeap final : public Allocator::IAllocator {
public:
    explicit RangeHeap(size_t size) : mSize(size)
    {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        mBase = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        if (mBase) {
            mHeap.Construct(mBase, size, false, false);
            mHeap.SetOption(PPMallocHeap::kOptionMayGrow, 0);
        }
    }
    size_t GetBlockSize(const void* block) override
    {
        if (!Contains(block))
            return 0;
        std::lock_guard<std::mutex> lock(mLock);
        return mHeap.GetUsableSize(block);
    }
    void* AllocAligned(CategoryAllocatorEntry& entry, size_t size, uint32_t, size_t alignment, size_t offset) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        void* p = mHeap.Memalign(size, alignment, offset, 0);
        if (p)
            entry.RecordAlloc(mHeap.GetChunkSize(p) & 0x7FFFFFF8u);
        return p;
    }
    void* Alloc(CategoryAllocatorEntry& entry, size_t size) override
    {
        return AllocAligned(entry, size, 1, entry.defaultAlignment, 0);
    }
    size_t Free(CategoryAllocatorEntry& entry, void* block) override
    {
        if (!Contains(block))
            return 0;
        std::lock_guard<std::mutex> lock(mLock);
        size_t usable = mHeap.GetUsableSize(block);
        entry.RecordFree(mHeap.GetChunkSize(block) & 0x7FFFFFF8u);
        mHeap.Free(block);
        return usable;
    }
    bool Contains(const void* address) const override
    {
        auto a = reinterpret_cast<uintptr_t>(address);
        auto b = reinterpret_cast<uintptr_t>(mBase);
        return mBase && a >= b && a - b < mSize;
    }
    void Lock() override { mLock.lock(); }
    void Unlock() override { mLock.unlock(); }
    bool GetLargestFree(size_t& size) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        size = mHeap.GetLargestFreeBlock(false);
        return true;
    }

private:
    char* mBase = nullptr;
    size_t mSize = 0;
    std::mutex mLock;
    PPMallocHeap mHeap;
};

Allocator::IAllocator* MakeRangeHeap(const ParameterList& parameters)
{
    // Heaps live as long as the program: the benchmark builds the framework once.
    return new RangeHeap(static_cast<size_t>(parameters.GetNumber("size", 10, 0)));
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
