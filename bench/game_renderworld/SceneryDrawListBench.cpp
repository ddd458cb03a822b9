// The scenery draw-list build against a plain loop.
// 10^5 scenery instances on a 2000 x 2000 area in four sections of 25,000 (each with a culling tree
// of leaves of 10 instances under nodes of 10), one player view at the centre looking along +x.
// Ours: BuildSceneryDrawLists (tree walk, view mask, pass flags, projected size, level of detail,
// matrices, draw entries for at most 6000). Peer: a loop testing every instance's box against the
// same view's frustum and counting the visible ones.
#include "formats/SceneryWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/eView.h"
#include "game/render/world/SceneryRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Section s fills one 1000 x 1000 quadrant and is loaded as number 7000 + s, the number the plain
// loop later looks up.
constexpr int kBenchSections = 4;
// Must stay at or below 32,768, because leaf children store instance indices as int16_t and use
// just the non-negative half of it.
constexpr int kBenchPerSection = 25000;

struct SceneryBenchWorld {
    // Owns the chunk bytes for as long as the world lives. Growing the outer vector moves the
    // inner ones without moving their buffers, so addresses given to bLoadChunks stay valid.
    std::vector<std::vector<uint8_t>> packs;
    eView view{1};

    SceneryBenchWorld()
    {
        // The fixed seed gives the same layout on each run of a build, so timings can be compared.
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> u(0.0f, 1000.0f);
        for (int s = 0; s < kBenchSections; ++s) {
            nrtools::SceneryPackDesc pack;
            pack.sectionNumber = 7000 + s;
            nrtools::SceneryInfoDesc info;
            info.modelHashes = {0x9001, 0x9002, 0x9003, 0x9004};
            info.radius = 3.0f;
            pack.infos = {info};
            // Bit 0 of s picks the x half and bit 1 the y half: section 2 starts at (-1000, 0).
            const float ox = (s & 1) ? 0.0f : -1000.0f, oy = (s & 2) ? 0.0f : -1000.0f;
            std::vector<nrtools::SceneryInstanceDesc> in(kBenchPerSection);
            for (auto& i : in) {
                const float x = ox + u(rng), y = oy + u(rng);
                i.boxMin[0] = x - 2, i.boxMin[1] = y - 2, i.boxMin[2] = 0;
                i.boxMax[0] = x + 2, i.boxMax[1] = y + 2, i.boxMax[2] = 6;
                i.position[0] = x, i.position[1] = y;
                i.flags = 0xc0;
            }
            // Sort along x then y in strips so the leaves are compact.
            std::sort(in.begin(), in.end(), [](const auto& a, const auto& b) {
                // Strips are 25 wide, so a section has about 40 of them with some 625 instances
                // each. Ten neighbours in this order then span roughly 25 x 16 units, which keeps
                // leaf boxes small enough for the tree to reject whole groups.
                const int sa = int(a.position[0] / 25.0f), sb = int(b.position[0] / 25.0f);
                return sa != sb ? sa < sb : a.position[1] < b.position[1];
            });
            pack.instances = in;
            // Levels bottom-up: groups of 10, then the nodes are laid out root first.
            std::vector<std::vector<nrtools::SceneryTreeNodeDesc>> levels(1);
            for (int i = 0; i < kBenchPerSection; i += 10) {
                nrtools::SceneryTreeNodeDesc n;
                // The box starts inside out, so the first child's min and max replace all six
                // values.
                n.boxMin[0] = n.boxMin[1] = n.boxMin[2] = 1e9f;
                n.boxMax[0] = n.boxMax[1] = n.boxMax[2] = -1e9f;
                for (int k = i; k < i + 10 && k < kBenchPerSection; ++k) {
                    n.children.push_back(int16_t(k));
                    for (int a = 0; a < 3; ++a) {
                        n.boxMin[a] = std::min(n.boxMin[a], in[size_t(k)].boxMin[a]);
                        n.boxMax[a] = std::max(n.boxMax[a], in[size_t(k)].boxMax[a]);
                    }
                }
                levels[0].push_back(n);
            }
            // Each pass groups ten nodes under one parent until a single root is left: 2500, 250,
            // 25, 3, 1. A last group may be short, as when 25 nodes give parents of 10, 10 and 5.
            while (levels.back().size() > 1) {
                // This reference dies when levels grows, so the parents are gathered in a separate
                // vector and pushed once the level below has been read.
                const auto& below = levels.back();
                std::vector<nrtools::SceneryTreeNodeDesc> up;
                for (size_t i = 0; i < below.size(); i += 10) {
                    nrtools::SceneryTreeNodeDesc n;
                    n.boxMin[0] = n.boxMin[1] = n.boxMin[2] = 1e9f;
                    n.boxMax[0] = n.boxMax[1] = n.boxMax[2] = -1e9f;
                    for (size_t k = i; k < i + 10 && k < below.size(); ++k) {
                        n.children.push_back(int16_t(k)); // fixed up below
                        for (int a = 0; a < 3; ++a) {
                            n.boxMin[a] = std::min(n.boxMin[a], below[k].boxMin[a]);
                            n.boxMax[a] = std::max(n.boxMax[a], below[k].boxMax[a]);
                        }
                    }
                    up.push_back(n);
                }
                levels.push_back(up);
            }
            // Root level first; a level's children are the next level's nodes.
            std::vector<int> firstOf(levels.size());
            // Gives each level its first index in the flat tree. Here the root is 0, then the
            // levels start at 1, 4, 29 and 279, for 2779 nodes in all.
            int at = 0;
            for (size_t l = levels.size(); l-- > 0;) {
                firstOf[l] = at;
                at += int(levels[l].size());
            }
            // Must walk the levels in the same order as the pass above, or the nodes would not
            // land at the indices in firstOf.
            for (size_t l = levels.size(); l-- > 0;)
                for (auto& n : levels[l]) {
                    // Leaves keep their plain instance indices. Higher nodes turn a position
                    // within the level below into a negated flat index: child 0 of a level 1 node
                    // becomes -279, and the root's children are -1, -2 and -3. The root is
                    // nobody's child, so 0 can mean instance 0 without clashing.
                    if (l > 0)
                        for (auto& c : n.children)
                            c = int16_t(-(firstOf[l - 1] + c));
                    pack.tree.push_back(n);
                }
            nrtools::ChunkWriter w;
            nrtools::WriteSceneryPack(w, pack);
            packs.push_back(w.Take());
            bLoadChunks(packs.back().data(), packs.back().size(), "bench");
        }
        bMatrix4 m;
        // The eye stands at half the height of the boxes, which reach from z 0 to 6.
        const bVector3 eye{0, 0, 3}, at{1, 0, 3}, up{0, 0, 1};
        eLookAtMatrix(&m, &eye, &at, &up);
        view.BuildMatrices(m, 16384, 1.0f, 1000.0f, 1.0f, 4.0f / 3.0f);
        view.DrawView().eye = eye;
    }
};

// Builds the world on the first call and shares it after that, so both benchmarks see the same
// instances and view. They call it ahead of their timed loops, which keeps the building out of the
// figures.
SceneryBenchWorld& BenchWorld()
{
    static SceneryBenchWorld world;
    return world;
}

void BM_BuildSceneryDrawLists(benchmark::State& state)
{
    SceneryBenchWorld& w = BenchWorld();
    GetScenerySettings().precullSwitch = 0;
    int entries = 0;
    for (auto _ : state) {
        // The view list is emptied and refilled in each iteration, so a build works on this one
        // view however many iterations have run.
        ClearSceneryViews();
        AddSceneryView(&w.view, 0);
        BuildSceneryDrawLists();
        entries = int(SceneryDrawList().size());
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = entries;
    // Counts the instances considered, not the entries produced, so the rate compares directly
    // with the plain loop's.
    state.SetItemsProcessed(state.iterations() * kBenchSections * kBenchPerSection);
}
BENCHMARK(BM_BuildSceneryDrawLists)->Unit(benchmark::kMicrosecond);

// Relies on BenchWorld() having loaded the sections before the loop asks for them.
void BM_PlainBoxLoop(benchmark::State& state)
{
    SceneryBenchWorld& w = BenchWorld();
    int visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (int s = 0; s < kBenchSections; ++s)
            for (const SceneryInstance& in : GetScenerySection(7000 + s)->instances) {
                // BoxVisible takes a centre and half extents, so the stored corners are converted:
                // z from 0 to 6 gives centre 3 and half extent 3.
                const bVector3 c{(in.boxMin.x + in.boxMax.x) * 0.5f, (in.boxMin.y + in.boxMax.y) * 0.5f,
                                 (in.boxMin.z + in.boxMax.z) * 0.5f};
                const bVector3 e{(in.boxMax.x - in.boxMin.x) * 0.5f, (in.boxMax.y - in.boxMin.y) * 0.5f,
                                 (in.boxMax.z - in.boxMin.z) * 0.5f};
                // A box that is partly inside counts as visible too, since just the outside result
                // adds 0.
                visible += w.view.BoxVisible(c, e) != EVISIBLE_OUTSIDE;
            }
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
    state.SetItemsProcessed(state.iterations() * kBenchSections * kBenchPerSection);
}
BENCHMARK(BM_PlainBoxLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
