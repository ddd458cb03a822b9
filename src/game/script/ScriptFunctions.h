#pragma once
// The game's script functions: 171 natives in twelve global tables (Game, Music, HUD, NIS, Debug,
// Activity, Audio, Camera, Speech, Racer, Math, Render), listed once in ScriptFunctionCatalogue.inl.
// Each installed function is a static LuaFuncBinder built before main; every script runtime
// installs them as Table.Name. This header describes the list, for reports and tests.
#include "game/script/LuaFuncBinder.h"

#include <cstdint>

namespace GameCore::Lua {

enum class ScriptNative : uint8_t {
    kOwn,     // a native function of its own
    kNothing, // the shared native that does nothing
    kFalse,   // the shared native that answers false
    kTrue,    // the shared native that answers true
};

struct ScriptFunctionInfo {
    const char* table;
    const char* name;
    const char* result;    // "void", "int", "float", "bool", "const char*", "GRuntimeInstance*", "ISimable*"
    const char* arguments; // the argument types joined by ", "; empty for none
    ScriptNative native;
    const LuaFuncBinderBase* binder;
};

// The functions in build order.
uint32_t ScriptFunctionCount();
const ScriptFunctionInfo& ScriptFunctionAt(uint32_t index);
// The function Table.Name, or null.
const ScriptFunctionInfo* FindScriptFunction(const char* table, const char* name);

} // namespace GameCore::Lua
