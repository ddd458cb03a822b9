#pragma once
// What a vehicle AI asks of the traffic pattern it belongs to: the pattern adds and removes its
// vehicles, moves a vehicle's slot on each tick, and answers where a slot (b, a) lies, which way it
// faces and on which road segment.
#include "game/core/math/bVector.h"

class IVehicle;

class ITrafficPattern {
public:
    virtual ~ITrafficPattern() = default;
    virtual void AddVehicle(IVehicle* vehicle) = 0;
    virtual void RemoveVehicle(IVehicle* vehicle) = 0;
    // The pattern's per-tick step for one of its vehicles.
    virtual void UpdateVehicle(IVehicle* vehicle, float dt) = 0;
    virtual bVector3 GetSlotPosition(int b, int a) const = 0;
    virtual bVector3 GetSlotDirection(int b, int a) const = 0;
    // The road segment the slot lies on (-1 for none).
    virtual int GetSlotSegment(int b, int a) const = 0;
};
