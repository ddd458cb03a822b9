#pragma once
// The member-function counterpart of the binders' calling glue: a script method Obj:Name(...) that
// calls a member function of a game object. The receiver comes from a getter (argument 1 checked
// against its kind's metatable, or a singleton); further arguments convert by position from stack
// index 2 as in the binders. Without a receiver nothing is called and the result is the zero value
// (nil, false or 0). Neither argument count nor types are tested.
#include "game/script/LuaFuncBinder.h"
#include "game/gameplay/public/GameplayInterfaces.h"

#include <lua.hpp>

#include <tuple>
#include <utility>

namespace GameCore::Lua {

namespace Glue {
inline void Push(lua_State* L, IRacerInfo* v) { PushRacerInfo(L, v); }
} // namespace Glue

template <auto Member>
struct MemberTraits;
template <class Obj, class R, class... A, R (Obj::*M)(A...)>
struct MemberTraits<M> {
    using Object = Obj;
    using Result = R;

    static int Call(lua_State* L, Obj* object) { return Invoke(L, object, std::index_sequence_for<A...>{}); }

private:
    template <size_t... I>
    static int Invoke(lua_State* L, Obj* object, std::index_sequence<I...>)
    {
        if constexpr (std::is_void_v<R>) {
            if (object != nullptr) {
                std::tuple<A...> args{Glue::Arg<A>::Get(L, int(I) + 2)...};
                (object->*M)(std::get<I>(args)...);
            }
            return 0;
        } else {
            R result{};
            if (object != nullptr) {
                std::tuple<A...> args{Glue::Arg<A>::Get(L, int(I) + 2)...};
                result = (object->*M)(std::get<I>(args)...);
            }
            Glue::Push(L, result);
            return 1;
        }
    }
};

// A method whose receiver `Receiver(L)` finds.
template <auto Member, auto Receiver>
int Method(lua_State* L)
{
    return MemberTraits<Member>::Call(L, Receiver(L));
}

// Receiver getters: the wrapped object of argument 1 when it carries metatable `Name`.
template <class Obj, const char* const* Name>
Obj* Wrapped(lua_State* L)
{
    return static_cast<Obj*>(ToWrappedPointer(L, 1, *Name));
}

// Adds metatable[name] = f, creating the metatable when missing.
void AddMethod(lua_State* L, const char* metatable, const char* name, lua_CFunction f);

} // namespace GameCore::Lua
