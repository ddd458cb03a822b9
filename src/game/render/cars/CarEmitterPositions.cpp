/*
 * Holds the one pool behind a file-local pointer, which is null whenever no pool exists.
 */
#include "game/render/cars/CarEmitterPositions.h"

#include "game/core/memory/SlotPool.h"

namespace {
SlotPool* gCarEmitterPositions = nullptr;
} // namespace

void CreateCarEmitterPositionPool()
{
    ReleaseCarEmitterPositionPool();
    gCarEmitterPositions =
        bNewSlotPool(kCarEmitterPositionSize, kCarEmitterPositionSlots, "CarEmitterPositionSlotPool", 0, 0);
}

void ReleaseCarEmitterPositionPool()
{
    if (gCarEmitterPositions != nullptr)
        bDeleteSlotPool(gCarEmitterPositions);
    // Cleared after deletion, so a repeated release does nothing and the getter never returns a
    // deleted pool.
    gCarEmitterPositions = nullptr;
}

SlotPool* CarEmitterPositionPool() { return gCarEmitterPositions; }
