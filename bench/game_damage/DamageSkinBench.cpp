// Skinning a render mesh to a bent damage lattice: 20,000 32-byte vertices bound to a panel of
// 200 lattice faces, moved each iteration by their faces' matrices into an output buffer (the
// per-frame work of a car's damaged part). No Debian peer does this work; the figure stands alone.
#include "game/damage/DamageSkin.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 11;          // 11 x 11 particles, 10 x 10 quads, 200 faces
constexpr std::size_t kVertices = 20000;

void BM_SkinMesh20000(benchmark::State& state)
{
    std::vector<float> positions;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            positions.insert(positions.end(), {0.2f * float(x), 0.0f, 0.2f * float(y)});
    DamageSettings settings;
    settings.SetDefaults();
    DeformLattice lattice;
    if (!lattice.BuildLattice(reinterpret_cast<const float(*)[3]>(positions.data()), kSide * kSide, {}, {}, nullptr, 0,
                              settings, true)) {
        state.SkipWithError("lattice");
        return;
    }
    std::vector<uint32_t> indices;
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const uint32_t a = uint32_t(y * kSide + x), b = a + 1, c = a + kSide + 1, d = a + kSide;
            indices.insert(indices.end(), {a, b, c, a, c, d});
        }
    DamageSkin skin;
    if (!BuildDamageSkin(skin, lattice, indices.data(), indices.size())) {
        state.SkipWithError("skin");
        return;
    }
    // Vertices scattered over the panel (render space), unit directions.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> along(0.0f, 2.0f);
    std::vector<uint8_t> source(kVertices * kSkinVertexStride, 0);
    for (std::size_t v = 0; v < kVertices; ++v) {
        const float lx = along(random), lz = along(random);
        const SkinVec3 r = LatticeToRender(std::array<float, 3>{lx, 0.0f, lz}.data());
        const int16_t values[16] = {int16_t(r[0] * 3276.7f), int16_t(r[1] * 3276.7f), int16_t(r[2] * 3276.7f), 0,
                                    1, 2, 3, 4, 32767, 0, 0, 0, 0, 32767, 0, 0};
        std::memcpy(source.data() + v * kSkinVertexStride, values, sizeof(values));
    }
    std::vector<SkinRecord> records(kVertices);
    BindVerticesToSkin(skin, lattice, 0.2f, source.data(), kVertices, records.data());
    // Bend the panel: a dent in its middle.
    for (int i = 0; i < kSide * kSide; ++i) {
        float* p = lattice.Particles()[i].position;
        p[1] = -0.1f * std::exp(-((p[0] - 1.0f) * (p[0] - 1.0f) + (p[2] - 1.0f) * (p[2] - 1.0f)));
        lattice.Particles()[i].damage = -p[1] * 5.0f;
    }
    SetDamageFrameCounterSource(+[]() -> uint32_t { return 1; });
    lattice.MarkChanged();
    UpdateFaceMatrices(skin, lattice);
    SetDamageFrameCounterSource(nullptr);
    std::vector<uint8_t> out(source.size());
    double ns = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SkinMesh(skin, source.data(), records.data(), kVertices, out.data(), true, true);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        ns += double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kVertices));
    state.counters["ns_per_vertex"] = ns / (double(state.iterations()) * double(kVertices));
}
BENCHMARK(BM_SkinMesh20000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
