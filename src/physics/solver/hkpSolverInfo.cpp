/*
 * Derives the solver's constants from the world's construction values and refreshes the
 * time-dependent ones each step. setFromCinfo must come first: it leaves the substep times and
 * gravity at zero, and updateForStep fills them using the substep count stored there.
 */
#include "physics/solver/hkpSolverInfo.h"

#include "physics/dynamics/world/hkpWorldCinfo.h"

uint16_t hkpDeactivationThresholds::toHalf(float f)
{
    return uint16_t(hkMath::floatBits(f) >> 16);
}

float hkpDeactivationThresholds::fromHalf(uint16_t h)
{
    return hkMath::bitsFloat(uint32_t(h) << 16);
}

// Both arguments are divisors and must be nonzero. Friction uses half the tau, which doubles its
// ratio: tau 0.6 and damping 1 give damping/tau 1.667, but 3.333 for friction.
void hkpSolverInfo::setTauAndDamping(float tau, float damping)
{
    m_tau = tau;
    m_frictionTau = tau * 0.5f;
    m_damping = damping;
    m_dampDivTauScalar = damping / tau;
    m_dampDivFrictionTau = damping / m_frictionTau;
    m_tauDivDampScalar = tau / damping;
    m_frictionTauDivDamp = m_frictionTau / damping;
    m_tauDivDamp.setAll(tau / damping);
    m_dampDivTau.setAll(damping / tau);
}

void hkpSolverInfo::setFromCinfo(const hkpWorldCinfo& cinfo)
{
    m_one = 1.0f;
    setTauAndDamping(cinfo.m_solverTau, cinfo.m_solverDamp);
    m_contactRestingVelocity = cinfo.m_contactRestingVelocity;
    m_numSteps = cinfo.m_solverIterations;
    m_invNumSteps = 1.0f / float(m_numSteps);
    m_numMicroSteps = cinfo.m_solverMicrosteps;
    m_invNumMicroSteps = 1.0f / float(m_numMicroSteps);
    m_forceCoherentConstraintOrderingInSolver = cinfo.m_forceCoherentConstraintOrderingInSolver ? 1 : 0;
    m_deactivationNumInactiveFramesSelectFlag[0] = cinfo.m_deactivationNumInactiveFramesSelectFlag0;
    m_deactivationNumInactiveFramesSelectFlag[1] = cinfo.m_deactivationNumInactiveFramesSelectFlag1;
    m_deactivationIntegrateCounter = cinfo.m_deactivationIntegrateCounter;
    m_globalAccelerationPerSubStep.setZero4();
    m_globalAccelerationPerStep.setZero4();
    m_deltaTime = 0.0f;
    m_invDeltaTime = 0.0f;

    float g = cinfo.m_gravity.length3();
    // The thresholds divide by g, so zero gravity needs a substitute here.
    if (g == 0.0f) {
        g = 9.81f;
    }
    const float d = cinfo.m_deactivationReferenceDistance;
    static const float lin[NUM_DEACTIVATION_CLASSES] = {1.1920929e-7f, 1.1920929e-7f, 0.01f, 0.017f, 0.02f, 0.025f};
    static const float ang[NUM_DEACTIVATION_CLASSES] = {0.0f, 0.0f, 0.08f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < NUM_DEACTIVATION_CLASSES; ++i) {
        hkpDeactivationThresholds& t = m_deactivationInfo[i];
        // For class 2 with g = 9.81 and 4 substeps, L is 0.0981, the slow multiplier 1 - 8 * 0.004
        // = 0.968 and the rest threshold 0.004 / 0.08 = 0.05. Classes 0 and 1 have ang = 0, which
        // would divide by zero; their huge threshold means any body passing the slow test is
        // stopped outright.
        const float L = lin[i] * g;
        t.m_invLinearVelocityThreshold = 1.0f / L;
        t.m_invAngularVelocityThreshold = 1.0f / (L * 0.1f * g);
        t.m_slowVelocityMultiplier = 1.0f - (ang[i] * g / L) * m_invNumSteps * 0.016f;
        t.m_restThreshold = ang[i] > 0.0f ? m_invNumSteps * 0.016f / ang[i] : 2.1267625e37f;
        t.m_maxDistanceSquared[0] = d * d;
        t.m_maxDistanceSquared[1] = (4.0f * d) * (4.0f * d);
        const float h2 = hkpDeactivationThresholds::fromHalf(hkpDeactivationThresholds::toHalf(2.0f * d));
        const float h8 = hkpDeactivationThresholds::fromHalf(hkpDeactivationThresholds::toHalf(8.0f * d));
        t.m_maxRotationSquared[0] = hkpDeactivationThresholds::toHalf(h2 * h2);
        t.m_maxRotationSquared[1] = hkpDeactivationThresholds::toHalf(h8 * h8);
    }
}

void hkpSolverInfo::updateForStep(const hkpStepTimes& stepTimes, const hkVector4& gravity)
{
    m_deltaTime = m_invNumSteps * stepTimes.m_deltaTime;
    m_invDeltaTime = float(m_numSteps) * stepTimes.m_invDeltaTime;
    m_globalAccelerationPerSubStep.setMul4(m_deltaTime, gravity);
    m_globalAccelerationPerStep.setMul4(stepTimes.m_deltaTime, gravity);
    // The counter runs from 1 to 16 and restarts. Starting from 0, the first flag becomes 1 at 4,
    // 3 at 8, 2 at 12 and 0 at 16, changing one bit at a time; the second flips between 0 and 1
    // once per 16 steps.
    const uint8_t c = uint8_t(m_deactivationIntegrateCounter + 1);
    m_deactivationIntegrateCounter = c;
    if (((c - 4) & 7) == 0) {
        m_deactivationNumInactiveFramesSelectFlag[0] ^= 1;
    }
    if ((c & 7) == 0) {
        m_deactivationNumInactiveFramesSelectFlag[0] ^= 2;
    }
    if ((c & 15) == 0) {
        m_deactivationIntegrateCounter = 0;
        m_deactivationNumInactiveFramesSelectFlag[1] = uint8_t(1 - m_deactivationNumInactiveFramesSelectFlag[1]);
    }
}
