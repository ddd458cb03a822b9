// lookup2 name keys over 10,000 names of the lengths the game uses (5 to 40 bytes), against a
// plain byte loop (FNV-1a) over the same names as the cheapest possible 32-bit string hash.
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Hashes one shared list of names with three functions and reports names per second. The list is
// built on the first call, ahead of the timed loops, and is the same on every run because its
// generator starts from a fixed seed. Each loop adds its hashes into a sum that may wrap; the sum
// exists only to keep the calls from being optimised away.
const std::vector<std::string>& Names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        v.reserve(10000);
        uint32_t seed = 12345;
        for (int i = 0; i < 10000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            std::string name = "Name_" + std::to_string(i) + "_";
            // The top 8 bits modulo 36 give a length of 5 to 40. For i = 0 they are 5, so the
            // length is 10 and "Name_0_" is padded to "Name_0_XEL".
            size_t length = 5 + (seed >> 24) % 36;
            while (name.size() < length)
                name.push_back(char('A' + (name.size() * 7 + i) % 26));
            // Cuts prefixes longer than the chosen length: "Name_9999_" at length 5 becomes
            // "Name_", so names can repeat.
            name.resize(length);
            v.push_back(name);
        }
        return v;
    }();
    return names;
}

// Standard 32-bit FNV-1a: xor in a byte, then multiply by the prime. The cast to uint8_t keeps
// characters above 127 from being sign-extended, and an empty string returns the starting value.
uint32_t Fnv1a(const char* s)
{
    uint32_t h = 2166136261u;
    for (; *s; ++s)
        h = (h ^ uint8_t(*s)) * 16777619u;
    return h;
}

void BM_UCrc32HashString(benchmark::State& state)
{
    const auto& names = Names();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const std::string& n : names)
            sum += UCrc32::HashString(n.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_UCrc32HashString);

void BM_StringToLowerCaseKey(benchmark::State& state)
{
    const auto& names = Names();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const std::string& n : names)
            sum += Attrib::StringToLowerCaseKey(n.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_StringToLowerCaseKey);

void BM_Fnv1aPeer(benchmark::State& state)
{
    const auto& names = Names();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const std::string& n : names)
            sum += Fnv1a(n.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_Fnv1aPeer);

} // namespace
