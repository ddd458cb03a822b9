#pragma once
// Function binders: a native game function made callable from scripts as Table.Name. Each binder is
// a global object built before main; it joins the head of one global list, and every new runtime
// walks the list and registers each binder into its state. The binder's class fixes the native
// signature: LuaFuncBinderVoidN<Args...> for functions returning nothing, LuaFuncBinderN<R, Args...>
// for functions with a result. Arguments and results are int, float, bool, const char*,
// GRuntimeInstance* and ISimable*.
//
// The calling glue checks neither argument count nor types and raises no error: a missing or
// unfitting argument is 0, 0.0, false or null. Numbers cross as 32-bit floats (LuaNumbers.h).
#include "game/script/LuaMarshal.h"
#include "game/script/LuaNumbers.h"

#include <lua.hpp>

#include <cstddef>
#include <tuple>
#include <utility>

namespace GameCore::Lua {

class LuaFuncBinderBase {
public:
    static constexpr size_t kNameCapacity = 64; // 63 characters and the NUL

    LuaFuncBinderBase(const char* name, void* function, const char* table);
    LuaFuncBinderBase(const LuaFuncBinderBase&) = delete;
    LuaFuncBinderBase& operator=(const LuaFuncBinderBase&) = delete;

    virtual void Register(lua_State* L) const = 0;

    const char* Name() const { return mName; }
    const char* Table() const { return mTable; }
    const LuaFuncBinderBase* Next() const { return mNext; }
    static const LuaFuncBinderBase* Head() { return sHead; }

    // Registers every binder, walking the list from its head (so the first-built binder of a name
    // is registered last and wins).
    static void RegisterAll(lua_State* L);

protected:
    ~LuaFuncBinderBase() = default; // binders live until the process ends
    void* Function() const { return mFunction; }

private:
    const LuaFuncBinderBase* mNext;
    char mName[kNameCapacity];
    char mTable[kNameCapacity];
    void* mFunction;

    static inline const LuaFuncBinderBase* sHead = nullptr;
};

// The global `name`; a new empty table stored as that global when it is nil. Left on the stack
// whatever its type.
void GetOrCreateGlobalTable(lua_State* L, const char* name);
// Stores a closure of `glue` with the light userdata `function` as its upvalue under
// table[functionName].
void RegisterFunction(lua_State* L, const char* table, const char* functionName, void* function, lua_CFunction glue);

namespace Glue {

// Argument conversions by parameter type.
template <class T>
struct Arg;
template <>
struct Arg<int> {
    static int Get(lua_State* L, int i) { return ToInt(L, i); }
};
template <>
struct Arg<uint32_t> {
    static uint32_t Get(lua_State* L, int i) { return ToLow32(L, i); }
};
template <>
struct Arg<float> {
    static float Get(lua_State* L, int i) { return ToFloat(L, i); }
};
template <>
struct Arg<bool> {
    static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
};
template <>
struct Arg<const char*> {
    static const char* Get(lua_State* L, int i) { return lua_tolstring(L, i, nullptr); }
};
template <>
struct Arg<GRuntimeInstance*> {
    static GRuntimeInstance* Get(lua_State* L, int i) { return ToRuntimeInstance(L, i); }
};
template <>
struct Arg<ISimable*> {
    static ISimable* Get(lua_State* L, int i) { return ToSimable(L, i); }
};

// Result pushes by result type.
inline void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
inline void Push(lua_State* L, int v) { PushNumber(L, double(v)); }
inline void Push(lua_State* L, float v) { PushNumber(L, double(v)); }
inline void Push(lua_State* L, const char* v)
{
    if (v != nullptr)
        lua_pushstring(L, v);
    else
        lua_pushnil(L);
}
inline void Push(lua_State* L, GRuntimeInstance* v) { PushRuntimeInstance(L, v); }
inline void Push(lua_State* L, ISimable* v) { PushSimable(L, v); }

template <class F>
F ToFunction(void* p)
{
    return reinterpret_cast<F>(p);
}

template <class R, class... A, size_t... I>
int Call(lua_State* L, std::index_sequence<I...>)
{
    using Fn = R (*)(A...);
    Fn fn = ToFunction<Fn>(lua_touserdata(L, lua_upvalueindex(1)));
    if (fn == nullptr)
        return 0;
    // Arguments are converted in order, argument i from stack index i.
    std::tuple<A...> args{Arg<A>::Get(L, int(I) + 1)...};
    if constexpr (std::is_void_v<R>) {
        fn(std::get<I>(args)...);
        return 0;
    } else {
        Push(L, fn(std::get<I>(args)...));
        return 1;
    }
}

template <class R, class... A>
int Function(lua_State* L)
{
    return Call<R, A...>(L, std::index_sequence_for<A...>{});
}

} // namespace Glue

// A binder of a native function R(A...).
template <class R, class... A>
class LuaFunctionBinder final : public LuaFuncBinderBase {
public:
    using Fn = R (*)(A...);
    LuaFunctionBinder(const char* name, Fn function, const char* table)
        : LuaFuncBinderBase(name, reinterpret_cast<void*>(function), table)
    {
    }
    void Register(lua_State* L) const override
    {
        RegisterFunction(L, Table(), Name(), Function(), &Glue::Function<R, A...>);
    }
};

template <class... A>
using LuaFuncBinderVoid = LuaFunctionBinder<void, A...>;
using LuaFuncBinderVoid0 = LuaFunctionBinder<void>;
template <class A1>
using LuaFuncBinderVoid1 = LuaFunctionBinder<void, A1>;
template <class A1, class A2>
using LuaFuncBinderVoid2 = LuaFunctionBinder<void, A1, A2>;
template <class A1, class A2, class A3>
using LuaFuncBinderVoid3 = LuaFunctionBinder<void, A1, A2, A3>;
template <class A1, class A2, class A3, class A4>
using LuaFuncBinderVoid4 = LuaFunctionBinder<void, A1, A2, A3, A4>;
template <class A1, class A2, class A3, class A4, class A5, class A6>
using LuaFuncBinderVoid6 = LuaFunctionBinder<void, A1, A2, A3, A4, A5, A6>;
template <class A1, class A2, class A3, class A4, class A5, class A6, class A7>
using LuaFuncBinderVoid7 = LuaFunctionBinder<void, A1, A2, A3, A4, A5, A6, A7>;
template <class R>
using LuaFuncBinder0 = LuaFunctionBinder<R>;
template <class R, class A1>
using LuaFuncBinder1 = LuaFunctionBinder<R, A1>;
template <class R, class A1, class A2>
using LuaFuncBinder2 = LuaFunctionBinder<R, A1, A2>;

} // namespace GameCore::Lua
