#pragma once
// Small answers the camera's game-side seams share: the simulation-to-render axis turn and the
// vehicle simulation object of a world id.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include <cstdint>

// Simulation axes to render axes: a simulation vector s is the render vector (s.z, -s.x, s.y).
inline bVector3 CameraSimToRender(const bVector3& s) { return bVector3{s.z, -s.x, s.y}; }

// The simulation object of the vehicle whose world id is `worldId` (0 names none), or null.
inline ISimable* CameraVehicleByWorldId(uint32_t worldId)
{
    if (worldId == 0)
        return nullptr;
    const int n = VehicleList::Count(VEHICLE_LIST_ALL);
    for (int i = 0; i < n; ++i) {
        IVehicle* vehicle = VehicleList::At(VEHICLE_LIST_ALL, i);
        ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
        if (simable != nullptr && simable->GetWorldID() == worldId)
            return simable;
    }
    return nullptr;
}
