// File-queue throughput: 200 small reads of one file queued and serviced until every completion has
// run, with read merging on and off. The device holds the file in memory and lands each read at
// once, so the figure is the queue's own cost (sorting, merging, collection, completions) per read;
// the "device_reads" counter shows how many reads reached the device.
#include "game/core/memory/PoolTable.h"
#include "game/engine/services/FileQueue.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kReads = 200;
constexpr uint32_t kReadSize = 512;
constexpr uint32_t kStride = 1536; // neighbouring reads, 1 KB apart

class MemoryDevice final : public IFileQueueDevice {
public:
    std::vector<uint8_t> file = std::vector<uint8_t>(kReads * kStride + 4096, 0x5A);
    struct Landing {
        void (*done)(void*, bool);
        void* context;
    };
    std::vector<Landing> landed;
    int64_t reads = 0;

    void* Open(const char*) override { return &file; }
    int64_t Size(void*) override { return int64_t(file.size()); }
    bool ReadAsync(void*, uint32_t position, void* destination, uint32_t count, void (*done)(void*, bool),
                   void* context) override
    {
        std::memcpy(destination, file.data() + position, count);
        landed.push_back({done, context});
        ++reads;
        return true;
    }
    void Close(void*) override {}
    void RunCompletions() override
    {
        std::vector<Landing> ready;
        ready.swap(landed);
        for (const Landing& l : ready)
            l.done(l.context, true);
    }
    void Sleep(uint32_t) override {}
    double NowSeconds() override { return 0.0; }
};

// Pool 0 served from a static arena that empties whenever its last block is freed.
struct Arena {
    alignas(64) static inline uint8_t memory[8 << 20];
    static inline size_t used = 0;
    static inline int live = 0;
    static void* Allocate(void*, size_t size, const char*, int, uint32_t)
    {
        size_t at = (used + 63) & ~size_t(63);
        if (at + size > sizeof memory)
            return nullptr;
        used = at + size;
        ++live;
        return memory + at;
    }
    static void Free(void*, void*)
    {
        if (--live == 0)
            used = 0;
    }
    static int Largest(void*) { return 8 << 20; }
};

int gCompleted = 0;

void BM_FileQueue(benchmark::State& state)
{
    const bool merging = state.range(0) != 0;
    bPoolOverride pool;
    pool.name = "bench";
    pool.rangeStart = reinterpret_cast<uintptr_t>(Arena::memory);
    pool.rangeSize = sizeof Arena::memory;
    pool.allocate = &Arena::Allocate;
    pool.free = &Arena::Free;
    pool.largestFree = &Arena::Largest;
    pool.totalFree = &Arena::Largest;
    bSetPoolOverride(0, &pool);
    MemoryDevice device;
    SetFileQueueDevice(&device);
    ResetFileQueue();
    SetQueuedFileMerging(merging);
    std::vector<uint8_t> buffer(kReads * kReadSize);
    for (auto _ : state) {
        gCompleted = 0;
        for (int i = 0; i < kReads; ++i)
            QueueFileRead(buffer.data() + i * kReadSize, "TRACKS\\L2RA.BUN", uint32_t(i) * kStride, kReadSize,
                          [](void*, int32_t) { ++gCompleted; }, nullptr);
        ServiceQueuedFilesUntilIdle();
        benchmark::DoNotOptimize(gCompleted);
    }
    state.counters["device_reads"] =
        benchmark::Counter(double(device.reads) / double(state.iterations()), benchmark::Counter::kDefaults);
    state.SetItemsProcessed(state.iterations() * kReads);
    SetFileQueueDevice(nullptr);
    ResetFileQueue();
    bResetPoolTable();
}
BENCHMARK(BM_FileQueue)->ArgName("merging")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
