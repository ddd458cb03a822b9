// The per-view world-render walks of world models and skid marks, each as a share of a 1/60 s
// frame (frame_share_pct). No outside peer exists: each is paired with a plain loop doing the
// floor of its work.
// World models: 256 world models of four loaded solids (levels of detail) spread in front of one
// player view; ours is RenderAllWorldModels (level of detail by projected size, pass filter, cull,
// a frame-memory matrix and the view submission per drawn model); the peer tests each placed box
// against the view and copies its matrix.
// Skid marks: 128 full strips (8 points, 7 quads each) in four cells near the camera; ours is
// DrawSkidMarks (clan and strip culls, fades, quads into the skid list, recency moves); the peer
// writes the same 896 quads into the list in a plain loop.
#include "formats/SolidListWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/eView.h"
#include "game/render/device/sprites/XSpriteList.h"
#include "game/render/world/SkidMark.h"
#include "game/render/world/WorldModel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr double kWorldBenchFrameSeconds = 1.0 / 60.0;
constexpr int kWorldBenchModels = 256;

struct WorldBenchCamera final : eCameraMover {
    eCamera camera;
    int GetType() const override { return 1; }
    const eCamera* GetCamera() const override { return &camera; }
};

struct WorldBenchScene {
    struct alignas(128) Line {
        uint8_t b[128];
    };
    std::vector<Line> bundle;
    eView view{1};
    WorldBenchCamera mover;
    std::vector<WorldModel*> models;
    std::vector<bMatrix4> placements;

    WorldBenchScene()
    {
        eSolidRendererServices services;
        services.loadMesh = [](eSolid*, bChunk*) { return 1; };
        services.unloadMesh = [](eSolid*, bChunk*) {};
        eSetSolidRendererServices(services);
        nrtools::SolidListDesc list;
        list.name = "BENCH";
        for (const char* name : {"WB_LOD0", "WB_LOD1", "WB_LOD2", "WB_LOD3"}) {
            nrtools::SolidDesc d;
            d.name = name;
            for (int a = 0; a < 3; ++a)
                d.boundsMin[a] = -1.5f, d.boundsMax[a] = 1.5f;
            list.solids.push_back(d);
        }
        const std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({list});
        bundle.resize(bytes.size() / 128 + 2);
        std::memcpy(bundle[0].b, bytes.data(), bytes.size());
        eLoadSolidBundle(bChunk::At(bundle[0].b));

        eFrameMallocBuffer::Init(4u << 20, 0);
        WorldModel::CreatePool();
        std::mt19937 rng(77);
        std::uniform_real_distribution<float> ahead(5.0f, 400.0f), side(-150.0f, 150.0f);
        const uint32_t keys[4] = {bStringHash("WB_LOD0"), bStringHash("WB_LOD1"), bStringHash("WB_LOD2"),
                                  bStringHash("WB_LOD3")};
        for (int i = 0; i < kWorldBenchModels; ++i) {
            WorldModel* m = new WorldModel(static_cast<SpaceNode*>(nullptr), keys, 1, uint8_t(i & 1));
            bMatrix4 at;
            bIdentityMatrix(&at);
            at.v3 = bVector4{ahead(rng), side(rng), 1.0f, 1.0f};
            m->SetMatrix(at);
            m->SetCullable((i & 3) == 0);
            models.push_back(m);
            placements.push_back(at);
        }

        bMatrix4 look;
        const bVector3 eye{0, 0, 3}, target{1, 0, 3}, up{0, 0, 1};
        eLookAtMatrix(&look, &eye, &target, &up);
        view.BuildMatrices(look, 16384, 1.0f, 1000.0f, 1.0f, 4.0f / 3.0f);
        view.SetCameraMover(&mover);
        view.DrawView().eye = eye;
    }
};

WorldBenchScene& WorldBench()
{
    static WorldBenchScene scene;
    return scene;
}

void WorldBenchShare(benchmark::State& state, double seconds, int64_t iterations)
{
    state.counters["frame_share_pct"] =
        iterations > 0 ? 100.0 * seconds / (double(iterations) * kWorldBenchFrameSeconds) : 0.0;
}

void BM_WorldModelWalk256(benchmark::State& state)
{
    WorldBenchScene& s = WorldBench();
    const uint32_t before = WorldModel::Stats().submitted;
    int64_t n = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RenderAllWorldModels(s.view, 0);
        eFrameMallocBuffer::Swap();
        ++n;
    }
    WorldBenchShare(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), n);
    state.counters["drawn"] = n > 0 ? double(WorldModel::Stats().submitted - before) / double(n) : 0.0;
}
BENCHMARK(BM_WorldModelWalk256);

void BM_PlainModelLoop256(benchmark::State& state)
{
    WorldBenchScene& s = WorldBench();
    int64_t n = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int drawn = 0;
        for (const bMatrix4& m : s.placements)
            if (s.view.BoxVisible(bVector3{0, 0, 0}, bVector3{1.5f, 1.5f, 1.5f}, &m) != EVISIBLE_OUTSIDE) {
                bMatrix4* copy = eFrameMallocMatrices(1);
                if (copy != nullptr)
                    *copy = m;
                ++drawn;
            }
        benchmark::DoNotOptimize(drawn);
        eFrameMallocBuffer::Swap();
        ++n;
    }
    WorldBenchShare(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), n);
}
BENCHMARK(BM_PlainModelLoop256);

struct SkidBenchScene {
    SkidSet* wheels[128] = {};
    eView view{1};
    WorldBenchCamera mover;

    SkidBenchScene()
    {
        InitClans();
        InitSkidSets(128);
        eGetSkidList(0).Init(kSkidListSprites);
        // 128 gently curving strips of 8 points in four 64 m cells ahead of the camera.
        for (int w = 0; w < 128; ++w) {
            const float ox = 70.0f + float(w % 4) * 64.0f, oy = -30.0f + float(w / 4) * 2.0f;
            float x = ox, y = oy, heading = 0.0f;
            for (int p = 0; p < 8; ++p) {
                AppendSkidPoint(&wheels[w], bVector3{x, y, 0.0f}, bVector3{0.0f, 0.2f, 0.0f}, 0, 0, 0.8f);
                x += 0.6f * std::cos(heading);
                y += 0.6f * std::sin(heading);
                heading += 0.1f;
            }
            EndSkidMark(&wheels[w]);
        }
        bMatrix4 look;
        const bVector3 eye{0, 0, 3}, target{1, 0, 3}, up{0, 0, 1};
        eLookAtMatrix(&look, &eye, &target, &up);
        view.BuildMatrices(look, 16384, 1.0f, 1000.0f, 1.0f, 4.0f / 3.0f);
        view.SetCameraMover(&mover);
    }
};

SkidBenchScene& SkidBench()
{
    static SkidBenchScene scene;
    return scene;
}

void BM_DrawSkidMarks128(benchmark::State& state)
{
    SkidBenchScene& s = SkidBench();
    XSpriteList& list = eGetSkidList(0);
    int64_t n = 0;
    uint32_t quads = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        list.AdvanceSlot();
        DrawSkidMarks(s.view);
        quads = list.Count(list.CurrentSlot());
        ++n;
    }
    WorldBenchShare(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), n);
    state.counters["quads"] = double(quads);
}
BENCHMARK(BM_DrawSkidMarks128);

void BM_PlainQuadFill896(benchmark::State& state)
{
    SkidBench();
    XSpriteList& list = eGetSkidList(0);
    int64_t n = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        list.AdvanceSlot();
        for (int q = 0; q < 128 * 7; ++q) {
            uint8_t* out = list.AddSprite();
            if (out == nullptr)
                break;
            auto* v = reinterpret_cast<eSpriteListVertex24*>(out);
            const float x = float(q) * 0.5f;
            for (int c = 0; c < 4; ++c)
                v[c] = eSpriteListVertex24{x + float(c & 1), float(c >> 1), 0.05f, 0x80808080u, float(c & 1), 0.25f};
        }
        ++n;
    }
    WorldBenchShare(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), n);
}
BENCHMARK(BM_PlainQuadFill896);

} // namespace

BENCHMARK_MAIN();
