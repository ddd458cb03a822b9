// Animated world props: one simulation frame of 500 animated prop nodes (125 trees of 4 nodes:
// a keyframed root with a rotator, a swing and a bounce under it), loaded from the track chunks the
// tools write, stepped through the tree pool as the frame's animation event does, space nodes
// refreshed. The figure is microseconds per frame (frame_us). No peer program exists: the peer is
// the simulation's 1/60 s tick itself (tick_us), so the ratio is the share of a tick the props take.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "formats/ChunkWriter.h"
#include "formats/WorldAnimWriter.h"
#include "game/camera/props/WorldAnim.h"
#include "game/core/chunk/bChunk.h"
#include "game/render/world/SpaceNode.h"

namespace {

constexpr int kBenchTrees = 125;

std::vector<uint8_t> BenchPropSection()
{
    std::vector<nrtools::WorldAnimTreeSpec> trees;
    for (int t = 0; t < kBenchTrees; ++t) {
        nrtools::WorldAnimTreeSpec tree;
        nrtools::WorldAnimNodeSpec root;
        root.sectionId = 12;
        root.motionType = 1;
        root.keyframeCount = 8;
        root.rate = 0x10;
        root.controllerFlags = 1u << 31;
        for (int k = 0; k < 8; ++k)
            root.keyframes.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(t), float(k), 0, 1});
        tree.nodes.push_back(root);
        for (int type = 2; type <= 4; ++type) {
            nrtools::WorldAnimNodeSpec n;
            n.sectionId = 12;
            n.parent = 0;
            n.motionType = uint16_t(type);
            n.procVector[0] = 20.0f + float(t % 7);
            n.procVector[2] = 45.0f;
            n.procAmount = 15.0f;
            n.procParameter = 50;
            n.procPauseMs = 250;
            n.rest[12] = float(type);
            tree.nodes.push_back(n);
        }
        trees.push_back(tree);
    }
    nrtools::ChunkWriter w;
    nrtools::WriteWorldAnimSection(w, 12, 0, trees);
    return w.Take();
}

void BM_FiveHundredAnimatedProps(benchmark::State& state)
{
    SpaceNode::CreatePool();
    WorldAnimTreePool::Get().Clear();
    ResetWorldAnimLoader();
    const std::vector<uint8_t> bytes = BenchPropSection();
    struct alignas(16) Block {
        uint8_t b[16];
    };
    std::vector<Block> store(bytes.size() / 16 + 1);
    std::memcpy(store.data(), bytes.data(), bytes.size());
    bLoadChunks(store.data(), bytes.size(), "bench props");
    WorldAnimTreePool& pool = WorldAnimTreePool::Get();
    if (pool.LiveCount() != kBenchTrees) {
        state.SkipWithError("the prop trees did not load");
        return;
    }
    double seconds = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pool.UpdateAll(1.0f / 60.0f);
        for (int s = 0; s < WorldAnimTreePool::kSlots; ++s)
            if (WorldAnim* a = pool.Slot(s))
                for (int i = 0; i < a->NodeCount(); ++i)
                    if (SpaceNode* node = a->GetNode(i).space)
                        benchmark::DoNotOptimize(node->GetWorldMatrix());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++frames;
    }
    state.counters["frame_us"] = frames > 0 ? seconds * 1e6 / double(frames) : 0.0;
    state.counters["tick_us"] = 1e6 / 60.0;
    state.counters["props"] = double(kBenchTrees * 4);
    bUnloadChunks(store.data(), bytes.size(), "bench props", false);
    WorldAnimTreePool::Get().Clear();
    SpaceNode::FreeReleased();
}
BENCHMARK(BM_FiveHundredAnimatedProps);

} // namespace
