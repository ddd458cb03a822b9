#pragma once
// The script proxies of the race flow and the metatables of the wrapped game objects.
#include <lua.hpp>

namespace GameCore::Lua {

// Debug.ExecuteDebugScript, the status proxies and their metatables, the "ISimable" and
// "GRacerInfo" methods, the "GRaceType" table, then every bindable object's tables.
void RegisterRaceStatusLua(lua_State* L);

// The "GRuntimeInstance" and "LuaAttribArrayInfo" metatables.
void RegisterInstanceMetatables(lua_State* L);

} // namespace GameCore::Lua
