// Buffer-manager churn against glibc malloc/free. Each iteration releases one live block and
// allocates another of a seeded random size, with about 1,200 blocks live: ours through the buffer
// manager's vertex-pool blocks (the best-fit block allocator of a 5 MB pool, 32-byte vertices),
// the peer through malloc/free of the same byte sizes. Both sides use the same size sequence.
#include "BenchNullDevice.h"
#include "game/render/device/eD3DBufferManager.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kLive = 1200;
constexpr uint32_t kStride = 32;

std::vector<uint32_t> ChurnSizes()
{
    std::mt19937 rng(20261220u);
    std::vector<uint32_t> sizes(1 << 16);
    for (uint32_t& s : sizes)
        s = (1 + rng() % 96) * kStride; // 32 .. 3,072 bytes
    return sizes;
}

void BM_BufferManagerChurn(benchmark::State& state)
{
    BenchNullDevice dev;
    eClaimRenderThreadRoleForTests(true);
    auto manager = std::make_unique<eD3DBufferManager>(dev.device);
    const std::vector<uint32_t> sizes = ChurnSizes();
    struct Live {
        int32_t key, offset;
    };
    std::vector<Live> live(kLive);
    size_t next = 0;
    for (Live& l : live)
        l.key = manager->AllocateVertexBlock(kStride, sizes[next++ & 0xFFFF], &l.offset);
    size_t victim = 0;
    for (auto _ : state) {
        Live& l = live[victim];
        manager->ReleaseVertexBlock(l.key, l.offset);
        l.key = manager->AllocateVertexBlock(kStride, sizes[next++ & 0xFFFF], &l.offset);
        benchmark::DoNotOptimize(l.offset);
        victim = (victim + 7) % kLive;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pools"] = double(manager->VertexPoolCount());
    manager.reset();
    eClaimRenderThreadRoleForTests(false);
}
BENCHMARK(BM_BufferManagerChurn);

void BM_GlibcMallocChurn(benchmark::State& state)
{
    const std::vector<uint32_t> sizes = ChurnSizes();
    std::vector<void*> live(kLive);
    size_t next = 0;
    for (void*& p : live)
        p = std::malloc(sizes[next++ & 0xFFFF]);
    size_t victim = 0;
    for (auto _ : state) {
        std::free(live[victim]);
        live[victim] = std::malloc(sizes[next++ & 0xFFFF]);
        benchmark::DoNotOptimize(live[victim]);
        victim = (victim + 7) % kLive;
    }
    state.SetItemsProcessed(state.iterations());
    for (void* p : live)
        std::free(p);
}
BENCHMARK(BM_GlibcMallocChurn);

} // namespace

BENCHMARK_MAIN();
