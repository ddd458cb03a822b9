// The mixer's table-driven conversions against the C library's functions on the same inputs:
// linear gain to millibels against 2000 log10f(x / 32768), millibels to linear against
// 32768 powf(10, mB / 2000), and the quarter-cosine mix curve against 32767 cosf(x pi / 65534).
// Every side converts the same 4096 seeded words per iteration.
#include "game/audio/MixMapMath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Also bounds the int32_t sums of the C library loops: 4096 results of magnitude up to 32768 reach
// at most 134,217,728, while 65,536 of them could overflow.
constexpr int kWords = 4096;

// Built on the first call and kept, so every benchmark reads the same words; each one calls it
// before its timed loop, which keeps the generation out of the figures.
const std::vector<int32_t>& MixBenchLinear()
{
    static const std::vector<int32_t> words = [] {
        std::vector<int32_t> w;
        uint32_t s = 0x1234567u;
        for (int i = 0; i < kWords; ++i) {
            s = s * 1664525u + 1013904223u;
            // The low bits of this generator repeat in short cycles, so eight are dropped. The
            // result runs from 1 to 32767, and never being 0 it keeps log10f finite.
            w.push_back(int32_t(1 + (s >> 8) % 0x7FFF));
        }
        return w;
    }();
    return words;
}

const std::vector<int32_t>& MixBenchMillibels()
{
    static const std::vector<int32_t> words = [] {
        std::vector<int32_t> w;
        for (int32_t x : MixBenchLinear())
            w.push_back(-(x % 10000));
        return w;
    }();
    return words;
}

void BM_MixLinearToMillibels(benchmark::State& state)
{
    const std::vector<int32_t>& in = MixBenchLinear();
    for (auto _ : state) {
        int32_t sum = 0;
        for (int32_t x : in)
            sum += Tabrel::LinearToMillibels(x);
        // Keeps the sum observable; without it the compiler could drop the conversions as dead
        // work.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}

void BM_Log10fMillibels(benchmark::State& state)
{
    const std::vector<int32_t>& in = MixBenchLinear();
    for (auto _ : state) {
        int32_t sum = 0;
        // The cast cuts toward zero: 16384 gives about -602.06, stored as -602.
        for (int32_t x : in)
            sum += int32_t(2000.0f * log10f(float(x) / 32768.0f));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}

void BM_MixMillibelsToLinear(benchmark::State& state)
{
    const std::vector<int32_t>& in = MixBenchMillibels();
    for (auto _ : state) {
        int32_t sum = 0;
        for (int32_t m : in)
            sum += Tabrel::MillibelsToLinear(m);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}

void BM_PowfLinear(benchmark::State& state)
{
    const std::vector<int32_t>& in = MixBenchMillibels();
    for (auto _ : state) {
        int32_t sum = 0;
        for (int32_t m : in)
            sum += int32_t(32768.0f * powf(10.0f, float(m) / 2000.0f));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}

void BM_MixCurve(benchmark::State& state)
{
    const std::vector<int32_t>& in = MixBenchLinear();
    for (auto _ : state) {
        int32_t sum = 0;
        for (int32_t x : in)
            sum += Tabrel::EvalMixCurve(0, x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}

void BM_CosfCurve(benchmark::State& state)
{
    const std::vector<int32_t>& in = MixBenchLinear();
    // Maps 32767 to a quarter turn, so the curve falls from 32767 at word 1 to 0 at word 32767.
    const float scale = 3.14159265f / 65534.0f;
    for (auto _ : state) {
        int32_t sum = 0;
        for (int32_t x : in)
            sum += int32_t(32767.0f * cosf(float(x) * scale));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}

} // namespace

// Each table conversion is registered just before its C library counterpart, so the pairs stand
// together in the report.
BENCHMARK(BM_MixLinearToMillibels);
BENCHMARK(BM_Log10fMillibels);
BENCHMARK(BM_MixMillibelsToLinear);
BENCHMARK(BM_PowfLinear);
BENCHMARK(BM_MixCurve);
BENCHMARK(BM_CosfCurve);
BENCHMARK_MAIN();
