#include "game/engine/services/ResourceFilePool.h"

#include "game/core/memory/SlotPool.h"

namespace {

SlotPool* gPool = nullptr;

} // namespace

SlotPool* CreateResourceFileSlotPool()
{
    if (gPool == nullptr)
        gPool = bNewSlotPool(kResourceFileSlotSize, kResourceFileSlots, kResourceFileSlotPoolName, 0, 0);
    return gPool;
}

SlotPool* GetResourceFileSlotPool()
{
    return gPool;
}
