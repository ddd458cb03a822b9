#pragma once
// What the script bridge asks of the gameplay code (the gameplay manager, its runtime instances
// and handlers). Reached through Seam<IScriptGameplay>; the methods below are the do-nothing
// default used while gameplay is absent.
#include "game/engine/Seam.h"

#include <lua.hpp>

#include <cstdint>

class GRuntimeInstance;

namespace GameCore::Lua {

class IScriptGameplay {
public:
    static constexpr const char* kSubsystem = "gameplay";
    virtual ~IScriptGameplay() = default;

    // The gameplay manager's named timers: a timer repeats every `seconds` until killed, sending
    // "MNotifyTimer" with its name queued to the port "Gameplay".
    virtual void SetTimer(const char* name, float seconds) { (void)name, (void)seconds; }
    virtual void KillTimer(const char* name) { (void)name; }

    // Before a script heap reset: every runtime instance packs its state table into its own
    // storage and drops its registry entry; every handler marks its byte code as not loaded.
    virtual void SaveScriptStates(lua_State* L) { (void)L; }
    virtual void UnloadHandlerCode() {}

    // True while `object` is a live game object of the kind whose registry metatable is `kind`
    // ("GRuntimeInstance", "GRacerInfo", "GHub", ...). Asked before a pointer read back from packed
    // script state is believed.
    virtual bool IsLiveScriptObject(const char* kind, const void* object) { (void)kind, (void)object; return false; }
};

inline IScriptGameplay& ScriptGameplay() { return Seam<IScriptGameplay>::Get(); }

} // namespace GameCore::Lua
