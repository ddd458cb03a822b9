#include "game/script/ScriptMessageRegistry.h"

#include <map>
#include <memory>

namespace GameCore::Lua {

namespace {
std::map<uint32_t, std::unique_ptr<ScriptMessageRecord>>& Registry()
{
    static std::map<uint32_t, std::unique_ptr<ScriptMessageRecord>> registry;
    return registry;
}
} // namespace

void RegisterScriptMessageType(ScriptMessageRecord* record, uint32_t type, lua_CFunction send, ScriptPushFunction push)
{
    if (record == nullptr)
        return;
    record->type = type;
    record->send = send;
    record->push = push;
    record->handlerId = 0;
    auto& slot = Registry()[type];
    if (slot.get() == record)
        return;
    // A post office that registered a port handler for the replaced record removes it through the
    // record it finds in the registry: the id moves to the new record.
    if (slot)
        record->handlerId = slot->handlerId;
    slot.reset(record); // the replaced record is freed, not leaked
}

ScriptMessageRecord* FindScriptMessageRecord(uint32_t type)
{
    auto& r = Registry();
    auto it = r.find(type);
    return it != r.end() ? it->second.get() : nullptr;
}

void ForEachScriptMessageRecord(const std::function<void(ScriptMessageRecord&)>& visit)
{
    for (auto& [type, record] : Registry())
        if (record)
            visit(*record);
}

uint32_t ScriptMessageRecordCount() { return uint32_t(Registry().size()); }

void ClearScriptMessageRegistry() { Registry().clear(); }

} // namespace GameCore::Lua
