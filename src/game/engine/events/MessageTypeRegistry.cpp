/*
 * Keeps one process-wide table of message descriptors, searched by type key. Both public functions
 * first offer the four built-in descriptors to the table if that has not happened yet, so callers
 * need no start-up call and even a lookup can change the table.
 */
#include "game/engine/events/MessageTypeRegistry.h"

#include "game/engine/events/KeyedRegistry.h"
#include "game/engine/events/PortMessageTypes.h"

namespace {

constexpr uint32_t kMaxMessageTypes = 512;

struct Registry {
    EventSys::Internal::KeyedRegistry<MessageTypeDescriptor, &MessageTypeDescriptor::key, kMaxMessageTypes> table;
    bool builtInsRegistered = false;
};

Registry gRegistry;

// The message types whose constructors the post office itself provides. Their record forms come
// with the typed-message reflection records.
const MessageTypeDescriptor kBuiltInMessageTypes[] = {
    {MAudioNotifyCollision::kType, "MAudioNotifyCollision", nullptr},
    {MJumpCut::kType, "MJumpCut", nullptr},
    {MNotifySpeechStatus::kType, "MNotifySpeechStatus", nullptr},
    {MVehicleDamaged::kType, "MVehicleDamaged", nullptr},
};

void EnsureBuiltIns()
{
    if (!gRegistry.builtInsRegistered) {
        // Set before the insert, so the built-ins are offered once, whatever InsertAll returns.
        gRegistry.builtInsRegistered = true;
        gRegistry.table.InsertAll(kBuiltInMessageTypes, sizeof kBuiltInMessageTypes / sizeof kBuiltInMessageTypes[0],
                                  "Pellian: message type");
    }
}

} // namespace

const MessageTypeDescriptor* FindMessageType(uint32_t key)
{
    EnsureBuiltIns();
    return gRegistry.table.Find(key);
}

bool RegisterMessageTypes(const MessageTypeDescriptor* table, uint32_t count)
{
    // The built-ins go in first, so the caller's descriptors meet them as existing entries.
    EnsureBuiltIns();
    return gRegistry.table.InsertAll(table, count, "Pellian: message type");
}
