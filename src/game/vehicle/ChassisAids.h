#pragma once
// The driving aids of the full driving chassis, each a small step on plain values so the chassis
// tick reads as their sequence: the pursuit grip bonus, ground hold, stability control, the brake
// distribution with the burnout hold, the air spin limit, the drift exit help shared by every
// chassis, the yaw scaling by speed band and the coast yaw damping. Speeds are m/s unless said.
#include "game/core/math/bVector.h"

// A player's car surrounded by a pursuit that targets it: the chassis's grip bonus (the yaw-assist
// value) and the ride-height scale of the centre-of-mass placement. Both fade out by 15 m/s and
// scale with how far the drive leans to one axle.
struct PursuitAssist {
    float factor = 1.0f;
    float yawAssist = 0.0f;
};
PursuitAssist ComputePursuitAssist(bool surroundedPlayer, float speed, float frontShare);

// Ground hold: 1 while the player's speed breaker runs, else falling to 0 over 0.1 s.
float StepGroundHold(float level, bool speedBreaker, float dt);

// Stability control. Modes 1-3 pick a row of the brake and threshold tables; mode 0 is off.
struct StabilityInput {
    int mode = 0;
    float speed = 0.0f;
    float slipAngle = 0.0f;   // rad, signed
    float longitudinalAcceleration = 0.0f;
    float yawRate = 0.0f;     // rad/s about the body's up axis
    float steering = 0.0f;    // -1..1
    float frontShare = 0.0f;  // the car's front drive share
    float dt = 0.0f;
};
struct StabilityOutput {
    float brake[4] = {0, 0, 0, 0};
    bool active = false;
    int mode = 0;             // the row used (mode 1 acts as 2 in a slide past 15 degrees)
    // In mode 3 at full lock the drive torque of one wheel goes entirely to another (-1: none).
    int redirectFrom = -1, redirectTo = -1;
};
// `fullLockTimer` is kept from tick to tick: how long the steering has been past 0.95.
StabilityOutput StepStabilityControl(const StabilityInput& in, float* fullLockTimer);
constexpr int kMaxStabilityMode = 3;

// The brake input of each wheel: the stability brake where it acts, else the pedal; the burnout
// hold lets a driven axle spin against the brakes; the rear wheels take the handbrake, with a
// bonus in a slide to one side.
struct BrakeInput {
    float stabilityBrake[4] = {0, 0, 0, 0};
    float brake = 0.0f, gas = 0.0f, handbrake = 0.0f;
    float speed = 0.0f;          // m/s
    float forwardSpeed = 0.0f;   // m/s, signed
    float frontShare = 0.0f;     // the gearbox's front drive share
    float slipAngle = 0.0f;      // rad, signed
};
struct BrakeOutput {
    float brake[4] = {0, 0, 0, 0};
    float handbrake[4] = {0, 0, 0, 0};
    bool burnout = false;        // the anti-lock assist is off while it holds
};
BrakeOutput DistributeBrakes(const BrakeInput& in);

// In the air the body spins at most this fast.
constexpr float kAirMaxAngularSpeed = 4.0f;
bVector3 LimitAngularSpeed(const bVector3& w, float maxSpeed);

// The drift exit help. Its timer and flags are shared by every chassis; the collision cooldown is
// each chassis's own.
struct DriftExitShared {
    float timer = 0.0f;
    bool armed = false, started = false;
};
DriftExitShared& GetDriftExitShared();
void ResetDriftExitForTest();
struct DriftExitInput {
    bool humanControl = false;
    float slipAngle = 0.0f;        // turns, signed
    float steering = 0.0f;
    float speed = 0.0f;
    int gear = 2;
    float rearGroundSlip = 0.0f;   // mean |ground slip| of the rear wheels
    float exitAngle = 0.0f;        // drift_exit_angle, degrees
    float releaseAngle = 0.0f;     // drift_exit_release_angle, degrees
    float duration = 0.0f;         // drift_exit_duration, s
    float gain = 0.0f;             // drift_exit_gain
    float dt = 0.0f;
};
// Advances the shared state and the chassis's `collisionCooldown`; the yaw torque to add (N·m
// about the body's up axis, 0 when the help is not running).
float StepDriftExit(const DriftExitInput& in, float* collisionCooldown);

// The yaw factor of the speed band (one entry per 20 mph, the last for all higher speeds), 1.6
// times more in drag racing. Without entries the factor is 1.
float YawControlScale(const float* entries, int count, float speedMph, int physicsMode);
