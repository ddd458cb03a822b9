// MNotifySimTick delivered to 50 gameplay instances for 10,000 ticks through the post office (port
// dispatch, message tables, the fixed script heap and its resets, each reset followed by reloading
// the handlers' code and unpacking their packed state), against raw lua_pcall of the same handler functions with the same message
// tables in a plain Lua state with its collector running.
#include <benchmark/benchmark.h>

#include "game/engine/Seam.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/script/PostOffice.h"
#include "game/script/Runtime.h"
#include "game/script/ScriptMessages.h"
#include "game/script/TablePacking.h"

#include <lua.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace GameCore::Lua;

constexpr int kInstances = 50;
constexpr int kTicks = 10000;
constexpr uint32_t kGameplay = 0x20D60DBF;

// Each instance keeps a running total in its state table and builds a little garbage per tick.
const char kHandlers[] =
    "states = states or {}\n"
    "function OnTick(id, m)\n"
    "  local s = states[id]\n"
    "  if s == nil then s = {time = 0, ticks = 0} states[id] = s end\n"
    "  s.time = s.time + m.TimeStep\n"
    "  s.ticks = s.ticks + 1\n"
    "  s.last = {m.SimTime, m.TimeStep}\n"
    "end\n";

// Before a reset the instances' state table is packed outside the heap; the handlers' code and the
// state come back on the next delivery, as the gameplay code does it.
struct BenchGameplay : IGameplay {
    bool loaded = false;
    std::vector<uint8_t> packed;
    void SaveScriptStates(lua_State* L) override
    {
        lua_getfield(L, LUA_GLOBALSINDEX, "states");
        packed.resize(PackTable(L, nullptr, false));
        PackTable(L, packed.data(), false);
        lua_pop(L, 1);
    }
    void UnloadHandlerCode() override { loaded = false; }
    void Load(Runtime& runtime)
    {
        lua_State* L = runtime.GetState();
        if (!packed.empty() && UnpackTable(L, packed.data(), packed.size(), false) != 0)
            lua_setfield(L, LUA_GLOBALSINDEX, "states");
        loaded = runtime.DoString(kHandlers) == 0;
    }
};

struct Instance : IMessageHandler {
    Runtime* runtime = nullptr;
    BenchGameplay* gameplay = nullptr;
    int id = 0;
    void OnScriptMessage(Message& message) override
    {
        if (!gameplay->loaded)
            gameplay->Load(*runtime);
        message.Push();
        lua_State* L = runtime->GetState();
        lua_getfield(L, LUA_GLOBALSINDEX, "OnTick");
        lua_pushnumber(L, id);
        lua_pushvalue(L, -3);
        if (lua_pcall(L, 2, 0, 0) != 0)
            lua_pop(L, 1);
    }
};

void BM_SimTickThroughPostOffice(benchmark::State& state)
{
    EventSys::EventAllocator allocator;
    EventSys::Config config = EventSys::GameConfig(&allocator);
    config.sequencerCapacity = 0;
    EventSys::Init(config);
    EventSys::ChainGameQueues();
    RegisterScriptMessageTypes();
    BenchGameplay gameplay;
    Seam<IGameplay>::Install(&gameplay);
    GameCore::GPolicy policy;
    uint64_t resets = 0;
    double kept = 0;
    {
        Runtime runtime(policy);
        std::vector<Instance> instances(kInstances);
        for (int i = 0; i < kInstances; ++i) {
            instances[i].runtime = &runtime;
            instances[i].gameplay = &gameplay;
            instances[i].id = i + 1;
            runtime.GetPostOffice()->Subscribe(Messages::MNotifySimTick::kType, &instances[i]);
        }
        for (auto _ : state) {
            for (int t = 0; t < kTicks; ++t) {
                Messages::MNotifySimTick tick;
                tick.fSimTime = float(t) / 60.0f;
                tick.fTimeStep = 1.0f / 60.0f;
                Pellian::PortMessage::SendNow(&tick.header, kGameplay);
            }
        }
        resets = runtime.ResetCount();
        // The state survived every reset: instance 1 counted every tick.
        lua_State* L = runtime.GetState();
        if (!gameplay.loaded)
            gameplay.Load(runtime);
        lua_getfield(L, LUA_GLOBALSINDEX, "states");
        lua_rawgeti(L, -1, 1);
        lua_getfield(L, -1, "ticks");
        kept = lua_tonumber(L, -1);
        lua_pop(L, 3);
    }
    Seam<IGameplay>::Install(nullptr);
    EventSys::Shutdown();
    state.counters["resets_per_run"] = benchmark::Counter(double(resets) / double(state.iterations()));
    state.counters["ticks_kept"] = benchmark::Counter(kept / double(state.iterations() * kTicks));
    state.SetItemsProcessed(state.iterations() * kTicks * kInstances);
}
BENCHMARK(BM_SimTickThroughPostOffice)->Unit(benchmark::kMillisecond);

void BM_SimTickRawPcall(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_loadbuffer(L, kHandlers, std::strlen(kHandlers), "handlers");
    lua_pcall(L, 0, 0, 0);
    for (auto _ : state) {
        for (int t = 0; t < kTicks; ++t) {
            for (int i = 0; i < kInstances; ++i) {
                lua_getfield(L, LUA_GLOBALSINDEX, "OnTick");
                lua_pushnumber(L, i + 1);
                lua_createtable(L, 0, 0);
                lua_pushstring(L, "SimTime");
                lua_pushnumber(L, float(t) / 60.0f);
                lua_settable(L, -3);
                lua_pushstring(L, "TimeStep");
                lua_pushnumber(L, 1.0f / 60.0f);
                lua_settable(L, -3);
                if (lua_pcall(L, 2, 0, 0) != 0)
                    lua_pop(L, 1);
            }
        }
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kTicks * kInstances);
}
BENCHMARK(BM_SimTickRawPcall)->Unit(benchmark::kMillisecond);

} // namespace
