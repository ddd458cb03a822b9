// The vinyl painter's stages on a 512 x 512 skin and the palette quantiser on a 512 x 512 skin,
// each as a share of a 1/60 s frame (frame_share_pct). No outside peer: each figure is paired
// with a plain pass over the same skin memory (a copy of the canvas), the least any per-pixel
// stage costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "formats/VinylWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/render/cars/vinyl/PaletteQuantize.h"
#include "game/render/cars/vinyl/VinylRasterizer.h"

namespace {

using namespace VinylSystem;

constexpr int kSkin = 512;
constexpr double kFrameNs = 1e9 / 60.0;

struct PainterBenchSetup {
    PainterBenchSetup()
        : pixels(size_t(kSkin) * kSkin * 4, 0x30), fill(Rasterizer::MaskWords(kSkin, kSkin)), outline(fill.size()),
          stroke(fill.size()), floats(Rasterizer::FloatCount(kSkin, kSkin))
    {
        nrtools::VinylPackDesc d;
        d.key = 0xBE7C0001u;
        nrtools::VinylShapeDesc s;
        nrtools::AddVinylRectanglePath(s, 0.15f, 0.2f, 0.85f, 0.8f);
        nrtools::AddVinylRectanglePath(s, 0.3f, 0.35f, 0.7f, 0.65f);
        s.fill = 0xFFC02040u;
        s.outline = nrtools::VinylOutlineDesc{0xFF101010u, 0.01f, 2};
        s.shadow = nrtools::VinylShadowDesc{0x80000000u, 0.01f, 0.015f, 0.01f};
        s.edgeBand = nrtools::VinylEdgeBandDesc{0xA0FFFFFFu, 1, 0.03f, 0.4f};
        s.offsetEdgeBand = nrtools::VinylOffsetEdgeBandDesc{0x60000000u, 0.005f, 0.005f, 0.02f, 0.5f};
        s.gradient = nrtools::VinylGradientDesc{30.0f, 0x80FF0000u, 0xFF0000FFu, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
        d.shapes.push_back(s);
        chunk = nrtools::VinylPackChunk(d);
        LoadVinylPack(bChunk::At(chunk.data()));
        pack = FindVinylPack(d.key);
        canvas.pixels = pixels.data();
        canvas.width = canvas.height = canvas.pitch = kSkin;
    }
    // A rasteriser standing at `stage` of the shape, every earlier stage run.
    void Prepare(Rasterizer& r, int stage)
    {
        r = Rasterizer();
        r.Init(kSkin, kSkin);
        r.AttachMemory(fill.data(), outline.data(), stroke.data(), floats.data());
        r.canvas = &canvas;
        r.vinyl = pack;
        r.transform = Transform::FromScaleRotation(0.9f, 0.9f, 0.05f, 0.05f, 0.1f);
        while (r.stage < stage) {
            r.RunStage();
            r.NextStage();
        }
    }
    std::vector<uint8_t> chunk;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> fill, outline, stroke;
    std::vector<float> floats;
    BitMap32 canvas;
    const VinylPack* pack = nullptr;
};

PainterBenchSetup& Setup()
{
    static PainterBenchSetup setup;
    return setup;
}

// Time per iteration as a percentage of the 1/60 s frame.
struct PainterFrameShare {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    int64_t iterations = 0;
    void Report(benchmark::State& state) const
    {
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count();
        state.counters["frame_share_pct"] = iterations > 0 ? 100.0 * ns / (double(iterations) * kFrameNs) : 0.0;
    }
};

void BM_PainterStage(benchmark::State& state)
{
    PainterBenchSetup& s = Setup();
    const int stage = int(state.range(0));
    Rasterizer r;
    s.Prepare(r, stage);
    PainterFrameShare share;
    for (auto _ : state) {
        r.stage = stage;
        r.RunStage();
        benchmark::DoNotOptimize(s.pixels.data());
        ++share.iterations;
    }
    share.Report(state);
}
BENCHMARK(BM_PainterStage)->DenseRange(1, 14);

void BM_PaletteQuantize512(benchmark::State& state)
{
    PainterBenchSetup& s = Setup();
    Rasterizer r;
    s.Prepare(r, 15);
    std::vector<uint8_t> indices(size_t(kSkin) * kSkin);
    std::vector<uint8_t> scratch(kQuantizeScratchBytes);
    uint32_t palette[256];
    PainterFrameShare share;
    for (auto _ : state) {
        PaletteQuantize(s.canvas, indices.data(), palette, 256, scratch.data(), scratch.size());
        benchmark::DoNotOptimize(indices.data());
        ++share.iterations;
    }
    share.Report(state);
}
BENCHMARK(BM_PaletteQuantize512);

// The peer: one plain copy of the 512 x 512 skin.
void BM_SkinCopy512(benchmark::State& state)
{
    PainterBenchSetup& s = Setup();
    std::vector<uint8_t> copy(s.pixels.size());
    PainterFrameShare share;
    for (auto _ : state) {
        std::memcpy(copy.data(), s.pixels.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        ++share.iterations;
    }
    share.Report(state);
}
BENCHMARK(BM_SkinCopy512);
// The same copy once per stage argument, so every stage's run meets a peer run of its number.
void BM_SkinCopyPerStage(benchmark::State& state) { BM_SkinCopy512(state); }
BENCHMARK(BM_SkinCopyPerStage)->DenseRange(1, 14);

} // namespace

BENCHMARK_MAIN();
