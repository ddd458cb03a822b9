// Quads through the immediate quad renderer against glibc memcpy of the same vertex bytes. Each
// iteration is one frame of 1,000 separate textured quads (a front-end screen's worth) in one
// batch: ours rotates the frame, converts every corner's colour, clamps and scales its texture
// coordinates, searches the six latest vertices for a duplicate, writes the vertex and its index
// and closes the batch into a record; the peer copies the 4 x 10 floats per quad the batch ends
// up holding. The counter quads_per_ms is the rate per millisecond.
#include "game/render/device/eTextures.h"
#include "game/render/device/effects/SimpleDeferredRenderer.h"
#include "game/render/device/effects/ePoly.h"
#include "game/render/device/effects/eRenderSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kQuads = 1000;
constexpr size_t kBytesPerQuad = 4 * 10 * sizeof(float);

std::vector<ePoly> Quads()
{
    std::vector<ePoly> quads(kQuads);
    for (int i = 0; i < kQuads; ++i) {
        const float x = float(i % 40) * 30.0f, y = float(i / 40) * 28.0f;
        const float xy[4][2] = {{x, y}, {x + 24, y}, {x + 24, y + 24}, {x, y + 24}};
        for (int c = 0; c < 4; ++c) {
            quads[size_t(i)].corners[c][0] = xy[c][0];
            quads[size_t(i)].corners[c][1] = xy[c][1];
            quads[size_t(i)].colours[c][0] = uint8_t(i);
        }
    }
    return quads;
}

eDisplayFacts WideFacts()
{
    return eDisplayFacts{};
}

void BM_QuadRendererFrame(benchmark::State& state)
{
    eSetDisplayFactsSource(&WideFacts);
    SimpleDeferredRenderer renderer;
    renderer.InitPools(SimpleDeferredRenderer::kQuadBudgetLarge, SimpleDeferredRenderer::kIndexBudget, true);
    eTextureInfo texture;
    texture.width = 256;
    texture.height = 256;
    const std::vector<ePoly> quads = Quads();
    for (auto _ : state) {
        renderer.BeginFrame();
        renderer.Begin();
        renderer.SetTexture(&texture);
        for (const ePoly& q : quads)
            renderer.AddPoly(q);
        benchmark::DoNotOptimize(renderer.SubmitBatch());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
    state.counters["quads_per_ms"] = benchmark::Counter(double(kQuads) / 1000.0, benchmark::Counter::kIsIterationInvariantRate);
    eSetDisplayFactsSource(nullptr);
}
BENCHMARK(BM_QuadRendererFrame);

void BM_MemcpyQuadVertices(benchmark::State& state)
{
    std::vector<uint8_t> source(kQuads * kBytesPerQuad, 0x3F);
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i)
            std::memcpy(target.data() + size_t(i) * kBytesPerQuad, source.data() + size_t(i) * kBytesPerQuad,
                        kBytesPerQuad);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
    state.counters["quads_per_ms"] = benchmark::Counter(double(kQuads) / 1000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MemcpyQuadVertices);

} // namespace

BENCHMARK_MAIN();
