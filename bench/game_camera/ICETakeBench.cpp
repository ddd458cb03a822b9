// Take playback: ICETake::SetTime over 10,000 frames of a generated 60-second take (every channel
// with 40 segments, a cut every seventh segment, cubic tangents on), one frame's step apart, as
// the cinematic system plays a take on its own clock. The figure is microseconds per call
// (settime_us). No peer program exists: the peer is the simulation's 1/60 s tick itself
// (tick_us), so the ratio tells how many take evaluations fit in one tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "formats/CinematicTakeWriter.h"
#include "game/camera/cinematic/ICEContext.h"
#include "game/camera/cinematic/ICETake.h"

namespace {

constexpr int kBenchSegments = 40;
constexpr int kBenchFrames = 10000;

nrtools::TakeSpec BenchTake()
{
    std::mt19937 rng(121);
    nrtools::TakeSpec t;
    t.length = 60.0f;
    for (int c = 0; c < ICE::kChannelCount; ++c) {
        if (c == ICE::kChAssembly)
            continue;
        nrtools::TakeChannelSpec& ch = t.channels[c];
        ch.segmentCount = kBenchSegments;
        int key = 0;
        for (int s = 1; s < kBenchSegments; ++s) {
            key += s % 7 == 0 ? 2 : 1;
            if (s < kBenchSegments - 1)
                ch.keyIndices.push_back(uint16_t(key));
            ch.segmentStarts.push_back(uint16_t(65535u * uint32_t(s) / kBenchSegments));
        }
        ch.keyCount = uint16_t(key + 2);
    }
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int e = 0; e < ICE::kElementCount; ++e) {
        const ICE::ElementRow& r = ICE::kElementRows[e];
        const nrtools::TakeChannelSpec& ch = t.channels[r.channel];
        const int count = ch.segmentCount == 0 ? 0 : (r.isState ? ch.segmentCount : ch.keyCount);
        for (int i = 0; i < count; ++i) {
            const float v = r.minValue + (r.maxValue - r.minValue) * u(rng);
            t.codes[e].push_back(nrtools::TakeCodeOf(e, r.type == 4 ? v * 0.001f : v));
        }
        if (e == ICE::kCubicEye || e == ICE::kCubicLook || e == ICE::kCubicLens || e == ICE::kCubicFocus ||
            e == ICE::kCubicRawFocus)
            t.codes[e].assign(size_t(count), 1);
    }
    return t;
}

void BM_TakeSetTimeTenThousandFrames(benchmark::State& state)
{
    nrtools::TakeContextSpec context{0x80000011u, {{0, 121, {BenchTake()}}}};
    std::vector<uint8_t> payload = nrtools::WriteTakePayload({context});
    ICELoadTakePayload(payload.data(), payload.size());
    ICETake take;
    take.Attach(ICEContextList::FindGroup(10, 121)->GetTake(0), false);
    take.SetTime(0.0f, true, false);
    double seconds = 0.0;
    int64_t calls = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < kBenchFrames; ++f)
            take.SetTime(float(f) / float(kBenchFrames));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        calls += kBenchFrames;
        benchmark::DoNotOptimize(take.GetFloat(ICE::kEyeX));
    }
    state.counters["settime_us"] = calls > 0 ? seconds * 1e6 / double(calls) : 0.0;
    state.counters["tick_us"] = 1e6 / 60.0;
    take.Attach(nullptr, false);
    ICEUnloadTakePayload(payload.data(), payload.size());
}
BENCHMARK(BM_TakeSetTimeTenThousandFrames);

} // namespace

BENCHMARK_MAIN();
