/*
 * Keeps the registered descriptors in one static table, which is filled with the built-in types
 * when a lookup, registration or count is first asked for.
 */
#include "game/engine/events/EventTypeRegistry.h"

#include "game/engine/events/KeyedRegistry.h"

namespace EventSys {
namespace {

// Room for every event class of the game with margin; the registry never allocates.
constexpr uint32_t kMaxEventTypes = 1024;

struct Registry {
    Internal::KeyedRegistry<EventTypeDescriptor, &EventTypeDescriptor::nameKey, kMaxEventTypes> table;
    bool builtInsRegistered = false;
};

Registry gRegistry;

void EnsureBuiltIns()
{
    if (!gRegistry.builtInsRegistered) {
        // Set before the call because RegisterBuiltInEventTypes comes back here through
        // RegisterEventTypes; with the flag still false, the two would recurse without end.
        gRegistry.builtInsRegistered = true;
        RegisterBuiltInEventTypes();
    }
}

} // namespace

const EventTypeDescriptor* FindEventType(uint32_t nameKey)
{
    EnsureBuiltIns();
    return gRegistry.table.Find(nameKey);
}

bool RegisterEventTypes(const EventTypeDescriptor* table, uint32_t count)
{
    EnsureBuiltIns();
    return gRegistry.table.InsertAll(table, count, "EventSys: event type");
}

uint32_t EventTypeCount()
{
    EnsureBuiltIns();
    return gRegistry.table.Count();
}

} // namespace EventSys
