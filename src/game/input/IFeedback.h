#pragma once
// The force-feedback side of an input device as players reach it: stopping the forces, resetting
// the device, and the collisions of the player's car. The per-frame forces of a wheel come from
// its SteeringWheelDevice; this device view only takes resets and collision reports.
#include "game/engine/events/targets/VehicleInterfaces.h"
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

    // The per-frame feed of a device that is not a recognised wheel, in this order: the frame's
    // start, the steering, each wheel's contact, the engine load, the gear, a shift under way, the
    // loss of traction, the rumble, the frame's end. This machine's game device plays none of it.
    virtual void BeginFrame() {}
    virtual void SetSteering(float value) { (void)value; }
    virtual void SetWheelContact(int wheel, bool front, const SurfaceRumbleInfo& surface, float load)
    {
        (void)wheel, (void)front, (void)surface, (void)load;
    }
    // The engine's speed between idle and red line (0..1) and the throttle.
    virtual void SetEngineLoad(float fraction, float throttle) { (void)fraction, (void)throttle; }
    virtual void SetGear(int gear) { (void)gear; }
    virtual void Shift(int value) { (void)value; }
    virtual void SetTractionLoss(bool losing) { (void)losing; }
    // Active while a rumble channel runs, with the sums of the channels' two intensities.
    virtual void SetRumble(bool active, float intensity1, float intensity2) { (void)active, (void)intensity1, (void)intensity2; }
    virtual void EndFrame() {}
};
