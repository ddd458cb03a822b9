// The vinyl catalogue's order ("GetGroups") over 2,000 vinyls: leading-group vinyls first, then
// by localised name, then by internal name, stable; against glibc qsort with strcmp on the same
// names.
#include "game/frontend/garage/VinylScreens.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kVinyls = 2000;

// The two vectors run in parallel: index i is one vinyl in both. The strings own the text that the
// sort items point into, so they must not change while a benchmark runs.
struct Names {
    std::vector<std::string> names, internals;
    Names()
    {
        std::mt19937 rng(2000);
        static const char* const kWords[] = {"FLAME", "TRIBAL", "STRIPE", "SKULL", "STAR", "WAVE", "RACING", "CLAW"};
        for (int i = 0; i < kVinyls; ++i) {
            char text[64];
            std::snprintf(text, sizeof text, "%s %s %03u", kWords[rng() % 8], kWords[rng() % 8], unsigned(rng() % 1000));
            names.emplace_back(text);
            // Zero padding makes text order match number order, and the running index keeps each
            // internal name unique even where display names repeat.
            std::snprintf(text, sizeof text, "VINYL_%05d", i);
            internals.emplace_back(text);
        }
    }
};

const Names& TheNames()
{
    static const Names names;
    return names;
}

void BM_VinylGetGroupsSort(benchmark::State& state)
{
    const Names& n = TheNames();
    std::vector<VinylSortItem> source;
    // Every fiftieth vinyl is marked as leading, 40 of the 2,000.
    for (int i = 0; i < kVinyls; ++i)
        source.push_back({nullptr, i % 50 == 0, n.names[size_t(i)].c_str(), n.internals[size_t(i)].c_str()});
    for (auto _ : state) {
        // The sort works in place, so each pass starts from a fresh unsorted copy. The copy is
        // part of the timed work here and in the qsort benchmark.
        std::vector<VinylSortItem> items = source;
        VinylCatalogue::Sort(items);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kVinyls);
}
BENCHMARK(BM_VinylGetGroupsSort);

// qsort passes pointers to the elements, which are themselves char pointers, hence the double
// indirection.
int CompareNames(const void* a, const void* b)
{
    return std::strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

// Orders by display name alone, without the leading mark or the internal name. Equal names compare
// as 0, and qsort promises no order among them.
void BM_QsortVinylNames(benchmark::State& state)
{
    const Names& n = TheNames();
    std::vector<const char*> source;
    for (const std::string& s : n.names)
        source.push_back(s.c_str());
    for (auto _ : state) {
        std::vector<const char*> items = source;
        std::qsort(items.data(), items.size(), sizeof(const char*), CompareNames);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kVinyls);
}
BENCHMARK(BM_QsortVinylNames);

} // namespace
