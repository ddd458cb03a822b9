#pragma once
// How game objects appear in scripts. Every wrapper is a new full userdata holding one pointer-sized
// word, with the registry metatable of its kind; a null object is pushed as nil. A simable wrapper
// holds the object's handle (zero-extended), never its address, so a destroyed simable reads as
// null. Pointer wrappers are only believed when the userdata carries their kind's metatable.
#include <lua.hpp>

#include <cstdint>

class GRuntimeInstance;
class ISimable;
class IRacerInfo;
class GHub;
class GEvent;
class GRaceParameters;

namespace GameCore::Lua {

// Registry metatable names.
inline constexpr const char* kRuntimeInstanceMeta = "GRuntimeInstance";
inline constexpr const char* kArrayInfoMeta = "LuaAttribArrayInfo";
inline constexpr const char* kSimableMeta = "ISimable";
inline constexpr const char* kRacerInfoMeta = "GRacerInfo";
inline constexpr const char* kHubMeta = "GHub";
inline constexpr const char* kEventMeta = "GEvent";
inline constexpr const char* kRaceParametersMeta = "GRaceParameters";

// luaL_newmetatable; a new one also gets registry[metatable] = name and __index = itself. Leaves
// the metatable on the stack.
void GetOrCreateMetatable(lua_State* L, const char* name);
// Gives the value on top of the stack the registry metatable `name` (none when there is none).
void SetMetatableByName(lua_State* L, const char* name);
// True when the value at `index` is a full userdata whose metatable is registry[name].
bool HasMetatable(lua_State* L, int index, const char* name);

// The word of a wrapper at `index` when it is a full userdata with metatable `name` and at least a
// word long; null otherwise.
void* ToWrappedPointer(lua_State* L, int index, const char* name);
// The first 32 bits of the userdata at `index` (a simable handle), 0 when it is no userdata or its
// block is shorter than 4 bytes.
uint32_t ToHandle(lua_State* L, int index);

// Argument conversions shared by the binders and the proxies.
GRuntimeInstance* ToRuntimeInstance(lua_State* L, int index);
ISimable* ToSimable(lua_State* L, int index);

// Pushes a new wrapper (nil for null); each returns 1, the number of results.
int PushPointer(lua_State* L, const void* object, const char* metatable);
int PushRuntimeInstance(lua_State* L, GRuntimeInstance* instance);
int PushSimableHandle(lua_State* L, uint32_t handle); // nil for 0
int PushSimable(lua_State* L, ISimable* simable);
int PushRacerInfo(lua_State* L, IRacerInfo* racer);
int PushHub(lua_State* L, GHub* hub);
int PushEvent(lua_State* L, GEvent* event);
int PushRaceParameters(lua_State* L, GRaceParameters* parameters);

} // namespace GameCore::Lua
