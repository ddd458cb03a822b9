/*
 * Holds one process-wide pointer to the rating hooks, stored without copying the struct; null
 * until set.
 */
#include "game/physics/PVehiclePerformance.h"

namespace Physics::Info {
namespace {
const VehiclePerformanceHooks* gHooks = nullptr;
}

void SetVehiclePerformanceHooks(const VehiclePerformanceHooks* hooks) { gHooks = hooks; }
const VehiclePerformanceHooks* GetVehiclePerformanceHooks() { return gHooks; }

} // namespace Physics::Info
