#pragma once
// "VehicleParams": what the physics object factory makes a "PVehicle" from.
#include "game/core/UCrc32.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class IVehicleCache;
class RideInfo;
struct CarCustomisation;

struct VehicleParams {
    static constexpr uint32_t kTypeKey = UCrc32::Constant("VehicleParams");
    // The factory's class name for vehicles.
    static constexpr uint32_t kVehicleClass = UCrc32::Constant("PVehicle");

    uint32_t typeKey = kTypeKey;
    const void* self = this;
    IVehicleCache* owner = nullptr;           // the cache that may take the vehicle back
    uint32_t modelKey = 0;                    // the car's collection in the vehicle class
    bVector3 direction{0.0f, 0.0f, 0.0f};
    bVector3 position{0.0f, 0.0f, 0.0f};
    const RideInfo* rideInfo = nullptr;       // null: the factory builds the car's own
    const CarCustomisation* customisation = nullptr;

    VehicleParams() = default;
    // The record points at itself: a copy points at its own storage.
    VehicleParams(const VehicleParams& other) { *this = other; }
    VehicleParams& operator=(const VehicleParams& other)
    {
        owner = other.owner;
        modelKey = other.modelKey;
        direction = other.direction;
        position = other.position;
        rideInfo = other.rideInfo;
        customisation = other.customisation;
        return *this;
    }
};
