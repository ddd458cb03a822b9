// The slot pools the start-up sequence makes for the world events and the queued files.
#include "game/core/file/bQueuedFile.h"
#include "game/core/memory/SlotPool.h"
#include "game/engine/loop/StartupSequence.h"
#include "game/engine/services/QueuedFile.h"

namespace {

SlotPool* gEventPool = nullptr;
SlotPool* gEventHandlerPool = nullptr;

// Rounds up to a multiple of 8 and leaves exact multiples alone: 20 gives 27 & ~7 = 24, and 24
// gives 31 & ~7 = 24.
constexpr int AlignedSlotSize(int size)
{
    return (size + 7) & ~7;
}

} // namespace

void CreateEventSlotPools()
{
    // Each pool is made only while its pointer is null, so a repeated call keeps the existing
    // pools.
    if (gEventPool == nullptr)
        gEventPool = bNewSlotPool(AlignedSlotSize(kEventSlotSize), kEventSlots, kEventSlotPoolName, 0, 0);
    if (gEventHandlerPool == nullptr)
        gEventHandlerPool = bNewSlotPool(AlignedSlotSize(kEventHandlerSlotSize), kEventHandlerSlots,
                                         kEventHandlerSlotPoolName, 0, 0);
}

SlotPool* GetEventSlotPool()
{
    return gEventPool;
}

SlotPool* GetEventHandlerSlotPool()
{
    return gEventHandlerPool;
}

SlotPool* CreateQueuedFileSlotPool()
{
    return bCreateQueuedFilePool(sizeof(QueuedFile));
}
