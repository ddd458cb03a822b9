// Formatting a typical debug line into a bounded buffer, against the C library's snprintf.
#include "game/core/format/bPrintf.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void CorePrintf(benchmark::State& state)
{
    char buffer[256];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bSNPrintf(buffer, sizeof buffer, "%s: %5d frames, %8.3f ms, 0x%08x", "Render", i, 16.6667, i * 7));
        ++i;
    }
}
BENCHMARK(CorePrintf);

void LibcSnprintf(benchmark::State& state)
{
    char buffer[256];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%s: %5d frames, %8.3f ms, 0x%08x", "Render", i, 16.6667, i * 7));
        ++i;
    }
}
BENCHMARK(LibcSnprintf);

} // namespace
