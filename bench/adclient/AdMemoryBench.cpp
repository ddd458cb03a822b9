// The advertising client's first-fit memory manager against the standard heap: the same churn of
// allocations and frees (sizes and order from one fixed sequence) on both sides. The manager hands
// out cleared memory (it clears every block it frees), so its peer is calloc and free; malloc and
// free, which clear nothing, show what the clearing costs.
#include <benchmark/benchmark.h>

#include "packages/adclient/VastaMemoryManager.h"

#include <cstdlib>
#include <random>
#include <vector>

using namespace VastaAdClient3;

namespace {

struct AdChurnStep {
    uint32_t size; // 0: free the slot
    uint32_t slot;
};

// Up to 64 blocks alive of 8 to 520 bytes, as the client's objects, list nodes and texts are.
const std::vector<AdChurnStep>& AdChurn()
{
    static std::vector<AdChurnStep> steps = [] {
        std::vector<AdChurnStep> s;
        std::mt19937 rng(36108);
        std::vector<bool> live(64, false);
        for (int i = 0; i < 4096; ++i) {
            uint32_t slot = rng() % 64;
            s.push_back({live[slot] ? 0u : uint32_t(8u + rng() % 513u), slot});
            live[slot] = !live[slot];
        }
        for (uint32_t k = 0; k < 64; ++k)
            if (live[k])
                s.push_back({0, k});
        return s;
    }();
    return steps;
}

template <class Alloc, class Free>
void AdRunChurn(benchmark::State& state, Alloc alloc, Free free)
{
    const auto& steps = AdChurn();
    void* slots[64] = {};
    for (auto _ : state) {
        for (const AdChurnStep& s : steps) {
            if (s.size != 0) {
                slots[s.slot] = alloc(s.size);
                benchmark::DoNotOptimize(slots[s.slot]);
            } else {
                free(slots[s.slot]);
                slots[s.slot] = nullptr;
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(steps.size()));
}

void BM_AdMemoryManagerChurn(benchmark::State& state)
{
    std::vector<uint8_t> buffer(1 << 18);
    CVastaMemoryManager* m = CVastaMemoryManager::Create(buffer.data(), uint32_t(buffer.size()));
    if (m == nullptr) {
        state.SkipWithError("no manager");
        return;
    }
    AdRunChurn(state, [m](size_t n) { return m->Allocate(n); }, [m](void* p) { m->Free(p); });
    CVastaMemoryManager::Shutdown();
}
BENCHMARK(BM_AdMemoryManagerChurn);

void BM_AdMallocChurn(benchmark::State& state)
{
    AdRunChurn(state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_AdMallocChurn);

void BM_AdCallocChurn(benchmark::State& state)
{
    AdRunChurn(state, [](size_t n) { return std::calloc(1, n); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_AdCallocChurn);

} // namespace

BENCHMARK_MAIN();
