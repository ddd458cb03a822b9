#pragma once
// How an in-game cinematic drives a car's chassis: an added wheel speed, wheel locks, a tilt
// allowance, a steering command and short procedural body motions. A chassis answers the
// operations it supports; the others keep these neutral answers.
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

class INISCarControl : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(INISCarControl)
    // The extra surface speed given to the driven wheels, m/s.
    virtual float GetDriveSpeed() const { return 0.0f; }
    virtual void SetDriveSpeed(float speed) { (void)speed; }
    // Full brake on the front wheels, full handbrake (lock) on the rear wheels.
    virtual void SetWheelLocks(bool front, bool rear) { (void)front, (void)rear; }
    // The pitch or roll allowance away from the target's orientation, degrees (0..80).
    virtual void SetTiltLimit(float degrees) { (void)degrees; }
    // A front-wheel angle (turns) and how much of it is used (0 follows the travel, 1 the command).
    virtual void SetSteering(float angle, float blend) { (void)angle, (void)blend; }
    // 0 follow, 1 teleport, 2 re-seat on the ground at the next target.
    virtual void SetFollowMode(int32_t mode) { (void)mode; }
    virtual bool IsTeleportMode() const { return false; }
    virtual void StartPitchPulse(float height, float duration) { (void)height, (void)duration; }
    virtual void StartRollPulse(float height, float duration) { (void)height, (void)duration; }
    virtual void StartRollShake(float height, float period, float fade, float duration)
    {
        (void)height, (void)period, (void)fade, (void)duration;
    }
    // The procedural motions' outputs in half turns (1 = 180 degrees).
    virtual float GetPitchPulse() const { return 0.0f; }
    virtual float GetRollPulse() const { return 0.0f; }
    virtual float GetRollShake() const { return 0.0f; }
};
