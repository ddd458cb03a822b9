#pragma once
// The force-feedback side of an input device as players reach it: stopping the forces, resetting
// the device, and the collisions of the player's car. The per-frame forces of a wheel come from
// its SteeringWheelDevice; this device view only takes resets and collision reports.
#include "game/engine/events/targets/WorldEffectTargets.h"

class IFeedback {
public:
    virtual ~IFeedback() = default;
    // Stops the forces the device plays (the feed is not allowed this frame, the port changed).
    virtual void ResetForces() = 0;
    // Stops every force and forgets the device's state.
    virtual void Reset() { ResetForces(); }
    // A collision of the player's car: the record and the car's side of it (0 the record's first
    // body, 1 its second).
    virtual void OnCollision(const Sim::Collision::Info& record, int side) = 0;
    // The device's force-feedback class.
    virtual int GetControllerClass() const = 0;
};
