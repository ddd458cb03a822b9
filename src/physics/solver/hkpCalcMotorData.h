#pragma once
// The motor evaluation: a constraint motor's settings and the joint's state become the target
// velocity, stiffness, damping and force bounds of one motor row.
#include "physics/solver/hkpBodyAccumulator.h"

class hkpConstraintMotor;

struct hkpMotorInput {
    float m_effMass;  // 1 / invJacDiag of the motor's row
    const hkpJacobianBuildInput* m_buildInput;
    float m_previousImpulse;   // the row's solver result from the previous step
    float m_previousResidual;
    float m_targetDelta;    // how far the target moved since the last build
    float m_positionError;  // previous target - current position
};

struct hkpMotorOutput {
    float m_positionTerm;
    float m_targetVelocity;
    float m_maxForce;
    float m_minForce;
    float m_tau;
    float m_damping;
};

// Fills the output by the motor's type; a type without an evaluation (invalid, past the
// enumeration) and a callback motor without its function leave it untouched.
void hkpCalcMotorData(const hkpConstraintMotor* motor, const hkpMotorInput& input, hkpMotorOutput& output);

// Whether a motor produces a row: present, and for a callback motor, with its function.
bool hkpMotorIsUsable(const hkpConstraintMotor* motor);
