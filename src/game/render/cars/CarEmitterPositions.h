#pragma once
// The car effects' emitter positions: one slot pool ("CarEmitterPositionSlotPool", 750 slots of
// 20 bytes) that lives as the simulation does. The simulation's world start makes it afresh and
// its stop deletes it.
struct SlotPool;

constexpr int kCarEmitterPositionSlots = 750;
constexpr int kCarEmitterPositionSize = 20;

// Makes the pool; a pool left from before is deleted first, so each start begins with an empty one.
void CreateCarEmitterPositionPool();
// Deletes the pool when it exists.
void ReleaseCarEmitterPositionPool();
// The pool, or null while it does not exist.
SlotPool* CarEmitterPositionPool();
