// The general heap against the C library's malloc under the same allocation churn.
#include "HeapChurnBenches.h"

namespace {

using HeapChurnBench::RunHeap;

void BM_PPMallocHeap(benchmark::State& state) { RunHeap(state, false, false); }
void BM_PPMallocHeapLocked(benchmark::State& state) { RunHeap(state, true, false); }
void BM_PPMallocHeapTwoEnded(benchmark::State& state) { RunHeap(state, false, true); }
void BM_GlibcMalloc(benchmark::State& state) { HeapChurnBench::RunGlibcMalloc(state); }

BENCHMARK(BM_PPMallocHeap);
BENCHMARK(BM_PPMallocHeapLocked);
BENCHMARK(BM_PPMallocHeapTwoEnded);
BENCHMARK(BM_GlibcMalloc);

} // namespace
