#include "game/script/LuaProxies.h"

#include "game/engine/events/targets/SimInterfaces.h"
#include "game/script/LuaBindable.h"
#include "game/script/LuaFuncBinder.h"
#include "game/script/LuaMarshal.h"

namespace GameCore::Lua {

namespace {

int DoNothing(lua_State*) { return 0; }

// ISimable:IsPlayer(): the receiver is resolved from the handle it holds.
int SimableIsPlayer(lua_State* L)
{
    ISimable* s = ToSimable(L, 1);
    lua_pushboolean(L, s != nullptr && s->IsPlayer());
    return 1;
}

void Method(lua_State* L, const char* metatable, const char* name, lua_CFunction f)
{
    GetOrCreateMetatable(L, metatable);
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

struct RaceType {
    const char* name;
    int value;
};
constexpr RaceType kRaceTypes[] = {
    {"None", -1},         {"P2P", 0},         {"Circuit", 1},          {"Checkpoint", 2},
    {"CopsAndRobbers", 3}, {"OutRun", 4},     {"HighWayBattle", 5},    {"Challenge", 6},
    {"Challenge_Bounty", 7}, {"Challenge_Cop_Takeout", 8}, {"Challenge_Escape", 9}, {"Mission", 10},
    {"Shop", 11},         {"NotSupported", 12}, {"NumTypes", 13},
};

} // namespace

void RegisterRaceStatusLua(lua_State* L)
{
    GetOrCreateGlobalTable(L, "Debug");
    lua_pushcfunction(L, &DoNothing);
    lua_setfield(L, -2, "ExecuteDebugScript");
    lua_pop(L, 1);

    Method(L, kSimableMeta, "IsPlayer", &SimableIsPlayer);

    GetOrCreateGlobalTable(L, "GRaceType");
    for (const RaceType& t : kRaceTypes) {
        lua_pushnumber(L, t.value);
        lua_setfield(L, -2, t.name);
    }
    lua_pop(L, 1);

    ILuaBindable::BindAll(L);
}

void RegisterInstanceMetatables(lua_State* L)
{
    GetOrCreateMetatable(L, kRuntimeInstanceMeta);
    lua_pop(L, 1);
    GetOrCreateMetatable(L, kArrayInfoMeta);
    lua_pop(L, 1);
}

} // namespace GameCore::Lua
