// Achievement lists: the list's stable sort of 2,000 achievements in the default order
// (earned first by date, then unearned by name without regard to case), against std::stable_sort
// of the same elements with the same comparator.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "packages/vorn/achievements/AchievementObjects.h"
#include "packages/vorn/base/Allocator.h"

namespace {

struct SortBenchRuntime {
    SortBenchRuntime() { Vorn::Allocator::Init(nullptr, nullptr); }
};
const SortBenchRuntime gSortRuntime;

constexpr int kAchievements = 2000;

// The same 2,000 achievements every time: half earned on random dates, random names.
void FillSortList(Vorn::AchievementList& list)
{
    std::mt19937 rng(2000);
    for (int i = 0; i < kAchievements; ++i) {
        std::string name;
        for (int k = 0; k < 12; ++k)
            name += char((rng() % 2 ? 'a' : 'A') + rng() % 26);
        Vorn::Achievement& a = list.Emplace(nullptr, "Group", name.c_str());
        a.SetOwner(Vorn::Owner(555, 1));
        if (rng() % 2 == 0) {
            Vorn::VornDateTime d;
            d.Set(1 + int(rng() % 12), 1 + int(rng() % 28), 2000 + int(rng() % 20), int(rng() % 24),
                  int(rng() % 60), int(rng() % 60));
            a.SetCount(1);
            a.SetDate(d);
        }
    }
}

void BM_AchievementListSort2000(benchmark::State& state)
{
    Vorn::AchievementList list;
    for (auto _ : state) {
        state.PauseTiming();
        list.Clear();
        FillSortList(list);
        state.ResumeTiming();
        list.Sort(nullptr);
        benchmark::DoNotOptimize(list.GetAt(0));
    }
    state.SetItemsProcessed(state.iterations() * kAchievements);
}
BENCHMARK(BM_AchievementListSort2000)->Unit(benchmark::kMillisecond);

void BM_StdStableSort2000(benchmark::State& state)
{
    Vorn::AchievementList list;
    FillSortList(list);
    std::vector<const Vorn::Achievement*> order;
    for (auto _ : state) {
        state.PauseTiming();
        order.clear();
        for (const Vorn::Achievement& a : list.Items())
            order.push_back(&a);
        state.ResumeTiming();
        std::stable_sort(order.begin(), order.end(), [](const Vorn::Achievement* a, const Vorn::Achievement* b) {
            return Vorn::AchievementDefaultOrder(*a, *b) < 0;
        });
        benchmark::DoNotOptimize(order.front());
    }
    state.SetItemsProcessed(state.iterations() * kAchievements);
}
BENCHMARK(BM_StdStableSort2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
