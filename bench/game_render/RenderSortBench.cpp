// Sorting and replaying a frame's 8,000 draw records: ours sorts the bucket with the render sort's
// two-word key order (SortItems: a radix sort over the bytes that differ) and replays every record through the draw
// path on the null device; the peer sorts the same items with glibc qsort and the same two-word
// comparison (the order the draws have always been sorted with) and replays them the same way.
// A second pair times the sort alone. The replay counter reports device calls per 1,000 draws.
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/cHVFXMaterial.h"
#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/states/cEffectPass.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace host::d3d9;

// Four layers of slot 0 take 2,500 + 2,000 + 1,000 + 180 = 5,680 of these, and the remaining 2,320
// go to slot 21.
constexpr int kDraws = 8000;
constexpr int kSolids = 400;

// Orders by the primary key, then by the secondary. It compares instead of subtracting, because a
// difference cut down to int could have the wrong sign. Items equal in both return 0, and qsort
// promises no order among those.
int CompareItems(const void* a, const void* b)
{
    const eSortItem& x = *static_cast<const eSortItem*>(a);
    const eSortItem& y = *static_cast<const eSortItem*>(b);
    if (x.Primary() != y.Primary())
        return x.Primary() < y.Primary() ? -1 : 1;
    if (x.Secondary() != y.Secondary())
        return x.Secondary() < y.Secondary() ? -1 : 1;
    return 0;
}

// A frame of 8,000 draws over 400 solids, 16 materials and 4 effects of 3 techniques, spread over
// the main view's larger layers, submitted in a seeded random order.
struct SortScene {
    IDirect3D9* d3d = CreateNullDirect3D(DefaultNullScript());
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<eD3DBufferManager> manager;
    // Effects, passes, materials and solids point at one another with raw pointers. Holding them
    // through unique_ptr keeps those addresses fixed while the vectors grow.
    std::vector<std::unique_ptr<cEffectManager::EffectUsage>> usages;
    std::vector<std::unique_ptr<cEffectPass>> passes;
    std::vector<std::unique_ptr<cEffect>> effects;
    std::vector<std::unique_ptr<cHVFXMaterial>> materials;
    std::vector<std::unique_ptr<eDrawSolid>> solids;
    // Per layer drawn: the items as submitted.
    std::vector<std::pair<int, std::vector<eSortItem>>> layers;

    // Builds the whole frame once: device, effects, materials, solids, then the submissions, and
    // last a copy of the buckets in submitted order.
    SortScene()
    {
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
        gD3DDevice = device;
        eClaimRenderThreadRoleForTests(true);
        manager = std::make_unique<eD3DBufferManager>(device);
        InvalidateStateCaches();
        // One generator feeds all the choices below, so adding or moving a call to it changes the
        // whole scene after that point.
        std::mt19937 rng(20261220u);
        for (int i = 0; i < 4; ++i) {
            usages.push_back(std::make_unique<cEffectManager::EffectUsage>());
            D3DVERTEXELEMENT9 elements[2] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
            device->CreateVertexDeclaration(elements, &usages.back()->declarations[0]);
            // Only the last of the four effects is marked transparent.
            usages.back()->transparent = i == 3;
            effects.push_back(std::make_unique<cEffect>());
            cEffect& fx = *effects.back();
            fx.usage = usages.back().get();
            for (int t = 0; t < 3; ++t) {
                passes.push_back(std::make_unique<cEffectPass>());
                cEffectTechnique tech;
                // Numbers the effect's techniques 0 to 2, the same range the submissions draw
                // from.
                tech.sortIndex = uint32_t(t);
                tech.passes.push_back(passes.back().get());
                fx.techniques.push_back(tech);
            }
        }
        for (int i = 0; i < 16; ++i)
            materials.push_back(std::make_unique<cHVFXMaterial>(effects[rng() % 4].get()));
        // A solid has 24 vertices of 12 bytes and 24 indices, shared by four mesh entries of six
        // indices each.
        for (int s = 0; s < kSolids; ++s) {
            auto solid = std::make_unique<eDrawSolid>();
            std::vector<uint8_t> vertices(24 * 12, 0);
            int32_t voffset = -1, ioffset = -1;
            const int32_t vkey = manager->AllocateVertexBlock(12, uint32_t(vertices.size()), &voffset);
            manager->WriteVertices(vkey, 0, voffset, vertices.data(), uint32_t(vertices.size()));
            std::vector<uint16_t> indices(4 * 6);
            for (size_t k = 0; k < indices.size(); ++k)
                indices[k] = uint16_t(k % 24);
            solid->indexHandle = manager->AllocateIndexBlock(uint32_t(indices.size() * 2), &ioffset);
            manager->WriteIndices(solid->indexHandle, ioffset, indices.data(), uint32_t(indices.size() * 2));
            solid->firstIndex = uint32_t(ioffset);
            solid->indexCount = uint32_t(indices.size());
            // The three materials are drawn independently, so a solid may hold the same one more
            // than once.
            for (int m = 0; m < 3; ++m)
                solid->materials.push_back(materials[rng() % 16].get());
            for (int e = 0; e < 4; ++e) {
                eMeshEntry entry;
                entry.stream = eMeshStream{vkey, 24 * 12, 0x8000 | 12, uint32_t(voffset)};
                // Six 16-bit indices take 12 bytes, so entry 2 starts at byte 24 of the solid's
                // 48.
                entry.indexByteOffset = uint32_t(e * 12);
                entry.indexCount = 6;
                entry.materialByte = uint8_t(rng() % 3);
                // Taken from the material just chosen, so that the entry's effect and its material
                // agree.
                entry.effect = solid->materials[entry.materialByte]->Effect();
                solid->entries.push_back(entry);
            }
            solids.push_back(std::move(solid));
        }
        cRenderSort& sort = eGetRenderSort();
        sort.BeginFrame();
        // The two arrays are read in step: layer 1 gets 2,500 draws, 19 gets 2,000, 15 gets 1,000
        // and 8 gets 180.
        const int layerList[4] = {1, 19, 15, 8};
        const int layerDraws[4] = {2500, 2000, 1000, 180};
        int remaining = kDraws;
        for (int l = 0; l < 4 && remaining > 0; ++l) {
            sort.SetCurrent(0, layerList[l]);
            // Keeps the total at kDraws if that constant is made smaller than the layer counts add
            // up to.
            const int n = std::min(layerDraws[l], remaining);
            for (int i = 0; i < n; ++i) {
                eDrawSolid& solid = *solids[rng() % kSolids];
                eDrawSubmission d;
                // The submission points into the solid's entries vector, so no entry may be added
                // to a solid from here on.
                d.entry = &solid.entries[rng() % 4];
                d.solid = &solid;
                d.technique = uint8_t(rng() % 3);
                sort.AddDraw(d);
            }
            remaining -= n;
        }
        // The rest in the slot-21 depth layer.
        sort.SetCurrent(21, 2);
        // These leave the technique at its default, unlike the draws in the four layers above.
        for (int i = 0; i < remaining; ++i) {
            eDrawSolid& solid = *solids[rng() % kSolids];
            eDrawSubmission d;
            d.entry = &solid.entries[rng() % 4];
            d.solid = &solid;
            sort.AddDraw(d);
        }
        // Sorting works in place and destroys the submitted order, so it is copied out here for
        // Restore. The length comes from what the bucket really holds.
        for (int l = 0; l < 4; ++l) {
            const eSortBucket& b = sort.Bucket(0, layerList[l]);
            layers.emplace_back(layerList[l], std::vector<eSortItem>(b.items, b.items + b.Filled()));
        }
        const eSortBucket& depth = sort.Bucket(21, 2);
        // Adding 1000 marks a layer of slot 21, so 1002 means slot 21, layer 2. Plain layer
        // numbers must stay below 1000.
        layers.emplace_back(2 + 1000, std::vector<eSortItem>(depth.items, depth.items + depth.Filled()));
        // The scene stays open across all the benchmarks and is closed in the destructor.
        device->BeginScene();
    }
    ~SortScene()
    {
        device->EndScene();
        // The render sort is reached through a global accessor and its submissions point into this
        // scene's solids, so it starts a new frame before the members are destroyed.
        eGetRenderSort().BeginFrame();
        // The buffer manager and the usages were set up with the device, so they go before it is
        // released.
        manager.reset();
        usages.clear();
        gD3DDevice = nullptr;
        device->Release();
        d3d->Release();
    }

    // Turns a key from the layers list back into its bucket: 19 gives slot 0, layer 19, and 1002
    // gives slot 21, layer 2.
    eSortBucket& BucketOf(int key) { return key >= 1000 ? eGetRenderSort().Bucket(21, key - 1000) : eGetRenderSort().Bucket(0, key); }

    // Puts the submitted order back into every bucket.
    void Restore()
    {
        // Only the items are written back. The bucket's count still holds, because sorting
        // reorders items without adding or removing any.
        for (auto& [key, items] : layers)
            std::copy(items.begin(), items.end(), BucketOf(key).items);
    }
    void Replay()
    {
        cRenderSort& sort = eGetRenderSort();
        for (auto& [key, items] : layers) {
            const eSortBucket& b = BucketOf(key);
            // The low 14 bits of word 2 are the record number, so 0xC005 selects record 5. They
            // reach 16,383, which leaves room for the 8,000 draws.
            for (uint32_t i = 0; i < b.Filled(); ++i)
                sort.Record(b.items[i].w[2] & 0x3FFF).Render(nullptr, b.items[i].w);
        }
    }
    // Adds up nine of the null device's running counters. They grow over the whole run, so a
    // caller takes the difference of two readings.
    uint64_t DeviceCalls() const
    {
        const NullDeviceStats s = NullControl(device)->Stats();
        return s.draws + s.streamSourceSets + s.indexBufferSets + s.declarationSets + s.vertexShaderSets +
               s.pixelShaderSets + s.textureSets + s.renderStateSets + s.samplerStateSets;
    }
};

// Built on the first call and then shared by the four benchmarks. That call comes before the timed
// loop, so the setup is not measured.
SortScene& Scene()
{
    static SortScene scene;
    return scene;
}

// The sort is chosen at compile time, so no test for it runs inside the loop. Whether to replay is
// an ordinary argument.
template <bool kOurs>
void SortAndReplay(benchmark::State& state, bool replay)
{
    SortScene& scene = Scene();
    const uint64_t callsBefore = scene.DeviceCalls();
    uint64_t draws = 0;
    for (auto _ : state) {
        // Without this step the second iteration would sort data already in order. The clock is
        // stopped so that the copying is not counted.
        state.PauseTiming();
        scene.Restore();
        state.ResumeTiming();
        for (auto& [key, items] : scene.layers) {
            eSortBucket& b = scene.BucketOf(key);
            if constexpr (kOurs)
                SortItems(b.items, b.Filled());
            else
                std::qsort(b.items, b.Filled(), sizeof(eSortItem), &CompareItems);
            draws += b.Filled();
        }
        // Runs after all the buckets are sorted and inside the timed part, so the replay pair
        // measures sorting and drawing together.
        if (replay)
            scene.Replay();
        benchmark::ClobberMemory();
    }
    // 4,000 device calls over 8,000 draws would give 500. The test on draws avoids dividing by
    // zero when no iteration ran.
    if (replay && draws != 0)
        state.counters["device_calls_per_1000_draws"] = double(scene.DeviceCalls() - callsBefore) * 1000.0 / double(draws);
    state.SetItemsProcessed(int64_t(draws));
}

void BM_RenderSortReplay(benchmark::State& state) { SortAndReplay<true>(state, true); }
void BM_QsortReplay(benchmark::State& state) { SortAndReplay<false>(state, true); }
// This pair leaves the replay out. Subtracting its time from the matching replay benchmark gives a
// rough cost for the draw path alone.
void BM_RenderSortOnly(benchmark::State& state) { SortAndReplay<true>(state, false); }
void BM_QsortOnly(benchmark::State& state) { SortAndReplay<false>(state, false); }

} // namespace

BENCHMARK(BM_RenderSortReplay);
BENCHMARK(BM_QsortReplay);
BENCHMARK(BM_RenderSortOnly);
BENCHMARK(BM_QsortOnly);
