// Sprite-list fills against glibc memcpy of the same vertex bytes. Ours: one frame of the spark
// list, 2,000 sprites of four 52-byte vertices written into the current slot from a particle
// record each (position, packed colour, texture rectangle), then the slot drawn (no-overwrite lock
// of the pooled range, copy, unlock, one indexed draw) on the null device. The peer copies the
// same 416,000 vertex bytes once with memcpy.
#include "BenchNullDevice.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/sprites/XSpriteList.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kSprites = 2000;

struct SpriteBenchParticle {
    float x, y, z;
    uint32_t colour;
};

std::vector<SpriteBenchParticle> SpriteBenchParticles()
{
    std::mt19937 rng(20261220u);
    std::vector<SpriteBenchParticle> out(kSprites);
    for (SpriteBenchParticle& p : out)
        p = {float(rng() % 1000) * 0.1f, float(rng() % 1000) * 0.1f, float(rng() % 100) * 0.1f, uint32_t(rng())};
    return out;
}

// Four vertices of one sprite: the corners around the particle, texture rectangle (0, 1, 0, 1).
inline void SpriteBenchWrite(eSpriteListVertex52* v, const SpriteBenchParticle& p)
{
    static const float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
    static const float kDx[4] = {-1, 1, 1, -1}, kDy[4] = {1, 1, -1, -1};
    for (int c = 0; c < 4; ++c) {
        v[c] = eSpriteListVertex52{p.x, p.y, p.z, 0, 0, 0, p.colour, kU[c], kV[c], kDx[c], kDy[c], 0.0f, 1.0f};
    }
}

void BM_SpriteListFill(benchmark::State& state)
{
    BenchNullDevice dev;
    eClaimRenderThreadRoleForTests(true);
    auto manager = std::make_unique<eD3DBufferManager>(dev.device);
    host::d3d9::IDirect3DDevice9* previous = gD3DDevice;
    gD3DDevice = dev.device;
    InvalidateStateCaches();
    dev.device->BeginScene();
    dev.device->SetFVF(0x002);
    const std::vector<SpriteBenchParticle> particles = SpriteBenchParticles();
    {
        XSpriteList list(XSpriteList::kVertexSize52);
        list.Init(kSprites);
        for (auto _ : state) {
            list.AdvanceSlot();
            for (const SpriteBenchParticle& p : particles) {
                uint8_t* at = list.AddSprite();
                if (at == nullptr)
                    break;
                SpriteBenchWrite(reinterpret_cast<eSpriteListVertex52*>(at), p);
            }
            list.Draw(list.CurrentSlot());
            benchmark::ClobberMemory();
        }
        state.counters["draws"] = double(list.DrawCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSprites * 4 * 52);
    dev.device->EndScene();
    gD3DDevice = previous;
    InvalidateStateCaches();
    manager.reset();
    eClaimRenderThreadRoleForTests(false);
}
BENCHMARK(BM_SpriteListFill);

void BM_MemcpySpriteVertices(benchmark::State& state)
{
    const std::vector<SpriteBenchParticle> particles = SpriteBenchParticles();
    std::vector<eSpriteListVertex52> source(size_t(kSprites) * 4), target(size_t(kSprites) * 4);
    for (uint32_t i = 0; i < kSprites; ++i)
        SpriteBenchWrite(&source[size_t(i) * 4], particles[i]);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(eSpriteListVertex52));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSprites * 4 * 52);
}
BENCHMARK(BM_MemcpySpriteVertices);

} // namespace

BENCHMARK_MAIN();
