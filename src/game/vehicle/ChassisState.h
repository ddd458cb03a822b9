#pragma once
// The chassis's per-tick snapshot of the vehicle and the decisions every chassis shares that read
// only the snapshot: the input rules of the snapshot, the body's slip angle, whether boost is
// allowed, the at-rest hold and the wheelspin rumble. Speeds are m/s, angles in turns unless said.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

// The snapshot taken at the start of every chassis tick and passed to every step of it.
struct ChassisState {
    bMatrix4 matrix{};            // rows right, up, forward, position
    bVector3 localVelocity{};
    float gas = 0.0f;             // 0..1
    bVector3 worldVelocity{};
    float brake = 0.0f;           // 0..1
    bVector3 worldAngularVelocity{};
    float groundFraction = 0.0f;  // wheels on the ground / 4
    bVector3 centreOfMass{};      // local
    float handbrake = 0.0f;       // not clamped
    bVector3 halfExtents{};
    float steering = 0.0f;        // -1..1
    float wheelOffsets[4] = {0, 0, 0, 0};
    bVector3 localAngularVelocity{};
    float slipAngle = 0.0f;       // turns
    bVector3 centreOfMassOffset{};
    float mass = 0.0f;
    bVector3 worldCentreOfMass{};
    float speed = 0.0f;
    float timeStep = 0.0f;
    uint32_t flags = 0;           // bit 0 held, bit 1 wrecked
    int16_t physicsMode = 0, driverClass = 0;
    int16_t gear = 1;
    uint16_t flatTyres = 0;
    uint8_t boostOn = 0, boostAllowed = 0;
    float engineValue = 1.0f;
    float constantOne = 1.0f;
    float torqueSplit = 0.0f;
    bool clutchEngaged = true;
    float driveTorque = 0.0f, wheelBrakeTorque = 0.0f;
    float previousValue = 0.0f;
    float wheelScratch[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int assistLevel = 1;
    float shiftReserve = 0.0f;
    float collisionValue = 0.0f;
    float auxiliaryAxis = 0.0f;   // -1..1
    uint8_t specialFlag = 0;

    static constexpr uint32_t kHeld = 1u << 0;
    static constexpr uint32_t kWrecked = 1u << 1;
};

// The raw controls and conditions the snapshot's input rules read.
struct SnapshotControls {
    float gas = 0.0f, brake = 0.0f, handbrake = 0.0f, steering = 0.0f, auxiliary = 0.0f;
    bool hasGearbox = false;
    int gear = 1;
    float torqueSplit = 0.0f;
    float vehicleSpeed = 0.0f;        // the vehicle's signed speed, m/s
    float speed = 0.0f;               // the snapshot's speed, m/s
    float reverseBrakeThreshold = 0.0f; // mph, from the vehicle record; 0: no reverse guard
    bool noBrakes = false;            // the player's no-brakes modifier
    bool engineDestroyed = false;
    bool wrecked = false;
};

// Fills gas, brake, handbrake, steering and the auxiliary axis of the snapshot by the rules:
// clamping, the reverse guard, the no-brakes modifier, a destroyed engine or wreck, and the launch
// hold of cars driving both axles.
void ApplySnapshotControls(const SnapshotControls& in, ChassisState* out);

// The body's slip angle in turns: atan2(local x, local z) / 2π from 1 m/s forward, else 0.
float SlipAngleTurns(const bVector3& localVelocity);

// Boost is allowed below 50 mph, or while the sideslip asin(-local x / speed) in degrees stays
// under the car's boost angle limit less 5 degrees.
bool IsBoostAllowed(const bVector3& localVelocity, float speed, float boostAngleLimitDegrees);

// The at-rest hold: 0 none (the rest timer is cleared), 1 held, 2 slow; `factor` scales the body's
// velocities and what remains of this tick's forces.
struct RestHold {
    int result = 0;
    float factor = 1.0f;
};

// Decides the hold and advances `restTimer` (seconds). `eligible`: all wheels down, neither simple
// physics nor off the surface, no contact with another object; `remoteHeld`: a held remote or
// replayed car (result 0, timer untouched). `localVelocity` is the body-frame velocity,
// `angularSpeed` the length of the world angular velocity.
RestHold DecideRestHold(bool eligible, bool remoteHeld, bool specialFlag, const bVector3& localVelocity,
                        float angularSpeed, float brake, float handbrake, float gas, float dt, float* restTimer);

// The signed wheelspin intensity for controller rumble of a rear-driven player car.
struct RumbleInput {
    float throttle = 0.0f;
    int driverClass = 0;
    float largestGroundSlip = 0.0f; // |ground slip| of the wheel that slips most
    float slipSpeedLimit = 0.5f;
    float speed = 0.0f;             // vehicle speed
    int gear = 2;
    float rumbleMax = 0.0f;         // wheelspin_rumble_max (0: 0.015)
    float rumbleGain = 0.0f;        // wheelspin_rumble_gain (0: 0.15)
};
float WheelspinRumble(const RumbleInput& in);

// Where the chassis puts the body's centre of mass (body frame) for the weight share and ride
// height of this tick.
struct CentreOfMassInput {
    bool anyWheelDown = false;
    float frontWeightBias = 50.0f; // front_weight_bias at the speed, percent
    float extraBias = 0.0f;        // percent
    float frontAxleZ = 0.0f, wheelbase = 0.0f;
    float lateralOffset = 0.0f, verticalOffset = 0.0f, longitudinalOffset = 0.0f;
    float explicitRideHeight = 0.0f; // in; 0 uses the curve
    float rideHeightCurve = 0.0f;    // ride_height_curve at the speed, in
    float groundTime = 0.0f;         // s since the last landing
    float worldUpY = 1.0f;
    float halfHeight = 0.0f;         // the body's y half extent
    float rideHeightFront = 0.0f, rideHeightRear = 0.0f; // GetRideHeight of wheels 0 and 2, m
    float scale = 1.0f;
};
bVector3 ComputeCentreOfMass(const CentreOfMassInput& in);

// The landing aid's damping torque during the first 0.3 s after a landing on ground that faces
// the body's up axis (alignment above 0.8): -0.3 × ω / dt × |J| per world axis; zero otherwise.
bVector3 LandingAidTorque(float groundTime, float alignment, const bVector3& angularVelocity,
                          const bVector3& worldInertia, float dt);

// Understeer: the mean front lateral contact velocity over the forward speed (at most 1) when the
// car moves forward faster than 1 m/s and it slides against the front wheels' steering; else 0.
float FrontSlide(float forwardSpeed, float vehicleSpeed, float meanFrontLateral, float meanFrontSteer);
// Oversteer: |mean rear lateral contact velocity| over the forward speed (at most 1), under the
// same speed conditions; else 0.
float RearSlide(float forwardSpeed, float vehicleSpeed, float meanRearLateral);
