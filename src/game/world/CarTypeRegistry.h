#pragma once
// The world's car type registry: the loaded record of the car type a vehicle collection names, by
// vehicle collection key. A record is loaded while the car part database knows the car type of
// the vehicle's model name; its collision model is the root of the model's collision bounds in the
// loaded collision chunks (null while none holds them) and its half extents are that root's (zero
// until one was found). Records live as long as the program, so a vehicle may keep one.
#include "game/world/public/IWorld.h"

#include <cstddef>
#include <cstdint>

namespace CarTypeRegistry {

// The record of the vehicle collection (class "pvehicle"), its loaded flag and dimensions brought
// up to date; null when there is no such collection.
const VehicleTypeRecord* Find(uint32_t vehicleKey);
// Records made so far and how many of them are loaded (for the run report).
size_t Count();
size_t LoadedCount();

} // namespace CarTypeRegistry
