/*
 * Follows body state into the solver and back. Motions become accumulators, with velocities and
 * centres of mass taken at the step's start; step times become the solver's substep factors; and
 * solved accumulators are integrated back into motions. Accumulators and entities run in parallel,
 * so index i means the same body in both arrays. Building is not read-only: it also writes the
 * damped velocity back to a dynamic body.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/dynamics/motion/hkRigidMotionUtil.h"
#include "physics/solver/hkpBodyAccumulator.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

// Start time, end time, length and inverse length. Starting at 40 rather than 0 makes the sweep
// interpolation work on real time differences.
const hkpStepTimes kStep{40.0f, 40.0f + kDt, kDt, 1.0f / kDt};

// The three inertias differ so that a mixed-up axis shows, and their inverses are 1, 0.5 and 0.25.
// Zero angular damping lets the spin be compared undamped. The caller owns the returned reference.
hkpRigidBody* boxBody(const hkpShape* shape, int type, const hkQuaternion& q)
{
    hkpRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_motionType = int8_t(type);
    info.m_rotation = q;
    info.m_inertiaTensor.setDiagonal(1, 2, 4);
    info.m_linearDamping = 1.5f;
    info.m_angularDamping = 0.0f;
    return hkCreateObject<hkpRigidBody>(info);
}

// Dividing a byte offset by 128 gives the body's index only while the accumulator is exactly 128
// bytes, so a field that changes its size fails here.
TEST(SolverData, AccumulatorsAreIndexedByByteOffsetOver128)
{
    hkpBodyAccumulator acc[4];
    for (int i = 0; i < 4; ++i) {
        const ptrdiff_t offset = reinterpret_cast<char*>(&acc[i]) - reinterpret_cast<char*>(&acc[0]);
        EXPECT_EQ(offset / 128, i);
        EXPECT_EQ(offset % 128, 0);
    }
    acc[0].setFixed();
    EXPECT_EQ(acc[0].m_kind, hkpBodyAccumulator::ACCUMULATOR_INFINITE_MASS);
    EXPECT_EQ(acc[0].m_rotationIsIdentity, 1);
    EXPECT_EQ(acc[0].m_worldToBody[0].v[0], 0.0f); // identity flag over an all-zero matrix
}

TEST(SolverData, AccumulatorsFollowTheMotionKinds)
{
    Env env;
    hkpSphereShape* s = hkCreateObject<hkpSphereShape>(0.5f);
    const hkQuaternion q(hkVector4(0, 0, 1), 3.14159265f / 2);
    hkpRigidBody* box = boxBody(s, hkpMotion::MOTION_BOX_INERTIA, q);
    hkpRigidBody* sphere = boxBody(s, hkpMotion::MOTION_SPHERE_INERTIA, q);
    hkpRigidBody* keyframed = boxBody(s, hkpMotion::MOTION_KEYFRAMED, q);
    hkpRigidBody* fixed = makeBody(s, hkpMotion::MOTION_FIXED);
    for (hkpRigidBody* b : {box, sphere, keyframed}) {
        b->getMotion()->setLinearVelocity(hkVector4(2, 0, 0, 0));
        b->getMotion()->setAngularVelocity(hkVector4(1, 0, 0, 0));
        // The step began half-way through the body's last sweep.
        hkSweptTransform& sw = b->getMotion()->m_motionState.m_sweptTransform;
        // The fourth components hold time: the sweep's start in the first centre, its inverse
        // duration in the second. At time 40 the fraction is 0.5 * kDt * (1 / kDt) = 0.5, so a
        // centre sweeping from x = 0 to 1 is at 0.5.
        sw.m_centerOfMass0.set(0, 0, 0, 40.0f - 0.5f * kDt);
        sw.m_centerOfMass1.set(1, 0, 0, 1.0f / kDt);
    }
    hkpEntity* entities[4] = {box, sphere, keyframed, fixed};
    hkpBodyAccumulator acc[5];
    hkpBodyAccumulator* end = hkpBuildAccumulators(kStep, entities, 4, acc);
    // The returned pointer is one past the last accumulator filled; the fixed body takes a slot
    // too.
    EXPECT_EQ(end, acc + 4);

    // Box: body-frame angular velocity, transposed rotation, damped motion.
    EXPECT_EQ(acc[0].m_kind, hkpBodyAccumulator::ACCUMULATOR_DYNAMIC);
    EXPECT_EQ(acc[0].m_rotationIsIdentity, 0);
    EXPECT_NEAR(acc[0].m_angularVelocity.v[1], -1.0f, 1e-6f); // world x is body -y after a quarter turn
    EXPECT_NEAR(acc[0].m_worldToBody[0].v[1], -1.0f, 1e-6f);
    // Damping scales the velocity by 1 - kDt * 1.5, and the body and its accumulator must agree on
    // the result.
    EXPECT_FLOAT_EQ(box->getLinearVelocity().v[0], 2.0f * (1.0f - kDt * 1.5f));
    EXPECT_FLOAT_EQ(acc[0].m_linearVelocity.v[0], box->getLinearVelocity().v[0]);
    EXPECT_NEAR(acc[0].m_centreOfMass.v[0], 0.5f, 1e-3f); // times near 40 carry 4e-6 s of rounding
    EXPECT_EQ(acc[0].m_deactivationClass, 2u);
    EXPECT_FLOAT_EQ(acc[0].m_inverseMasses.v[2], 0.25f);
    // Sphere: world-space angular velocity and identity.
    EXPECT_EQ(acc[1].m_rotationIsIdentity, 1);
    EXPECT_EQ(acc[1].m_angularVelocity.v[0], 1.0f);
    // Here the matrix really holds the identity, unlike the fixed body's, where only the flag says
    // so.
    EXPECT_EQ(acc[1].m_worldToBody[1].v[1], 1.0f);
    // Keyframed: infinite mass, the stored end centre, no damping.
    EXPECT_EQ(acc[2].m_kind, hkpBodyAccumulator::ACCUMULATOR_INFINITE_MASS);
    EXPECT_EQ(acc[2].m_centreOfMass.v[0], 1.0f);
    EXPECT_EQ(acc[2].m_linearVelocity.v[0], 2.0f);
    EXPECT_EQ(keyframed->getLinearVelocity().v[0], 2.0f);
    EXPECT_EQ(acc[2].m_inverseMasses.v[3], 0.0f);
    // Fixed: identity flag, everything zero.
    EXPECT_EQ(acc[3].m_kind, hkpBodyAccumulator::ACCUMULATOR_INFINITE_MASS);
    EXPECT_EQ(acc[3].m_rotationIsIdentity, 1);
    EXPECT_EQ(acc[3].m_worldToBody[0].v[0], 0.0f);
    for (hkpRigidBody* b : {box, sphere, keyframed, fixed}) {
        b->removeReference();
    }
    s->removeReference();
}

// Four iterations split the step into substeps of 1/240 s, and with one microstep each the
// microstep is equally long. The factors scale with the inverse substep: 0.6 * 240 = 144 and 0.3 *
// 240 = 72 for friction.
TEST(SolverData, BuildInputTakesTheSubstepTimes)
{
    hkpWorldCinfo info; // four iterations, one microstep
    hkpSolverInfo si;
    si.setFromCinfo(info);
    si.updateForStep(hkpStepTimes{0, kDt, kDt, 60.0f}, hkVector4(0, -9.81f, 0));
    hkpJacobianBuildInput in;
    in.set(si, hkpStepTimes{0, kDt, kDt, 60.0f});
    EXPECT_FLOAT_EQ(in.m_substepDeltaTime, 1.0f / 240.0f);
    EXPECT_FLOAT_EQ(in.m_substepInvDeltaTime, 240.0f);
    EXPECT_FLOAT_EQ(in.m_microstepDeltaTime, 1.0f / 240.0f);
    EXPECT_FLOAT_EQ(in.m_rhsFactor, 0.6f * 240.0f);
    EXPECT_FLOAT_EQ(in.m_frictionRhsFactor, 0.3f * 240.0f);
    EXPECT_FLOAT_EQ(in.m_invNumSubstepsMicrosteps, 0.25f);
}

TEST(SolverData, SolvedVelocitiesComeBackIntoWorldSpaceAndOnlyTheIntegratingOneIsTurnLimited)
{
    Env env;
    hkpSphereShape* s = hkCreateObject<hkpSphereShape>(0.5f);
    const hkQuaternion q(hkVector4(0, 0, 1), 3.14159265f / 2);
    hkpRigidBody* box = boxBody(s, hkpMotion::MOTION_BOX_INERTIA, q);
    hkpEntity* e = box;
    hkpWorldCinfo info;
    hkpSolverInfo si;
    si.setFromCinfo(info);
    hkpBodyAccumulator acc[2];
    // Building comes first to fill the rest of the accumulator, such as the rotation; the lines
    // below replace only the velocities.
    hkpBuildAccumulators(kStep, &e, 1, acc);
    // The solver's result: body-frame spin about body y at 300 rad/s, and the same to integrate.
    acc[0].m_linearVelocity.set(0, 3, 0, 0);
    acc[0].m_angularVelocity.set(0, 300, 0, 0);
    // The sums are a separate pair of velocities: they move the body, while the pair above becomes
    // its stored velocity.
    acc[0].getSumLinearVelocity().set(0, 3, 0, 0);
    acc[0].getSumAngularVelocity().set(0, 300, 0, 0);
    hkRigidMotionUtil::integrateMotions(si, kStep, acc, &e, 1);
    const hkpMotion* m = box->getMotion();
    // Body y is world -x after the quarter turn about z; the stored spin is clamped to the 8-bit
    // limit (200 by default) in rad/s, not to the 0.9 pi per step of the integration.
    const float limit = hkUFloat8::decode(m->m_motionState.m_maxAngularVelocity);
    EXPECT_NEAR(m->getAngularVelocity().v[0], -limit, limit * 1e-5f);
    EXPECT_NEAR(m->getAngularVelocity().v[1], 0.0f, 1e-3f);
    // At 1/60 s a step, 300 rad/s would turn the body 5 rad, so the angle is cut to 0.9 pi, about
    // 2.83. The stored spin of about 200 rad/s would still be 3.3 rad a step, which shows that the
    // two limits are independent.
    EXPECT_NEAR(m->m_motionState.m_deltaAngle.v[3], 0.9f * 3.14159265f, 1e-5f);
    EXPECT_FLOAT_EQ(m->getLinearVelocity().v[1], 3.0f);
    // The new sweep covers one step of the summed velocity, 3 * kDt along y.
    EXPECT_NEAR(m->m_motionState.m_sweptTransform.m_centerOfMass1.v[1] -
                    m->m_motionState.m_sweptTransform.m_centerOfMass0.v[1],
                3.0f * kDt, 1e-6f);
    box->removeReference();
    s->removeReference();
}

} // namespace
