/*
 * Collects native functions in a linked list while static objects are built, then writes them as
 * closures into global tables of a Lua state. The list head is constant-initialized, so binders in
 * different source files may be constructed in any order.
 */
#include "game/script/LuaFuncBinder.h"

#include <cstdio>

namespace GameCore::Lua {

LuaFuncBinderBase::LuaFuncBinderBase(const char* name, void* function, const char* table)
    : mNext(sHead), mFunction(function)
{
    std::snprintf(mName, sizeof mName, "%s", name != nullptr ? name : "");
    std::snprintf(mTable, sizeof mTable, "%s", table != nullptr ? table : "");
    sHead = this;
}

void LuaFuncBinderBase::RegisterAll(lua_State* L)
{
    for (const LuaFuncBinderBase* b = sHead; b != nullptr; b = b->mNext)
        b->Register(L);
}

void GetOrCreateGlobalTable(lua_State* L, const char* name)
{
    // A raw read: a missing table must not reach the globals' __index, which makes functions.
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        // The store pops one reference; the duplicate leaves the new table on the stack for the
        // caller.
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
}

void RegisterFunction(lua_State* L, const char* table, const char* functionName, void* function, lua_CFunction glue)
{
    GetOrCreateGlobalTable(L, table);
    lua_pushstring(L, functionName);
    lua_pushlightuserdata(L, function);
    lua_pushcclosure(L, glue, 1);
    lua_settable(L, -3);
    lua_pop(L, 1);
}

} // namespace GameCore::Lua
