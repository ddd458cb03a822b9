// Object-state store churn: the same seeded sequence of span allocations (saved and temporary, 1
// to 96 bytes, 128 keys) and frees, run on the gameplay manager's 16 KB object-state store (spans
// bumped in the buffer, compacted in place when it fills) and on glibc malloc/free of the same
// sizes. Each allocation writes its bytes, as the owners of object state do. "StoreVsMalloc" runs
// both in every iteration and reports store time / malloc time as "ratio" (below 1: the store is
// faster).
#include "game/gameplay/manager/GStateBlock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kKeys = 128;
constexpr uint32_t kSteps = 4096;

struct ChurnStep {
    uint32_t key;
    uint32_t size; // 0: free
    bool saved;
};

// The churn: two allocations for every free, on a fixed seed.
std::vector<ChurnStep> MakeChurn()
{
    std::vector<ChurnStep> steps;
    steps.reserve(kSteps);
    uint32_t state = 0x2545F491u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (uint32_t i = 0; i < kSteps; ++i) {
        const uint32_t r = next();
        ChurnStep s;
        s.key = r % kKeys;
        s.size = (r % 3u == 0u) ? 0u : 1u + (next() % 96u);
        s.saved = (next() & 1u) != 0;
        steps.push_back(s);
    }
    return steps;
}

struct alignas(16) StoreBuffer {
    uint8_t bytes[16384];
};

class StoreChurn {
public:
    StoreChurn() : mBuffer(std::make_unique<StoreBuffer>()) { mStore.SetBuffer(mBuffer->bytes, sizeof(mBuffer->bytes)); }
    uint64_t Run(const std::vector<ChurnStep>& steps)
    {
        uint64_t sum = 0;
        for (const ChurnStep& s : steps) {
            if (s.size == 0) {
                mStore.FreeSpan(s.key);
                continue;
            }
            uint8_t* data = mStore.AllocSpan(s.key, s.size, s.saved);
            if (data != nullptr) {
                std::memset(data, int(s.key), s.size);
                sum += data[s.size - 1];
            }
        }
        mStore.Reset();
        return sum;
    }
    uint32_t Compactions() const { return mStore.CompactionCount(); }

private:
    std::unique_ptr<StoreBuffer> mBuffer;
    GObjectStateStore mStore;
};

class MallocChurn {
public:
    uint64_t Run(const std::vector<ChurnStep>& steps)
    {
        uint64_t sum = 0;
        for (const ChurnStep& s : steps) {
            std::free(mBlocks[s.key]);
            mBlocks[s.key] = nullptr;
            if (s.size == 0)
                continue;
            auto* data = static_cast<uint8_t*>(std::malloc(s.size));
            if (data != nullptr) {
                std::memset(data, int(s.key), s.size);
                sum += data[s.size - 1];
            }
            mBlocks[s.key] = data;
        }
        for (void*& block : mBlocks) {
            std::free(block);
            block = nullptr;
        }
        return sum;
    }

private:
    void* mBlocks[kKeys] = {};
};

void BM_StoreChurn(benchmark::State& state)
{
    const std::vector<ChurnStep> steps = MakeChurn();
    StoreChurn churn;
    for (auto _ : state)
        benchmark::DoNotOptimize(churn.Run(steps));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(steps.size()));
    state.counters["compactions"] = double(churn.Compactions()) / double(state.iterations());
}
BENCHMARK(BM_StoreChurn);

void BM_MallocChurn(benchmark::State& state)
{
    const std::vector<ChurnStep> steps = MakeChurn();
    MallocChurn churn;
    for (auto _ : state)
        benchmark::DoNotOptimize(churn.Run(steps));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(steps.size()));
}
BENCHMARK(BM_MallocChurn);

void BM_StoreVsMalloc(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<ChurnStep> steps = MakeChurn();
    StoreChurn store;
    MallocChurn heap;
    double storeSeconds = 0.0;
    double mallocSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(store.Run(steps));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(heap.Run(steps));
        const auto t2 = Clock::now();
        storeSeconds += std::chrono::duration<double>(t1 - t0).count();
        mallocSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = mallocSeconds > 0.0 ? storeSeconds / mallocSeconds : 0.0;
}
BENCHMARK(BM_StoreVsMalloc);

} // namespace
