#pragma once
// The field kinds of typed messages: their storage in a record, their type ids in the type
// descriptors, and how a script argument becomes a field and a field a script value.
//
// Records are native structures: a text, carstate or speechevent field is a full 8-byte pointer
// (aligned to 8), so the types holding one are larger than with 4-byte pointers.
#include "game/script/LuaMarshal.h"
#include "game/script/LuaNumbers.h"

#include <lua.hpp>

#include <cstdint>

namespace GameCore::Lua::Kinds {

struct Vec3 {
    float x, y, z;
};

// Each kind Kind_<name>: Type (the field's storage), kTypeId, FromScript (argument -> field) and ToScript
// (field -> pushes one value).
struct Kind_u32 {
    using Type = uint32_t;
    static constexpr uint32_t kTypeId = 0xAFEE4972;
    static Type FromScript(lua_State* L, int i) { return ToLow32(L, i); }
    static void ToScript(lua_State* L, Type v) { PushNumber(L, double(v)); }
};
struct Kind_i32 {
    using Type = int32_t;
    static constexpr uint32_t kTypeId = 0x1FEBE3FE;
    static Type FromScript(lua_State* L, int i) { return int32_t(ToLow32(L, i)); }
    static void ToScript(lua_State* L, Type v) { PushNumber(L, double(v)); }
};
struct Kind_f32 {
    using Type = float;
    static constexpr uint32_t kTypeId = 0x8D53823C;
    static Type FromScript(lua_State* L, int i) { return ToFloat(L, i); }
    static void ToScript(lua_State* L, Type v) { PushNumber(L, double(v)); }
};
struct Kind_bool {
    using Type = uint8_t;
    static constexpr uint32_t kTypeId = 0x199F65EF;
    static Type FromScript(lua_State* L, int i) { return lua_toboolean(L, i) ? 1 : 0; }
    static void ToScript(lua_State* L, Type v) { lua_pushboolean(L, v != 0); }
};
struct Kind_text {
    using Type = const char*;
    static constexpr uint32_t kTypeId = 0x2431B5E7;
    // A queued message outlives the script string: the field points at a kept copy.
    static Type FromScript(lua_State* L, int i);
    static void ToScript(lua_State* L, Type v)
    {
        if (v != nullptr)
            lua_pushstring(L, v);
        else
            lua_pushnil(L);
    }
};
struct Kind_vec3 {
    using Type = Vec3;
    static constexpr uint32_t kTypeId = 0x272CD66D;
    static Type FromScript(lua_State*, int) { return Vec3{0, 0, 0}; }
    static void ToScript(lua_State* L, const Type&) { lua_pushnil(L); }
};
struct Kind_simable {
    using Type = uint32_t;
    static constexpr uint32_t kTypeId = 0xCC99EF72;
    static Type FromScript(lua_State* L, int i) { return ToHandle(L, i); }
    static void ToScript(lua_State* L, Type v);
};
struct Kind_instance {
    using Type = uint32_t;
    static constexpr uint32_t kTypeId = 0x74391CC5;
    static Type FromScript(lua_State*, int) { return 0; }
    static void ToScript(lua_State* L, Type v);
};
// Opaque pointers to objects of other subsystems; scripts cannot make them.
struct Kind_carstate {
    using Type = void*;
    static constexpr uint32_t kTypeId = 0x89F99E11;
    static Type FromScript(lua_State*, int) { return nullptr; }
    static void ToScript(lua_State* L, Type v) { PushPointer(L, v, "QvX_CarState"); }
};
struct Kind_speechevent {
    using Type = void*;
    static constexpr uint32_t kTypeId = 0xD9FC45DA;
    static Type FromScript(lua_State*, int) { return nullptr; }
    static void ToScript(lua_State* L, Type v) { PushPointer(L, v, "Speech::ScheduledSpeechEvent"); }
};
// Opaque gameplay wrapper values. A script has no way to name one, so a script-sent field is 0.
void PushWrapper(lua_State* L, const void* value, size_t size);
template <uint32_t Id>
struct Kind_wrapper {
    using Type = uint32_t;
    static constexpr uint32_t kTypeId = Id;
    static Type FromScript(lua_State*, int) { return 0; }
    static void ToScript(lua_State* L, Type v) { PushWrapper(L, &v, sizeof v); }
};
using Kind_namehash = Kind_wrapper<0x93833E84>;
using Kind_carhandle = Kind_wrapper<0xE467365E>;
using Kind_opponent = Kind_wrapper<0x9609BBF8>;
using Kind_key = Kind_wrapper<0x6CE5937C>;
struct Kind_attribkey {
    using Type = uint64_t;
    static constexpr uint32_t kTypeId = 0x26A14BEB;
    static Type FromScript(lua_State*, int) { return 0; }
    static void ToScript(lua_State* L, Type v) { PushWrapper(L, &v, sizeof v); }
};

} // namespace GameCore::Lua::Kinds
