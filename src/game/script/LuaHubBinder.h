#pragma once
// The two bindable objects of the hub simulation object: LuaHubBinder exposes the current hub
// ("GHub") and its current event ("GEvent") and adds Hub.SetCurrentHub; LuaRaceParametersBinder
// exposes the race status's current race parameters ("GRaceParameters"). The gameplay code makes
// both with its hub helper and destroys them with it.
#include "game/script/LuaBindable.h"

namespace GameCore::Lua {

class LuaHubBinder final : public ILuaBindable {
public:
    void Bind(lua_State* L) override;
    int Resolve(lua_State* L) override;
};

class LuaRaceParametersBinder final : public ILuaBindable {
public:
    void Bind(lua_State* L) override;
    int Resolve(lua_State* L) override;
};

} // namespace GameCore::Lua
