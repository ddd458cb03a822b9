// A script array's text sort against the C library's qsort with strcmp on the same 10,000
// texts. Both sides first put the elements back into the same shuffled order; the array then
// sorts a counted copy of its elements and stores it back, the peer sorts its pointer array.
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxStringValue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kCount = 10000;

// The seed is fixed, so both benchmarks sort identical texts. The index suffix makes every text
// unique, so strcmp order has no ties and exactly one arrangement passes the checks after the
// loops. The longest text is 4 + 8 + 1 + 4 = 17 characters, well inside the buffer.
std::vector<std::string> ShuffledTexts()
{
    std::vector<std::string> texts;
    uint32_t state = 12345;
    for (int32_t i = 0; i < kCount; ++i) {
        state = state * 1664525u + 1013904223u;
        char text[32];
        std::snprintf(text, sizeof text, "item%08X-%d", state, i);
        texts.emplace_back(text);
    }
    return texts;
}

// The texts' indices in strcmp order: where both sides' sorts must leave them.
std::vector<size_t> SortedOrder(const std::vector<std::string>& texts)
{
    std::vector<size_t> order(texts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return std::strcmp(texts[a].c_str(), texts[b].c_str()) < 0; });
    return order;
}

// Puts the host's memory functions in place before the pools are set up, and the pools before the
// player; StopRuntime ends with the allocator.
void StartRuntime()
{
    gMoxFuncs.pfnMemAlloc = [](uint32_t size) -> void* { return std::malloc(size); };
    gMoxFuncs.pfnMemFree = [](void* block) { std::free(block); };
    gMoxFuncs.pfnMemFreeSize = [](void* block, uint32_t) { std::free(block); };
    MoxInitAllocator(1 << 22, 1 << 22, 1 << 22, 1 << 22);
    MoxInitialize(nullptr, false);
}

void StopRuntime()
{
    MoxShutdownUpdate();
    MoxShutdownAllocator();
}

void BM_ScriptArraySortStrings(benchmark::State& state)
{
    StartRuntime();
    const std::vector<std::string> texts = ShuffledTexts();
    std::vector<MoxValue*> values;
    for (const std::string& t : texts) {
        MoxStringValue* s = MoxStringValue::Create(t.c_str());
        // The benchmark's own reference, held until the end, because the same pointers are stored
        // into the array again in each iteration and compared after the loop.
        s->AddRef();
        values.push_back(s);
    }
    MoxArray* array = new MoxArray();
    array->AddRef();
    for (auto _ : state) {
        // Restoring the shuffled order is part of the measured time. The first pass grows the
        // empty array; later passes overwrite the sorted elements in place.
        for (int32_t i = 0; i < kCount; ++i)
            array->SetAtGrow(i, values[size_t(i)]);
        MoxArray::Sort(array, 0);
        benchmark::DoNotOptimize(array->GetAtSafe(0));
    }
    // Checked once, outside the timing, on what the last iteration left. Elements are compared by
    // pointer: if order[0] is 7, the array must start with the very object made from texts[7].
    const std::vector<size_t> order = SortedOrder(texts);
    for (int32_t i = 0; i < kCount; ++i)
        if (array->GetAtSafe(i) != values[order[size_t(i)]]) {
            state.SkipWithError("the array's sort does not leave the texts in strcmp order");
            break;
        }
    state.SetItemsProcessed(state.iterations() * kCount);
    array->Release();
    for (MoxValue* v : values)
        v->Release();
    // Comes after the last Release and before StopRuntime, while the allocator is still up.
    MoxReleaseAtEndFlush();
    StopRuntime();
}

// qsort passes the addresses of the elements, and the elements are themselves pointers, hence the
// extra dereference before strcmp.
int CompareText(const void* a, const void* b)
{
    return std::strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

void BM_GlibcQsortStrcmp(benchmark::State& state)
{
    // Must outlive both pointer arrays, which borrow its character data; it is never modified, so
    // the pointers stay valid and can be compared by address below.
    const std::vector<std::string> texts = ShuffledTexts();
    std::vector<const char*> shuffled;
    std::vector<const char*> work(static_cast<size_t>(kCount));
    for (const std::string& t : texts)
        shuffled.push_back(t.c_str());
    for (auto _ : state) {
        std::memcpy(work.data(), shuffled.data(), sizeof(const char*) * size_t(kCount));
        std::qsort(work.data(), work.size(), sizeof(const char*), CompareText);
        benchmark::DoNotOptimize(work[0]);
    }
    const std::vector<size_t> order = SortedOrder(texts);
    for (size_t i = 0; i < work.size(); ++i)
        if (work[i] != texts[order[i]].c_str()) {
            state.SkipWithError("qsort does not leave the texts in strcmp order");
            break;
        }
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_ScriptArraySortStrings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlibcQsortStrcmp)->Unit(benchmark::kMicrosecond);

} // namespace
