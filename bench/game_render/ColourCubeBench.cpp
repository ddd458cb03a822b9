// Blending five 32^3 colour cubes into the blend target: ours is the colour-cube filter's blend
// (the target locked, the weights normalised, the blend job submitted to the job manager and
// waited for, the target unlocked) on the null device; the peer is a plain scalar loop over the
// same five cubes into the same 4-byte texels, on the calling thread, with no job or lock.
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/grade/ColourCubeFilter.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "packages/jobs/Manager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace host::d3d9;

constexpr int kSources = 5;

// Level-0 texels of slot i's cube: a deterministic pattern per slot.
std::vector<uint8_t> CubeTexels(int slot)
{
    std::vector<uint8_t> t(size_t(kColourCubeTexels) * 4);
    // The low byte of the sum is kept, so the pattern wraps: slot 1, texel 2, channel 1 gives 2 *
    // 4 + 71 + 29 = 108.
    for (int i = 0; i < kColourCubeTexels; ++i)
        for (int c = 0; c < 4; ++c)
            t[size_t(i) * 4 + c] = uint8_t((i * (slot + 3) + c * 71 + slot * 29) & 0xFF);
    return t;
}

// Each info points into the pixel vector of the same index, so the vectors must keep their storage
// for as long as the lookup can hand the infos out.
struct CubeBenchTextures {
    std::vector<uint8_t> pixels[kColourCubeSlots];
    eTextureInfo infos[kColourCubeSlots];
};
CubeBenchTextures* gCubeBench = nullptr;

// Reads gCubeBench without a null check, so the global has to be set whenever this lookup is
// installed. A hash that matches no info gives null.
eTextureInfo* CubeBenchLookup(uint32_t hash)
{
    for (eTextureInfo& info : gCubeBench->infos)
        if (info.nameHash == hash)
            return &info;
    return nullptr;
}

// The first number is a slot, not a position: slot 4 is skipped, so the fifth source is slot 5.
// The weights add up to 1.
const ColourCubeBlendEntry kEntries[kSources] = {{0, 0.4f}, {1, 0.25f}, {2, 0.15f}, {3, 0.12f}, {5, 0.08f}};

void BM_ColourCubeBlendJob(benchmark::State& state)
{
    IDirect3D9* d3d = CreateNullDirect3D(DefaultNullScript());
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    IDirect3DDevice9* device = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
    // Nothing global has been changed yet, so d3d is all there is to release here.
    if (device == nullptr) {
        d3d->Release();
        state.SkipWithError("no null device");
        return;
    }
    IDirect3DDevice9* previous = gD3DDevice;
    gD3DDevice = device;
    CubeBenchTextures textures;
    gCubeBench = &textures;
    // Used only for its slot name hashes, so the table is complete before the measured filter
    // loads.
    ColourCubeFilterPC probe;
    for (int i = 0; i < kColourCubeSlots; ++i) {
        textures.pixels[i] = CubeTexels(i);
        eTextureInfo& info = textures.infos[i];
        info.nameHash = probe.NameHash(i);
        info.pixels = textures.pixels[i].data();
        info.pixelBytes = textures.pixels[i].size();
        // 1024 * 32 is 32,768 texels, the whole 32^3 cube as one flat image.
        info.width = 1024;
        info.height = 32;
        info.formatCode = kTextureFormat32Bit;
    }
    eSetTextureLookup(&CubeBenchLookup);
    Qv::Jobs::Manager manager;
    // The inner scope destroys the filter while the device, the lookup and the job manager it was
    // given still exist.
    manager.Start(2);
    {
        ColourCubeFilterPC filter;
        filter.SetJobManager(&manager);
        filter.LoadAll();
        filter.CreateTextures();
        for (auto _ : state) {
            filter.Blend(kEntries, kSources);
            benchmark::ClobberMemory();
        }
        // Without this check, blends done some other way would be reported as the job's time.
        if (filter.JobBlends() == 0)
            state.SkipWithError("the blend did not run as a job");
    }
    // The lookup goes first because it dereferences gCubeBench, and the device global is put back
    // before the device it pointed to is released.
    eSetTextureLookup(nullptr);
    gCubeBench = nullptr;
    gD3DDevice = previous;
    device->Release();
    d3d->Release();
    state.SetItemsProcessed(int64_t(state.iterations()) * kColourCubeTexels);
}
BENCHMARK(BM_ColourCubeBlendJob)->Unit(benchmark::kMicrosecond);

void BM_ColourCubeScalarLoop(benchmark::State& state)
{
    std::vector<uint8_t> cubes[kSources];
    for (int s = 0; s < kSources; ++s) {
        // Fetched by slot number, so both benchmarks blend the same patterns. The copy drops each
        // texel's fourth byte, and this setup stays outside the timed loop.
        const std::vector<uint8_t> texels = CubeTexels(kEntries[s].slot);
        cubes[s].resize(kColourCubeBytes);
        for (int i = 0; i < kColourCubeTexels; ++i)
            for (int c = 0; c < 3; ++c)
                cubes[s][size_t(i) * 3 + c] = texels[size_t(i) * 4 + c];
    }
    float sum = 0.0f;
    for (const ColourCubeBlendEntry& e : kEntries)
        sum += e.weight;
    float weights[kSources];
    for (int s = 0; s < kSources; ++s)
        weights[s] = kEntries[s].weight / sum;
    std::vector<uint8_t> destination(size_t(kColourCubeTexels) * 4);
    for (auto _ : state) {
        for (int i = 0; i < kColourCubeTexels; ++i) {
            for (int c = 0; c < 3; ++c) {
                // Texel 0, channel 0 reads 0, 29, 58, 87 and 145 from the five cubes; weighted,
                // that is 7.25 + 8.7 + 10.44 + 11.6 = 37.99, stored as 38.
                float v = 0.0f;
                for (int s = 0; s < kSources; ++s)
                    v += float(cubes[s][size_t(i) * 3 + c]) * weights[s];
                const float r = std::nearbyint(v);
                // Clamping comes before the cast because converting a float outside the byte's
                // range is undefined.
                destination[size_t(i) * 4 + c] = r <= 0.0f ? 0 : r >= 255.0f ? 255 : uint8_t(r);
            }
            // The fourth byte is not blended, it is a constant 255.
            destination[size_t(i) * 4 + 3] = 0xFF;
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kColourCubeTexels);
}
BENCHMARK(BM_ColourCubeScalarLoop)->Unit(benchmark::kMicrosecond);

} // namespace

