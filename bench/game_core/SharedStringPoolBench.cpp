// Shared-string lookups: a repeated name is found through the pool's index by its text hash and
// its reference taken and dropped again; the peer is a hash map from text to a reference count,
// the usual way to intern strings. Ours takes the pool's lock in both calls; the peer has none.
#include "game/core/string/bSharedStringPool.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::vector<std::string> Names(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("TRACKS\\STREAML5RA_" + std::to_string(i) + ".BUN");
    return names;
}

void SharedPoolRepeatedNames(benchmark::State& state)
{
    const auto names = Names(static_cast<int>(state.range(0)));
    bSharedStringPool pool;
    pool.Init(bSharedStringPool::kMaxUnits * bSharedStringPool::kUnitBytes); // room for 4,096 names
    for (const auto& n : names) pool.Allocate(n.c_str());
    std::size_t i = 0;
    for (auto _ : state) {
        const char* text = pool.Allocate(names[i].c_str());
        pool.Free(text);
        benchmark::DoNotOptimize(text);
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(SharedPoolRepeatedNames)->Arg(16)->Arg(512)->Arg(4096);

void HashMapRepeatedNames(benchmark::State& state)
{
    const auto names = Names(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, int> map;
    for (const auto& n : names) map[n] = 1;
    std::size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(names[i]);
        ++it->second;
        --it->second;
        benchmark::DoNotOptimize(it->first.c_str());
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(HashMapRepeatedNames)->Arg(16)->Arg(512)->Arg(4096);

} // namespace
