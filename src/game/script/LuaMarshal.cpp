/*
 * Turns game pointers and handles into Lua userdata and back. The push functions copy one word
 * into a fresh userdata and tag it with a registry metatable, and ToWrappedPointer compares that
 * tag before it gives the word back. Pushing does not create metatables, so GetOrCreateMetatable
 * must have run for a kind first; otherwise its wrappers stay untagged and read back as null.
 */
#include "game/script/LuaMarshal.h"

#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"

#include <cstring>

namespace GameCore::Lua {

void GetOrCreateMetatable(lua_State* L, const char* name)
{
    if (luaL_newmetatable(L, name) != 0) {
        // Runs only for a new metatable, so calling again for the same name keeps the methods
        // already stored in it.
        lua_pushvalue(L, -1);
        lua_pushstring(L, name);
        lua_rawset(L, LUA_REGISTRYINDEX); // registry[metatable] = name
        // With __index set to the metatable itself, a method stored there is found by obj:Name().
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
    }
}

// Both branches remove what the registry lookup pushed, so the tagged value is on top again
// afterwards.
void SetMetatableByName(lua_State* L, const char* name)
{
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

bool HasMetatable(lua_State* L, int index, const char* name)
{
    // lua_getmetatable pushes nothing when it fails, so this exit needs no pop. Light userdata has
    // a different type and is refused here too.
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return false;
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

void* ToWrappedPointer(lua_State* L, int index, const char* name)
{
    if (!HasMetatable(L, index, name) || lua_objlen(L, index) < sizeof(void*))
        return nullptr;
    void* word;
    std::memcpy(&word, lua_touserdata(L, index), sizeof word);
    return word;
}

uint32_t ToHandle(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) < sizeof(uint32_t))
        return 0;
    uint32_t handle;
    std::memcpy(&handle, lua_touserdata(L, index), sizeof handle);
    return handle;
}

GRuntimeInstance* ToRuntimeInstance(lua_State* L, int index)
{
    return static_cast<GRuntimeInstance*>(ToWrappedPointer(L, index, kRuntimeInstanceMeta));
}

ISimable* ToSimable(lua_State* L, int index)
{
    const uint32_t handle = ToHandle(L, index);
    return handle != 0 ? UCOM::FindObjectByHandle(handle) : nullptr;
}

int PushPointer(lua_State* L, const void* object, const char* metatable)
{
    if (object == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    // The block holds a copy of the pointer only: the wrapper neither owns the object nor keeps it
    // alive.
    void* block = lua_newuserdata(L, sizeof(void*));
    std::memcpy(block, &object, sizeof object);
    SetMetatableByName(L, metatable);
    return 1;
}

int PushRuntimeInstance(lua_State* L, GRuntimeInstance* instance) { return PushPointer(L, instance, kRuntimeInstanceMeta); }

int PushSimableHandle(lua_State* L, uint32_t handle)
{
    if (handle == 0) {
        lua_pushnil(L);
        return 1;
    }
    // Widened to 64 bits so that the block is a full word; on a little-endian host the handle lies
    // in the first four bytes, where ToHandle reads it.
    const uint64_t word = handle;
    void* block = lua_newuserdata(L, sizeof word);
    std::memcpy(block, &word, sizeof word);
    SetMetatableByName(L, kSimableMeta);
    return 1;
}

int PushSimable(lua_State* L, ISimable* simable) { return PushSimableHandle(L, simable ? simable->GetHandle() : 0); }
int PushRacerInfo(lua_State* L, IRacerInfo* racer) { return PushPointer(L, racer, kRacerInfoMeta); }
int PushHub(lua_State* L, GHub* hub) { return PushPointer(L, hub, kHubMeta); }
int PushEvent(lua_State* L, GEvent* event) { return PushPointer(L, event, kEventMeta); }
int PushRaceParameters(lua_State* L, GRaceParameters* parameters)
{
    return PushPointer(L, parameters, kRaceParametersMeta);
}

} // namespace GameCore::Lua
