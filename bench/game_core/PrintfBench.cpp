// Formatting a typical debug line into a bounded buffer, against the C library's snprintf: once
// with a literal name, once with a name the program built at run time on the heap.
#include "game/core/format/bPrintf.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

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

// The name as a program usually has it: text in a heap block (too long for the string's own buffer).
const std::string& HeapName()
{
    static const std::string name = std::string("Render") + " pass of the world view";
    return name;
}

void CorePrintfHeapText(benchmark::State& state)
{
    const char* name = HeapName().c_str();
    char buffer[256];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bSNPrintf(buffer, sizeof buffer, "%s: %5d frames, %8.3f ms, 0x%08x", name, i, 16.6667, i * 7));
        ++i;
    }
}
BENCHMARK(CorePrintfHeapText);

void LibcSnprintfHeapText(benchmark::State& state)
{
    const char* name = HeapName().c_str();
    char buffer[256];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%s: %5d frames, %8.3f ms, 0x%08x", name, i, 16.6667, i * 7));
        ++i;
    }
}
BENCHMARK(LibcSnprintfHeapText);

} // namespace
