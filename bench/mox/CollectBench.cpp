// A full collection of 10,000 live script objects against a Lua 5.1 full collection of the same
// graph. Both sides hold the objects in one rooted array, and every object refers to two others
// picked by the same seeded sequence through members "a" and "b"; nothing is garbage, so both
// collectors mark the whole graph and sweep without freeing. Ours takes its mark work list
// from the host and hands it back at the end of every collection (counter host_allocs: the
// list's growth steps of the timed collections).
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxGC.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValue.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kObjects = 10000;
int64_t gHostAllocs = 0;

// The same edges for both sides.
std::vector<int32_t> Edges()
{
    std::vector<int32_t> edges(2 * kObjects);
    uint32_t x = 12345;
    for (int32_t& e : edges) {
        x = x * 1103515245u + 12345u;
        e = int32_t((x >> 8) % uint32_t(kObjects));
    }
    return edges;
}

void BM_MoxCollect10000(benchmark::State& state)
{
    gMoxFuncs.pfnMemAlloc = [](uint32_t size) -> void* {
        ++gHostAllocs;
        return std::malloc(size);
    };
    gMoxFuncs.pfnMemFree = [](void* block) { std::free(block); };
    gMoxFuncs.pfnMemFreeSize = [](void* block, uint32_t) { std::free(block); };
    gMoxFuncs.pfnDebugPrint = nullptr;
    MoxInitAllocator(4 << 20, 1 << 20, 4 << 20, 1 << 20);
    MoxStartup(nullptr, false);
    {
        const std::vector<int32_t> edges = Edges();
        MoxArray* root = new MoxArray();
        root->AddRef();
        root->SetGCRoot(1);
        std::vector<MoxObject*> objects;
        for (int32_t i = 0; i < kObjects; ++i) {
            MoxObject* o = new MoxObject();
            root->Append(o);
            objects.push_back(o);
        }
        for (int32_t i = 0; i < kObjects; ++i) {
            objects[i]->GetNativeHash()->Set("a", objects[edges[2 * i]]);
            objects[i]->GetNativeHash()->Set("b", objects[edges[2 * i + 1]]);
        }
        MoxGC::Collect();
        gHostAllocs = 0;
        int32_t freed = 0;
        for (auto _ : state)
            freed += MoxGC::Collect();
        state.counters["host_allocs"] = double(gHostAllocs);
        if (freed != 0)
            state.SkipWithError("a live object was collected");
        root->SetGCRoot(0);
        root->Release();
        MoxGC::Collect();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
    MoxShutdown();
    MoxShutdownAllocator();
}

void BM_Lua51Collect10000(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    const std::vector<int32_t> edges = Edges();
    lua_createtable(L, kObjects, 0); // the root array
    for (int32_t i = 1; i <= kObjects; ++i) {
        lua_createtable(L, 0, 2);
        lua_rawseti(L, -2, i);
    }
    for (int32_t i = 0; i < kObjects; ++i) {
        lua_rawgeti(L, -1, i + 1);
        lua_rawgeti(L, -2, edges[2 * i] + 1);
        lua_setfield(L, -2, "a");
        lua_rawgeti(L, -2, edges[2 * i + 1] + 1);
        lua_setfield(L, -2, "b");
        lua_pop(L, 1);
    }
    lua_setglobal(L, "root");
    lua_gc(L, LUA_GCCOLLECT, 0);
    for (auto _ : state)
        lua_gc(L, LUA_GCCOLLECT, 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
    lua_close(L);
}

} // namespace

BENCHMARK(BM_MoxCollect10000);
BENCHMARK(BM_Lua51Collect10000);

BENCHMARK_MAIN();
