// The front end's text formatter on a score line, "{0:d} / {1:d}", against the C library's
// snprintf with "%d / %d" on the same values into the same bounded buffer.
#include "game/frontend/framework/FEFormatString.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void BM_FEFormatStringN(benchmark::State& state)
{
    char buffer[64];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FEFormatStringN(buffer, sizeof buffer, "{0:d} / {1:d}", i, 12 + (i & 7)));
        benchmark::DoNotOptimize(buffer);
        ++i;
    }
}
BENCHMARK(BM_FEFormatStringN);

void BM_SnprintfScore(benchmark::State& state)
{
    char buffer[64];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%d / %d", i, 12 + (i & 7)));
        benchmark::DoNotOptimize(buffer);
        ++i;
    }
}
BENCHMARK(BM_SnprintfScore);

} // namespace
