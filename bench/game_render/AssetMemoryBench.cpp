// Render-asset memory against glibc.
// Frame allocations: each iteration is one frame in which 1..4 threads (the benchmark thread and
// helpers released by a barrier) each take 1,000 blocks of 16..256 bytes; ours takes them from the
// frame buffer (one atomic add each) and swaps halves at the end of the frame, the peer mallocs the
// same sizes and frees them at the end of the frame.
// Pool churn: a seeded sequence of allocations (128 B .. 64 KB) and frees over a live set of about
// 200 blocks; ours from a TSMemoryPool of 64 MB (best fit, low-end and top placements as the
// streamer and the pack managers use them), the peer glibc malloc/free of the same sizes.
#include "game/render/device/assets/TSMemoryPool.h"
#include "game/render/device/eFrameMalloc.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kBlocksPerThread = 1000;

uint32_t BenchFrameSize(int i) { return 16u + uint32_t((i * 37) % 241); }

// Runs `frame(thread)` on `threads` threads per iteration; `endFrame` on the benchmark thread after.
template <typename Frame, typename EndFrame>
void BenchFrames(benchmark::State& state, int threads, Frame frame, EndFrame endFrame)
{
    std::barrier start(threads), finish(threads);
    std::atomic<bool> quit{false};
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back([&, t] {
            for (;;) {
                start.arrive_and_wait();
                if (quit.load())
                    return;
                frame(t);
                finish.arrive_and_wait();
            }
        });
    for (auto _ : state) {
        start.arrive_and_wait();
        frame(0);
        finish.arrive_and_wait();
        endFrame();
    }
    quit.store(true);
    start.arrive_and_wait();
    for (auto& h : helpers)
        h.join();
    state.SetItemsProcessed(state.iterations() * threads * kBlocksPerThread);
}

void BM_FrameMallocThreads(benchmark::State& state)
{
    const int threads = int(state.range(0));
    eFrameMallocBuffer::Init(2 * 4 * kBlocksPerThread * 272, 0);
    std::atomic<uint64_t> misses{0};
    BenchFrames(
        state, threads,
        [&](int) {
            for (int i = 0; i < kBlocksPerThread; ++i) {
                void* p = eFrameMalloc(BenchFrameSize(i));
                if (!p)
                    misses.fetch_add(1, std::memory_order_relaxed);
                benchmark::DoNotOptimize(p);
            }
        },
        [] { eFrameMallocBuffer::Swap(); });
    eFrameMallocBuffer::Free();
    if (misses.load() != 0)
        state.SkipWithError("the frame buffer overflowed");
}

void BM_GlibcMallocThreads(benchmark::State& state)
{
    const int threads = int(state.range(0));
    std::vector<std::vector<void*>> held(static_cast<size_t>(threads), std::vector<void*>(kBlocksPerThread));
    BenchFrames(
        state, threads,
        [&](int t) {
            std::vector<void*>& mine = held[size_t(t)];
            for (int i = 0; i < kBlocksPerThread; ++i) {
                mine[size_t(i)] = std::malloc(BenchFrameSize(i));
                benchmark::DoNotOptimize(mine[size_t(i)]);
            }
            for (void* p : mine)
                std::free(p);
        },
        [] {});
}

BENCHMARK(BM_FrameMallocThreads)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_GlibcMallocThreads)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

struct ChurnStep {
    bool allocate;
    uint32_t size;   // allocate
    uint32_t slot;   // which live slot to fill or free
    int placement;   // 0 best fit, 1 low end, 2 top
};

const std::vector<ChurnStep>& BenchChurnSteps()
{
    static const std::vector<ChurnStep> steps = [] {
        std::vector<ChurnStep> out;
        std::mt19937 rng(1220);
        std::vector<bool> live(256, false);
        for (int i = 0; i < 20000; ++i) {
            const uint32_t slot = uint32_t(rng() % 256);
            if (live[slot]) {
                out.push_back({false, 0, slot, 0});
                live[slot] = false;
            } else {
                out.push_back({true, uint32_t(128u + rng() % (64u * 1024)), slot, int(rng() % 3)});
                live[slot] = true;
            }
        }
        for (uint32_t s = 0; s < 256; ++s)
            if (live[s])
                out.push_back({false, 0, s, 0});
        return out;
    }();
    return steps;
}

void BM_TSMemoryPoolChurn(benchmark::State& state)
{
    constexpr size_t kArea = 64u << 20;
    void* area = std::aligned_alloc(128, kArea);
    TSMemoryPool pool(area, kArea);
    const std::vector<ChurnStep>& steps = BenchChurnSteps();
    std::vector<void*> slots(256, nullptr);
    for (auto _ : state) {
        for (const ChurnStep& s : steps) {
            if (s.allocate)
                slots[s.slot] = pool.Allocate(s.size, nullptr, "churn", s.placement == 0, s.placement == 1);
            else
                pool.Free(slots[s.slot]);
        }
    }
    if (pool.GetBlocksInUse() != 0)
        state.SkipWithError("blocks left in use");
    state.SetItemsProcessed(state.iterations() * int64_t(steps.size()));
    std::free(area);
}

void BM_GlibcChurn(benchmark::State& state)
{
    const std::vector<ChurnStep>& steps = BenchChurnSteps();
    std::vector<void*> slots(256, nullptr);
    for (auto _ : state) {
        for (const ChurnStep& s : steps) {
            if (s.allocate) {
                slots[s.slot] = std::malloc(s.size);
                benchmark::DoNotOptimize(slots[s.slot]);
            } else {
                std::free(slots[s.slot]);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(steps.size()));
}

BENCHMARK(BM_TSMemoryPoolChurn);
BENCHMARK(BM_GlibcChurn);

} // namespace

BENCHMARK_MAIN();
