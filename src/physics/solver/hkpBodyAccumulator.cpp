/*
 * Prepares the solver's input: one accumulator per body, built from its motion, and a set of
 * time-step factors derived from the solver settings. Building also damps the velocities stored in
 * the bodies, so running it twice for one step damps them twice.
 */
#include "physics/solver/hkpBodyAccumulator.h"

#include <algorithm>
#include <cstring>

#include "physics/dynamics/entity/hkpEntity.h"

void hkpBodyAccumulator::setFixed()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_kind = ACCUMULATOR_INFINITE_MASS;
    m_rotationIsIdentity = 1;
}

namespace {
void setIdentity(hkVector4 (&m)[3])
{
    m[0].set(1, 0, 0, 0);
    m[1].set(0, 1, 0, 0);
    m[2].set(0, 0, 1, 0);
}
} // namespace

// Fills `out` in entity order and returns the position after the last one written, so a further
// batch can follow on. The caller provides room for `count` accumulators.
hkpBodyAccumulator* hkpBuildAccumulators(const hkpStepTimes& st, hkpEntity* const* entities, int count,
                                         hkpBodyAccumulator* out)
{
    const float dt = st.m_deltaTime;
    for (int i = 0; i < count; ++i, ++out) {
        hkpMotion& m = *entities[i]->getMotion();
        hkpBodyAccumulator& a = *out;
        std::memset(static_cast<void*>(&a), 0, sizeof(a));
        const int type = m.m_type;
        if (type == hkpMotion::MOTION_FIXED) {
            a.m_kind = hkpBodyAccumulator::ACCUMULATOR_INFINITE_MASS;
            a.m_rotationIsIdentity = 1;
            continue;
        }
        // Infinite mass but moving: the inverse masses stay zero from the memset, so impulses
        // cannot change it, while its velocities are passed on for others to react to.
        if (type == hkpMotion::MOTION_KEYFRAMED) {
            a.m_kind = hkpBodyAccumulator::ACCUMULATOR_INFINITE_MASS;
            a.m_rotationIsIdentity = 1;
            a.m_centreOfMass = m.m_motionState.m_sweptTransform.m_centerOfMass1;
            a.m_linearVelocity = m.m_linearVelocity;
            a.m_angularVelocity = m.m_angularVelocity;
            setIdentity(a.m_worldToBody);
            continue;
        }
        const bool sphere = type == hkpMotion::MOTION_SPHERE_INERTIA ||
                            type == hkpMotion::MOTION_STABILIZED_SPHERE_INERTIA || type == hkpMotion::MOTION_CHARACTER;
        a.m_kind = type == hkpMotion::MOTION_CHARACTER ? hkpBodyAccumulator::ACCUMULATOR_NO_GRAVITY
                                                       : hkpBodyAccumulator::ACCUMULATOR_DYNAMIC;
        // With dt 0.02 and damping 0.5 the velocity is scaled by 0.99. The clamp stops a product
        // above 1 from reversing the motion.
        m.m_linearVelocity.mul4(std::max(0.0f, 1.0f - dt * m.m_motionState.m_linearDamping));
        m.m_angularVelocity.mul4(std::max(0.0f, 1.0f - dt * m.m_motionState.m_angularDamping));
        a.m_inverseMasses = m.m_inertiaAndMassInv;
        a.m_linearVelocity = m.m_linearVelocity;
        const hkVector4& c0 = m.m_motionState.m_sweptTransform.m_centerOfMass0;
        const hkVector4& c1 = m.m_motionState.m_sweptTransform.m_centerOfMass1;
        // c0.v[3] is used as a start time and c1.v[3] as one over the time span. With 1.0 and 50,
        // a step starting at 1.01 gives f = 0.5, halfway between the two centres.
        const float f = (st.m_startTime - c0.v[3]) * c1.v[3];
        for (int k = 0; k < 4; ++k) {
            a.m_centreOfMass.v[k] = c0.v[k] * (1.0f - f) + c1.v[k] * f;
        }
        a.m_deactivationClass = m.m_motionState.m_deactivationClass;
        // Equal inertia about every axis makes the body's orientation irrelevant, so the angular
        // velocity stays in world axes. Other bodies have theirs rotated into body space to match
        // their inertia.
        if (sphere) {
            a.m_angularVelocity = m.m_angularVelocity;
            setIdentity(a.m_worldToBody);
            a.m_rotationIsIdentity = 1;
        } else {
            const hkRotation& r = m.m_motionState.m_transform.m_rotation;
            hkMatrix3 t;
            t.setTransposeOf(r);
            a.m_worldToBody[0] = t.m_col0;
            a.m_worldToBody[1] = t.m_col1;
            a.m_worldToBody[2] = t.m_col2;
            a.m_angularVelocity.setRotatedDir(t, m.m_angularVelocity);
            a.m_angularVelocity.v[3] = 0.0f;
            a.m_rotationIsIdentity = 0;
        }
    }
    return out;
}

void hkpJacobianBuildInput::set(const hkpSolverInfo& si, const hkpStepTimes& st)
{
    m_substepDeltaTime = si.m_deltaTime;
    m_microstepDeltaTime = si.m_deltaTime * si.m_invNumMicroSteps;
    m_substepInvDeltaTime = si.m_invDeltaTime;
    m_stepDeltaTime = st.m_deltaTime;
    m_stepInvDeltaTime = st.m_invDeltaTime;
    m_invNumSubsteps = si.m_invNumSteps;
    // One over the total number of microsteps: 0.25 for four substeps times 0.5 for two microsteps
    // gives 0.125.
    m_invNumSubstepsMicrosteps = si.m_invNumSteps * si.m_invNumMicroSteps;
    // Both right-hand-side factors include the inverse substep time, so they must be set again
    // whenever the time step changes.
    m_rhsFactor = si.m_tauDivDampScalar * si.m_invDeltaTime;
    m_damping = si.m_damping;
    m_frictionRhsFactor = si.m_frictionTauDivDamp * si.m_invDeltaTime;
    m_tau = si.m_tau;
    m_dampingCopy = si.m_damping;
}
