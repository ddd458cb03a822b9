#include "game/engine/events/MessageTypeRegistry.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PortMessageTypes.h"

#include <algorithm>

namespace {

constexpr uint32_t kMaxMessageTypes = 512;

struct Registry {
    const MessageTypeDescriptor* sorted[kMaxMessageTypes] = {};
    uint32_t count = 0;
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

const MessageTypeDescriptor* const* LowerBound(uint32_t key)
{
    return std::lower_bound(gRegistry.sorted, gRegistry.sorted + gRegistry.count, key,
                            [](const MessageTypeDescriptor* d, uint32_t k) { return d->key < k; });
}

bool RegisterOne(const MessageTypeDescriptor* d)
{
    if (d->name == nullptr || d->key == 0 || d->key != UCrc32::HashString(d->name)) {
        EventSys::Internal::Diagnostic("Pellian: message type %s refused: key 0x%08X is not its name's key\n",
                                       d->name != nullptr ? d->name : "(null)", d->key);
        return false;
    }
    const MessageTypeDescriptor* const* at = LowerBound(d->key);
    uint32_t index = uint32_t(at - gRegistry.sorted);
    if (index < gRegistry.count && (*at)->key == d->key) {
        if (*at == d)
            return true;
        EventSys::Internal::Diagnostic("Pellian: message type %s refused: key 0x%08X is taken by %s\n", d->name,
                                       d->key, (*at)->name);
        return false;
    }
    if (gRegistry.count == kMaxMessageTypes) {
        EventSys::Internal::Diagnostic("Pellian: message type registry full, %s refused\n", d->name);
        return false;
    }
    std::copy_backward(gRegistry.sorted + index, gRegistry.sorted + gRegistry.count,
                       gRegistry.sorted + gRegistry.count + 1);
    gRegistry.sorted[index] = d;
    ++gRegistry.count;
    return true;
}

void EnsureBuiltIns()
{
    if (!gRegistry.builtInsRegistered) {
        gRegistry.builtInsRegistered = true;
        for (const MessageTypeDescriptor& d : kBuiltInMessageTypes)
            RegisterOne(&d);
    }
}

} // namespace

const MessageTypeDescriptor* FindMessageType(uint32_t key)
{
    EnsureBuiltIns();
    if (key == 0)
        return nullptr;
    const MessageTypeDescriptor* const* at = LowerBound(key);
    if (at != gRegistry.sorted + gRegistry.count && (*at)->key == key)
        return *at;
    return nullptr;
}

bool RegisterMessageTypes(const MessageTypeDescriptor* table, uint32_t count)
{
    EnsureBuiltIns();
    bool all = true;
    for (uint32_t i = 0; table != nullptr && i < count; ++i)
        all = RegisterOne(&table[i]) && all;
    return all && (table != nullptr || count == 0);
}
