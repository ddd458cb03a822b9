#pragma once
// The slot arithmetic of pursuit formations, over plain arrays so that it stands alone: which of a
// formation's slots the cars fill, which car takes which slot, where the cars outside the formation
// spread out, and in which order a slow suspect is surrounded. Positions are in the suspect's frame
// (x to the side, z forward, y up), as the pursuit hands them in. No state; every loop is bounded
// by the counts given.
#include "game/ai/AIFormation.h"
#include "game/core/math/bVector.h"

#include <cstdint>

namespace FormationSlots {

// Distance a car must be within (horizontally) of its slot to hold it, metres.
constexpr float kInPositionDistance = 4.0f;
// The spread pattern: lanes 3.5 m apart, 25 m ahead or behind, 5 m farther every six cars.
constexpr float kSpreadLane = 3.5f;
constexpr float kSpreadDistance = 25.0f;
constexpr float kSpreadStep = 5.0f;

// Sum of the distances from `slot` to the `count` positions.
float SummedDistance(const FormationSlot& slot, const bVector3* positions, int32_t count);

// Chooses the slots the cars fill: while fewer are chosen than there are cars and than `maxCars`,
// and slots remain, the best remaining slot moves to `chosen` (in the order chosen). The best is
// found by walking the remaining slots in their order: the first one, then any whose order is not
// above the best's and whose summed distance to the cars is not larger. `chosen` has room for
// `slotCount`; answers the number chosen.
int32_t ChooseSlots(const FormationSlot* slots, int32_t slotCount, const bVector3* cars, int32_t carCount,
                    int32_t maxCars, FormationSlot* chosen);

// The assignment's distance of a car from a slot: side error in full, fore-aft error a quarter.
float SlotDistance(const bVector3& car, const FormationSlot& slot);

// Assigns cars to slots, one slot at a time: the car with the largest distance to its farthest
// remaining slot picks that slot, and the free car nearest to it takes it (the first found on
// ties, in both choices). `slotOfCar` (room for `carCount`) receives the slot index of each car,
// -1 for a car left without one; `order` (room for min(carCount, slotCount), may be null) the
// cars in the order they were placed. Answers the number of cars placed.
int32_t AssignSlots(const bVector3* cars, int32_t carCount, const FormationSlot* slots, int32_t slotCount,
                    int32_t* slotOfCar, int32_t* order);

// The i-th car outside the formation: alternately ahead and behind, in three lanes; no aim, no goal.
FormationSlot SpreadSlot(int32_t index);

// The surround order: the cars sorted by angle (ascending, stable), starting from the one with
// the smallest |angle| and going round. `carAt` (room for `count`) receives, for each surround
// position j, the index of the car that takes it.
void SurroundOrder(const float* angles, int32_t count, int32_t* carAt);

// Surround position j of `count` on a circle of `radius`: (sin t, 0, cos t) * radius, t = 2 pi j / count.
bVector3 SurroundPoint(int32_t j, int32_t count, float radius);

} // namespace FormationSlots
