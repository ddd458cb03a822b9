#pragma once
// The tyre model of the full driving chassis: a brush-type force function evaluated at a fixed
// reference load and scaled to the real load, the traction curve that maps a torque demand to the
// slip ratio a tyre settles at, the per-wheel tyre step (wheel speed, slip, brake aids) and the
// drivetrain split that hands the gearbox's torque to the four wheels.
//
// The wheel speed is not integrated from torques: each tick the step works out from the torque
// demand which slip ratio the wheel settles at, derives the wheel speed giving that slip and
// moves the wheel toward it with a bounded angular acceleration.
#include "game/core/math/bVector.h"

#include <cstdint>

namespace Attrib {
class Collection;
}

namespace Tire {

// Parameter block of the force function, refreshed per wheel every tick.
struct TireModelParams {
    float slipAngle = 0.0f;  // rad
    float slipRatio = 0.0f;  // kappa
    float camber = 0.0f;     // rad
    float load = 0.0f;       // N
    float lateralVelocity = 0.0f;
    float timeStep = 0.0f;
    float vehicleMass = 0.0f;
    float speed = 0.0f;
    float surfaceGrip = 1.0f;
    float mu = 1.0f;
    // Tyre constants.
    float referenceLoad = 810.0f;
    float width = 6.0f;
    float pressure = 24.0f;
    float deflection = 0.05f;
    float lateralStiffnessBase = 914.02f;
    float lateralStiffness = 0.0f;       // the axle's tire_lateral_stiffness at the wheel's speed
    float lateralStiffnessDivisor = 2028.24f;
    float longitudinalStiffness = 0.0f;  // tire_longitudinal_stiffness
    float cubicWeight = 1.0f;
    float saturationShape = 0.0f;        // tire_saturation_shape
    float denominatorA = 0.57f;
    float denominatorB = 0.32f;
    float frictionFalloff = 0.0f;        // tire_friction_falloff
    float previousAligning = 0.0f;
};

struct TireForces {
    float fx = 0.0f;
    float fy = 0.0f;
    float aligning = 0.0f; // reference-load longitudinal value, carried to the next tick
};

// The force function: longitudinal force along the heading, lateral force along the lateral axis.
TireForces ComputeTireForces(const TireModelParams& params);

// The slip ratio the tyre settles at for a normalised torque demand x (base 0.15, peak 1): below
// |x| = 1 a parabola shaped by `shape`, above it an exponential approach to 1. Signed like x,
// below 0.999999 in magnitude.
float TractionCurve(float x, float shape);

// The anti-lock limit of assist level 1-3 (0 none): a brake torque beyond the level's threshold
// share of the traction torque is cut to the mid point of threshold and release value, less the
// engine's drag. Returns true when it acted.
bool ApplyAntiLockLimit(int assistLevel, float speed, float tractionTorque, float engineDrag, float* brakeTorque);

// Input of the tyre step, per wheel.
struct WheelTireState {
    bVector3 groundNormal{0.0f, 1.0f, 0.0f};
    bVector3 heading{0.0f, 0.0f, 1.0f};
    bVector3 lateralAxis{1.0f, 0.0f, 0.0f};
    bVector3 contactVelocity{0.0f, 0.0f, 0.0f};
    float angularVelocity = 0.0f;     // rad/s, from the last tick
    float load = 0.0f;                // N; negative marks a free wheel
    float camber = 0.0f;              // rad
    float driveTorque = 0.0f;         // N·m
    float engineDragTorque = 0.0f;    // N·m
    float surfaceGrip = 1.0f;
    float surfaceDrag = 0.0f;
    float wheelSpeedLimit = 0.0f;     // rad/s, 0 none, negative limits reverse
    float timeStep = 0.0f;
    float mu = 1.0f;
    float radius = 0.3f;
    float curveShape = 0.0f;
    float brakeInput = 0.0f, handbrakeInput = 0.0f;
    int assistLevel = 0;
    float brakeTorque = 0.0f, handbrakeTorque = 0.0f; // N·m
    float launchAmount = 0.0f;
    float gasTractionCap = 0.0f;      // gas_tire_curve at the current gas
    float tractionCap = 0.0f;         // traction control's cap, positive caps the torque ratio
    float gas = 0.0f, brakePedal = 0.0f;
    float vehicleMass = 0.0f;
    float speed = 0.0f;               // vehicle speed, m/s
    float bodySlipAngle = 0.0f;       // rad
    bool clutchEngaged = true;
    int16_t physicsMode = 0, gear = 2;
    float previousAligning = 0.0f;
    bool simplePhysics = false;
};

// Output of the tyre step, kept between ticks.
struct WheelTireForces {
    float angularVelocity = 0.0f;
    float fx = 0.0f, fy = 0.0f;
    float torqueRatio = 0.0f;    // -3..3
    float groundSlip = 0.0f;     // -5..5
    float tractionTorque = 1e-6f;
    float slipSpeed = 0.0f;
    uint8_t locked = 0;
    float slipAngle = 0.0f;
    float vLong = 0.0f, vLat = 0.0f;
    float brakeTorqueSum = 0.0f;
    float aligning = 0.0f;
    float slipRatio = 0.0f;      // the kappa of the final force evaluation
};

// Limits of the step's outputs.
constexpr float kMaxSlipRatio = 0.999999f;
constexpr float kMaxTorqueRatio = 3.0f;
constexpr float kMaxGroundSlip = 5.0f;
constexpr float kMinWheelAcceleration = -150.0f;
constexpr float kMaxWheelAcceleration = 100.0f;

// One tyre step. `params` carries the axle's curve values (stiffnesses, shape, falloff); its
// per-evaluation fields are filled here. `previous` is the wheel's last output (its brake sum is
// what a free wheel moves from).
WheelTireForces TireStep(const WheelTireState& state, TireModelParams& params, const WheelTireForces& previous);
// The steps of several wheels at once, each the same as TireStep: `forces[i]` is wheel i's last
// output on entry and its new one on return.
void TireSteps(const WheelTireState* states, TireModelParams* params, WheelTireForces* forces, int count);

// What changes a wheel's grip before its step, and the modifiers applied in order: a flat tyre;
// a fully pressed brake without anti-lock; boost; the ground hold; a launch; a held full steering
// lock; the first 1.5 s of a drift.
struct GripModifierInput {
    int wheel = 0;
    bool flat = false;
    float brakePedal = 0.0f;
    int assistLevel = 0;
    bool boost = false;           // boost on and allowed
    float boostGripGain = 0.0f;
    float groundHoldLevel = 0.0f;
    float steering = 0.0f;
    bool launching = false;
    float launchFactor = 0.0f;
    float steerHoldTime = 0.0f;   // s at full lock
    bool noBrakes = false;        // the player's no-brakes modifier
    float gas = 0.0f;
    float steerGripGain = 0.0f;
    bool drifting = false;
    float driftTime = 0.0f;       // s since the drift began
    float speedMph = 0.0f;
    bool gearEngaged = true;
    float driftFalloffScale = 1.0f; // the wheel's drift_falloff_scale
    float handbrake = 0.0f;
    float driftRearGrip = 1.0f;
};
void ApplyGripModifiers(const GripModifierInput& in, WheelTireState* state, TireModelParams* params);

// What the tyres and the suspension read of the ground's surface record: its grip, its drag (in
// hundredths), and the amplitude (m) and frequency of its bumps. A surface record that lacks grip
// leaves the tyre's grip as it is (1); the others read 0 when absent.
struct SurfaceValues {
    float grip = 1.0f;
    float drag = 0.0f;
    float bumpAmplitude = 0.0f;
    float bumpFrequency = 0.0f;
};
SurfaceValues ReadSurfaceValues(const Attrib::Collection* surface);

// The surfaces a drifting car counts its wheels on.
bool IsDriftSurface(uint32_t surfaceKey);
// Wheels on the ground whose surface is one of them.
int CountWheelsOnDriftSurfaces(const uint32_t surfaceKeys[4], const bool onGround[4]);

// The drivetrain split: the gearbox's wheel torque and engine drag through a centre split and two
// axle differentials.
struct DriveSplitWheel {
    float angularVelocity = 0.0f;
    bool onGround = true;
    float tractionTorque = 0.0f;
    float groundSlip = 0.0f;
    float vLong = 0.0f;
};

struct DriveSplitInput {
    float driveTorque = 0.0f;     // total, at the wheels
    float engineDrag = 0.0f;
    float frontShare = 0.0f;      // share of drive on the front axle
    float locking[3] = {0, 0, 0}; // front axle, rear axle, centre
    float curveShape = 0.0f;
    DriveSplitWheel wheels[4];
    float overrideShares[2] = {0, 0}; // when both are positive they replace the axles' left/right shares
    int physicsMode = 0;
    bool launching = false;
};

struct DriveSplitOutput {
    float driveTorque[4] = {0, 0, 0, 0};
    float engineDrag[4] = {0, 0, 0, 0};
};

// The differential rule for two sides with base split c and locking k: load-based shares, then
// re-weighted by the sides' utilisations so the side that slips more gets less.
struct DifferentialSide {
    float weight = 0.0f;
    float utilisation = 0.0f;
    float vLong = 0.0f;
    bool grounded = true;
};
void DifferentialShares(float baseSplit, float locking, const DifferentialSide& a, const DifferentialSide& b,
                        float* shareA, float* shareB);

DriveSplitOutput DistributeDriveTorque(const DriveSplitInput& input);

} // namespace Tire
