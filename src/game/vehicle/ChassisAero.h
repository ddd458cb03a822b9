#pragma once
// The chassis's aerodynamics: drag, downforce and the slip-angle side force on the ground; drag
// per body axis, damping of the rotation and a downward push in the air. Inputs come from the
// chassis's snapshot, the suspension's clearance and rake, and the tuning record.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

struct AeroInput {
    bMatrix4 matrix{};              // rows right, up, forward, position
    bVector3 worldVelocity{};
    bVector3 localVelocity{};
    bVector3 localAngularVelocity{};
    bVector3 centreOfMass{};        // local
    float gas = 0.0f;
    float speed = 0.0f;
    float slipAngle = 0.0f;         // turns
    float groundFraction = 0.0f;
    float dt = 0.0f;
    int physicsMode = 0;
    float clearance = 0.0f;         // the suspension's current clearance
    float rakeRatio = 1.0f;
    float frontAxleZ = 0.0f, rearAxleZ = 0.0f;
    bVector3 halfExtents{};
    float dragCoefficient = 0.0f;
    float liftHeightPercent = 0.0f; // downforce_lift_height
    float liftCoefficient = 0.0f;   // downforce_lift_coefficient
    float slipGain = 0.0f;          // downforce_slip_gain
    float referenceHeight = 0.0f;
    float referenceClearance = 0.0f;
    float balancePercent = 50.0f;   // downforce_balance at the speed
    float coefficient = 0.0f;       // downforce at the speed, after the boost and steer-drag terms
};

struct AeroForces {
    // World forces and the world points they act at, applied in this order; then the torque.
    bVector3 lateralForce{}, lateralPoint{};
    bVector3 downForce{}, downPoint{};
    bVector3 dragForce{}, dragPoint{};
    bVector3 dampingTorque{};
    float effectiveCoefficient = 0.0f;
};

// One tick; `liftTimer` is the 0.4 s blend timer kept between ticks.
AeroForces ComputeAerodynamics(const AeroInput& in, float* liftTimer);
