#pragma once
// The script message registry: for every message type scripts may send and receive, the function
// that sends it from a script call and the function that turns a received message into a Lua
// table. Filled before the runtime (and so the post office) exists; lives for the process.
#include "game/engine/events/PellianMessage.h"

#include <lua.hpp>

#include <cstdint>
#include <functional>

namespace GameCore::Lua {

// Pushes exactly one value: the Lua table form of the message (data null: an empty table).
using ScriptPushFunction = void (*)(lua_State* L, const Pellian::Message* data);

struct ScriptMessageRecord {
    uint32_t type = 0;
    lua_CFunction send = nullptr;
    ScriptPushFunction push = nullptr;
    uint32_t handlerId = 0; // the post office's port handler for this type; 0 when none
};

// Fills `record` (handler id 0) and stores it under `type`, taking ownership. A record already
// stored under that type is replaced and freed; a port handler id it held moves to the new record.
void RegisterScriptMessageType(ScriptMessageRecord* record, uint32_t type, lua_CFunction send, ScriptPushFunction push);
// The record of `type`, or null.
ScriptMessageRecord* FindScriptMessageRecord(uint32_t type);
// Calls `visit` for every record in ascending type order.
void ForEachScriptMessageRecord(const std::function<void(ScriptMessageRecord&)>& visit);
uint32_t ScriptMessageRecordCount();
// Frees every record (tests and a clean exit).
void ClearScriptMessageRegistry();

} // namespace GameCore::Lua
