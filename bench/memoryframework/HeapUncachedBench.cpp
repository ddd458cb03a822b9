// The general heap against glibc malloc with glibc's per-thread cache switched off, so that both
// sides do the same work: glibc otherwise keeps up to seven freed blocks of each size up to
// 1,032 bytes in that cache and hands them back without merging or placing them, while the
// general heap places every block by its boundary-tag rules, which fix the address each request
// gets. glibc reads its tunables once, at start-up, so the program starts itself again with the
// tunable set when it was started without it.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "HeapChurnBenches.h"

namespace {

constexpr const char* kNoCache = "glibc.malloc.tcache_count=0";

bool CacheSwitchedOff()
{
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && std::strstr(tunables, kNoCache);
}

void BM_PPMallocHeap(benchmark::State& state) { HeapChurnBench::RunHeap(state, false, false); }

void BM_GlibcMallocUncached(benchmark::State& state)
{
    if (!CacheSwitchedOff()) {
        state.SkipWithError("glibc's per-thread cache could not be switched off");
        return;
    }
    HeapChurnBench::RunGlibcMalloc(state);
}

BENCHMARK(BM_PPMallocHeap);
BENCHMARK(BM_GlibcMallocUncached);

} // namespace

int main(int argc, char** argv)
{
    if (!CacheSwitchedOff()) {
        const char* old = std::getenv("GLIBC_TUNABLES");
        std::string tunables = old && *old ? std::string(old) + ":" + kNoCache : std::string(kNoCache);
        setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
        execv("/proc/self/exe", argv);
        std::perror("restarting with glibc's per-thread cache off"); // then the peer reports the error
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
