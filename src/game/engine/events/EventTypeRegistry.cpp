#include "game/engine/events/EventTypeRegistry.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"

#include <algorithm>

namespace EventSys {
namespace {

// Room for every event class of the game with margin; the registry never allocates.
constexpr uint32_t kMaxEventTypes = 1024;

struct Registry {
    const EventTypeDescriptor* sorted[kMaxEventTypes] = {}; // ascending name key
    uint32_t count = 0;
    bool builtInsRegistered = false;
};

Registry gRegistry;

void EnsureBuiltIns()
{
    if (!gRegistry.builtInsRegistered) {
        gRegistry.builtInsRegistered = true;
        RegisterBuiltInEventTypes();
    }
}

const EventTypeDescriptor* const* LowerBound(uint32_t key)
{
    return std::lower_bound(gRegistry.sorted, gRegistry.sorted + gRegistry.count, key,
                            [](const EventTypeDescriptor* d, uint32_t k) { return d->nameKey < k; });
}

bool RegisterOne(const EventTypeDescriptor* d)
{
    if (d->name == nullptr || d->name[0] == '\0') {
        Internal::Diagnostic("EventSys: event type without a name refused\n");
        return false;
    }
    if (d->nameKey != UCrc32::HashString(d->name)) {
        Internal::Diagnostic("EventSys: event type %s refused: key 0x%08X is not its name's key\n", d->name,
                             d->nameKey);
        return false;
    }
    const EventTypeDescriptor* const* at = LowerBound(d->nameKey);
    uint32_t index = uint32_t(at - gRegistry.sorted);
    if (index < gRegistry.count && (*at)->nameKey == d->nameKey) {
        if (*at == d)
            return true;
        Internal::Diagnostic("EventSys: event type %s refused: key 0x%08X is taken by %s\n", d->name, d->nameKey,
                             (*at)->name);
        return false;
    }
    if (gRegistry.count == kMaxEventTypes) {
        Internal::Diagnostic("EventSys: event type registry full, %s refused\n", d->name);
        return false;
    }
    std::copy_backward(gRegistry.sorted + index, gRegistry.sorted + gRegistry.count,
                       gRegistry.sorted + gRegistry.count + 1);
    gRegistry.sorted[index] = d;
    ++gRegistry.count;
    return true;
}

} // namespace

const EventTypeDescriptor* FindEventType(uint32_t nameKey)
{
    EnsureBuiltIns();
    if (nameKey == 0)
        return nullptr;
    const EventTypeDescriptor* const* at = LowerBound(nameKey);
    if (at != gRegistry.sorted + gRegistry.count && (*at)->nameKey == nameKey)
        return *at;
    return nullptr;
}

bool RegisterEventTypes(const EventTypeDescriptor* table, uint32_t count)
{
    EnsureBuiltIns();
    bool all = true;
    for (uint32_t i = 0; table != nullptr && i < count; ++i)
        all = RegisterOne(&table[i]) && all;
    return all && (table != nullptr || count == 0);
}

uint32_t EventTypeCount()
{
    EnsureBuiltIns();
    return gRegistry.count;
}

} // namespace EventSys
