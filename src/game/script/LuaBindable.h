#pragma once
// Bindable objects: game objects that add their own script tables when a runtime is set up and
// answer reads of script globals that nothing else defines. Every live bindable is in one list, in
// construction order, of at most 20 entries; a bindable built while the list is full is refused
// (it stays out of the list and is never asked).
#include <lua.hpp>

#include <cstdint>

namespace GameCore::Lua {

class ILuaBindable {
public:
    static constexpr uint32_t kCapacity = 20;

    ILuaBindable();
    virtual ~ILuaBindable();
    ILuaBindable(const ILuaBindable&) = delete;
    ILuaBindable& operator=(const ILuaBindable&) = delete;

    // Adds the object's tables to the state (once per runtime construction).
    virtual void Bind(lua_State* L) = 0;
    // With the name of an undefined global on top of the stack: pushes its value and returns 1, or
    // returns 0 when the name is not the object's.
    virtual int Resolve(lua_State* L) = 0;

    bool IsListed() const { return mListed; }

    // Every listed bindable's Bind, in list order.
    static void BindAll(lua_State* L);
    // Asks the listed bindables in order; the first positive count is returned, else 0.
    static int ResolveAny(lua_State* L);
    static uint32_t Count();

private:
    bool mListed = false;
};

} // namespace GameCore::Lua
