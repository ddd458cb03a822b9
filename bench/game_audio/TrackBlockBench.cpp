// Track-block evaluation: one block per iteration (the demo engine block and a larger block of
// 12 sources, 4 modulator pairs, 6 tracks and 2 tables), and one frame of a race's engines: the
// player's car and four AI cars (engine and exhaust players each) and six traffic cars (one
// player each), every block evaluated once with fresh control values. No peer exists.
#include "formats/audio/TrackBlockWriter.h"
#include "game/audio/car/TrackBlock.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

const std::vector<uint8_t>& TrackBenchDemoFile()
{
    static const std::vector<uint8_t> file =
        nrtools::WriteTrackBlock(nrtools::DemoEngineBlock(1, std::vector<uint8_t>(64, 0), 800.0f, 7000.0f));
    return file;
}

const std::vector<uint8_t>& TrackBenchLargeFile()
{
    static const std::vector<uint8_t> file = [] {
        nrtools::TrackBlockDesc d;
        d.valueSlots = 10;
        d.secondSlots = 2;
        d.controls = {{0, 5}};
        for (int p = 0; p < 4; ++p) {
            nrtools::TrackBlockDesc::ModPair m;
            m.a = {10 + 2 * p, 1 + p % 3, 0, p % 5, 0.0f, 1.0f, 0.0f, 1.0f};
            m.b = {11 + 2 * p, 3, 0, (p + 2) % 5, 0.0f, 12.0f, 0.0f, 12.0f};
            m.invert = p % 2 == 1;
            m.zones = {{uint32_t(p), 0, uint32_t(p), 1}};
            d.modulators.push_back(m);
        }
        for (int t = 0; t < 6; ++t) {
            nrtools::TrackBlockDesc::Track tr;
            tr.element = 0;
            tr.dependencies = {10 + t % 8, 11 + (t + 3) % 7};
            for (int k = 0; k < 3; ++k) {
                const float s = 800.0f + 2000.0f * float(k) + 150.0f * float(t);
                tr.pairs.push_back({{t + k, 1 + k % 4, s, 600.0f, 1.0f}, {t + k, 0 + k % 4, s + 1400.0f, 600.0f, 1.0f}});
            }
            d.tracks.push_back(tr);
        }
        for (int i = 0; i < 10; ++i)
            d.sources.push_back({nrtools::kTrackSourceControl, i, 0, 0, 0.0f});
        for (int k = 0; k < 2; ++k) {
            nrtools::TrackBlockDesc::Table tb;
            tb.element = 2;
            tb.points = {{0.0f, 0.0f, k}, {4.0f, 0.4f, k}, {8.0f, 0.9f, k}, {12.0f, 1.0f, k}};
            d.tables.push_back(tb);
            d.second.push_back({nrtools::kTrackSourceControl, k, 0, 0, 0.0f});
        }
        return nrtools::WriteTrackBlock(d);
    }();
    return file;
}

void Drive(TMIX::TrackBlock& block, uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    block.SetControl(0, 0, 800.0f + float(seed >> 20) * 1.5f);
    block.SetControl(0, 2, float((seed >> 8) & 15));
    block.SetControl(0, 4, float((seed >> 4) & 255) / 255.0f);
}

void BM_TrackBlockEvaluate(benchmark::State& state)
{
    const std::vector<uint8_t>& file = state.range(0) == 0 ? TrackBenchDemoFile() : TrackBenchLargeFile();
    TMIX::TrackBlock block;
    if (!block.Init(file.data(), file.size())) {
        state.SkipWithError("block refused");
        return;
    }
    uint32_t seed = 1;
    for (auto _ : state) {
        Drive(block, seed);
        block.Evaluate(1.0f / 60.0f);
        benchmark::DoNotOptimize(block.SourceValue(0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackBlockEvaluate)->Arg(0)->Arg(1);

void BM_TrackBlockRaceFrame(benchmark::State& state)
{
    // 5 racing cars x 2 players of the large block, 6 traffic cars x 1 player of the demo block.
    std::vector<std::unique_ptr<TMIX::TrackBlock>> blocks;
    for (int i = 0; i < 16; ++i) {
        const std::vector<uint8_t>& file = i < 10 ? TrackBenchLargeFile() : TrackBenchDemoFile();
        blocks.push_back(std::make_unique<TMIX::TrackBlock>());
        if (!blocks.back()->Init(file.data(), file.size())) {
            state.SkipWithError("block refused");
            return;
        }
    }
    uint32_t seed = 7;
    for (auto _ : state) {
        for (auto& b : blocks) {
            Drive(*b, seed);
            b->Evaluate(1.0f / 60.0f);
        }
        benchmark::DoNotOptimize(blocks[0]->SourceValue(0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackBlockRaceFrame);

} // namespace
