#include "game/script/LuaBindable.h"

#include "host/DebugOutput.h"

#include <algorithm>

namespace GameCore::Lua {

namespace {
struct List {
    ILuaBindable* items[ILuaBindable::kCapacity] = {};
    uint32_t count = 0;
};
List gList;
} // namespace

ILuaBindable::ILuaBindable()
{
    if (gList.count >= kCapacity) {
        host::DebugOutput("LuaBindable: the list of bindable objects is full; this one is not bound\n");
        return;
    }
    gList.items[gList.count++] = this;
    mListed = true;
}

ILuaBindable::~ILuaBindable()
{
    if (!mListed)
        return;
    auto* end = std::remove(gList.items, gList.items + gList.count, this);
    std::fill(end, gList.items + gList.count, nullptr);
    gList.count = uint32_t(end - gList.items);
}

void ILuaBindable::BindAll(lua_State* L)
{
    // A Bind may not add or remove bindables, but copy anyway so the walk cannot be disturbed.
    List copy = gList;
    for (uint32_t i = 0; i < copy.count; ++i)
        copy.items[i]->Bind(L);
}

int ILuaBindable::ResolveAny(lua_State* L)
{
    List copy = gList;
    for (uint32_t i = 0; i < copy.count; ++i) {
        const int top = lua_gettop(L);
        const int n = copy.items[i]->Resolve(L);
        if (n > 0)
            return n;
        lua_settop(L, top); // a bindable that declines leaves nothing behind
    }
    return 0;
}

uint32_t ILuaBindable::Count() { return gList.count; }

} // namespace GameCore::Lua
