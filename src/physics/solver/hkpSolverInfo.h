#pragma once
// The solver's shared records: the times of the current step and the world's solver parameters,
// set up once from the world's construction record and advanced every step.
#include <cstdint>

#include "physics/base/math/hkVector4.h"

struct hkpStepTimes {
    float m_startTime;
    float m_endTime;
    float m_deltaTime;
    float m_invDeltaTime;
};

// One record per deactivation class. The two rotation limits are halves: the upper 16 bits of a
// float, written by truncation.
struct hkpDeactivationThresholds {
    float m_invLinearVelocityThreshold;
    float m_invAngularVelocityThreshold;
    float m_slowVelocityMultiplier;
    float m_restThreshold;
    float m_maxDistanceSquared[2];
    uint16_t m_maxRotationSquared[2];

    static uint16_t toHalf(float f);
    static float fromHalf(uint16_t h);
    float getMaxRotationSquared(int which) const { return fromHalf(m_maxRotationSquared[which]); }
};
static_assert(sizeof(hkpDeactivationThresholds) == 28, "six floats and two halves");

class hkpWorldCinfo;

// The world's solver parameters. "Substeps" are the world's solver iterations.
struct alignas(16) hkpSolverInfo {
    enum : int { NUM_DEACTIVATION_CLASSES = 6 };

    float m_one;
    float m_tau;
    float m_damping;
    float m_frictionTau;
    hkVector4 m_globalAccelerationPerSubStep;
    hkVector4 m_globalAccelerationPerStep;
    hkVector4 m_tauDivDamp;
    hkVector4 m_dampDivTau;
    float m_dampDivTauScalar;
    float m_tauDivDampScalar;
    float m_dampDivFrictionTau;
    float m_frictionTauDivDamp;
    float m_contactRestingVelocity;
    hkpDeactivationThresholds m_deactivationInfo[NUM_DEACTIVATION_CLASSES];
    float m_deltaTime;     // substep delta time
    float m_invDeltaTime;  // substep inverse delta time
    int m_numSteps;        // substeps
    int m_numMicroSteps;
    float m_invNumMicroSteps;
    float m_invNumSteps;
    uint8_t m_forceCoherentConstraintOrderingInSolver;
    uint8_t m_deactivationNumInactiveFramesSelectFlag[2];
    uint8_t m_deactivationIntegrateCounter;

    void setTauAndDamping(float tau, float damping);
    void setFromCinfo(const hkpWorldCinfo& cinfo);
    // Substep times and gravity per (sub)step for this step; advances the deactivation counters.
    void updateForStep(const hkpStepTimes& stepTimes, const hkVector4& gravity);
};
using hkpSolverParameters = hkpSolverInfo;
