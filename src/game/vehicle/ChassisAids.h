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

// The drift state and the handbrake turn. While a handbrake turn slides, or while the car reverses
// fast with the handbrake off, the drive is split evenly between the axles.
struct DriftControl {
    bool drifting = false;
    float driftTime = 0.0f;      // s the drift has lasted
    float cooldown = 0.0f;       // s before another handbrake turn
    bool handbrakeTurn = false;
    bool shareOverride = false;  // the drive split is held at 0.5
};
struct DriftControlInput {
    bool drifting = false;       // the vehicle AI's drift test
    float steering = 0.0f, handbrake = 0.0f;
    float slipAngle = 0.0f;      // rad, signed
    int gear = 1;
    float forwardSpeed = 0.0f;   // m/s along the forward axis
    bool counterSteering = false;
    float dt = 0.0f;
};
// Advances the state; true when a handbrake turn began sliding this tick (the gearbox's launch
// control is then armed).
bool StepDriftControl(const DriftControlInput& in, DriftControl* state);

// The donut help of rear-driven cars spinning their rear wheels at full gas: a yaw torque about
// the up axis whose direction holds for a second once chosen.
struct DonutInput {
    float donutTorque = 0.0f;       // donut_torque
    float frontShare = 0.0f;        // the chassis's current front drive share
    float rearGroundSlip = 0.0f;    // mean of the rear wheels
    float rearSlipAngle = 0.0f;     // mean of the rear wheels, degrees, signed
    float gas = 0.0f, steering = 0.0f;
    int wheelsOnGround = 0;
    float dt = 0.0f;
};
struct DonutState {
    float lastSign = 0.0f;
    float holdTimer = 0.0f;
};
// The yaw torque to apply (0 for none).
float StepDonutHelp(const DonutInput& in, DonutState* state);

// The thrust along the forward axis that keeps a drift going, from a momentum level that rises
// over 0.6 s of drifting and falls over 3 s without.
struct DriftThrustInput {
    float gain = 0.0f;              // drift_thrust_gain
    float mass = 0.0f, gas = 0.0f, speed = 0.0f;
    float lateralVelocity = 0.0f;   // m/s, body frame
    bool drifting = false;
    int wheelsOnGround = 0;
    float dt = 0.0f;
};
float StepDriftThrust(const DriftThrustInput& in, float* level);

// The launch help: a slide past 8 degrees in the first second after leaving reverse arms it; back
// under 1 degree it pushes along the travel (factor 1 below 20 mph, none from 50 mph).
struct LaunchHelpInput {
    int gear = 1;
    bool allWheelsDown = false;
    float brake = 0.0f, gas = 0.0f;
    float slipAngle = 0.0f;         // rad
    float speed = 0.0f;             // m/s
    float dt = 0.0f;
};
struct LaunchHelpState {
    float timer = 0.0f;             // s since the gear was last reverse
    bool armed = false;
    float factor = 0.0f;
};
// Advances the state and returns the launch factor (the push is mass × factor × 5 × gas along the
// horizontal velocity).
float StepLaunchHelp(const LaunchHelpInput& in, LaunchHelpState* state);

// A tuning table of (x, value) points in increasing x: straight lines between the points, the end
// values beyond them.
struct AidTable {
    const float (*points)[2] = nullptr;
    int count = 0;
    float Value(float x) const;
    float XEnd() const { return count > 0 ? points[count - 1][0] : 0.0f; }
};

// How hard the yaw is damped while the driver coasts counter-steering, over the time the coast
// has lasted (s): gentle at first so the slide can still be caught, firm after a second.
const AidTable& CoastCounterSteerDampingTable();

// Coasting (gas and brake under 0.2) while counter-steering above 8.9406 m/s, the coast timer
// runs and the yaw is damped by the table at the timer × |steering|; otherwise the timer clears.
struct CoastDampingInput {
    float gas = 0.0f, brake = 0.0f, steering = 0.0f;
    float speed = 0.0f;             // m/s
    bool counterSteering = false;
    float yawInertia = 0.0f;
    float yawRate = 0.0f;           // rad/s about the body's up axis
    float dt = 0.0f;
};
// The yaw torque about the up axis (0 when the damping is off).
float StepCoastCounterSteerDamping(const CoastDampingInput& in, float* coastTimer);

// The push of the reversal help (m/s² per unit of gas) over the time since the reversal began;
// the help ends where the table ends.
const AidTable& ReversalHelpTable();

// The reversal help: throwing a car moving fast one way into the gear of the other way (reverse
// above 35 mph forward, first gear above 35 mph backward) starts its timer, which then runs on in
// reverse and the forward gears. While it lasts, with the steering under 0.2 and four wheels
// down, the car is pushed along its horizontal travel in a forward gear below 20 mph and against
// it in reverse above 20 mph (against it whenever a forward gear meets backward travel).
struct ReversalHelpInput {
    int gear = 1;
    bool allWheelsDown = false;
    float steering = 0.0f, gas = 0.0f;
    float forwardSpeed = 0.0f;      // m/s along the body's forward axis, negative backward
    float dt = 0.0f;
};
// The signed acceleration (m/s²) along the horizontal world velocity; 0 clears the timer.
float StepReversalHelp(const ReversalHelpInput& in, float* reversalTimer);

// Landing prediction of a car in the air: the ballistic path from its position and velocity in up
// to 8 half-second steps (a little drag on each), each downward step cast against the world; the
// first hit gives the landing point and ground normal. False when no step meets the ground.
bool PredictLanding(const bVector3& position, const bVector3& velocity, bVector3* point, bVector3* normal);

// The torque (world axes) that turns a flying car, level enough (up.y > 0.9) and facing the
// predicted ground within its alignment, to meet that ground with its wheels: a pitch and a roll
// part, each growing with how far the car's axes are off the ground's, faded in by speed (full
// from 5 m/s) and by alignment (0.6 to 0.8). `inertia` is the body's local inertia (x pitch, z
// roll). Zero when none applies.
bVector3 LandingAlignTorque(const bVector3& right, const bVector3& up, const bVector3& forward,
                            const bVector3& landingNormal, float speed, const bVector3& inertia);
