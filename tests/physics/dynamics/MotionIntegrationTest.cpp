#include <gtest/gtest.h>

#include <cmath>

#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/dynamics/motion/hkRigidMotionUtil.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;
using namespace hkRigidMotionUtil;

namespace {

hkpStepTimes stepAt(int i)
{
    return {33.0f + float(i) * kDt, 33.0f + float(i + 1) * kDt, kDt, 1.0f / kDt};
}

struct Bench {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpSolverInfo si;
    Bench()
    {
        hkpWorldCinfo info;
        si.setFromCinfo(info);
    }
    ~Bench() { shape->removeReference(); }
    hkpRigidBody* body(float linearDamping = 0.0f, float angularDamping = 0.0f)
    {
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_linearDamping = linearDamping;
        info.m_angularDamping = angularDamping;
        return hkCreateObject<hkpRigidBody>(info);
    }
};

TEST(MotionIntegration, FreeFallFollowsTheSemiImplicitSum)
{
    Bench b;
    hkpRigidBody* body = b.body();
    hkpEntity* e = body;
    const hkVector4 gPerStep(0, -9.8f * kDt, 0, 0);
    const float y0 = body->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass1.v[1];
    for (int i = 0; i < 60; ++i) {
        integrateSingleObjects(b.si, stepAt(i), gPerStep, &e, 1);
    }
    // Velocity first, then position: y drops by g dt^2 (1 + 2 + ... + 60).
    const float expected = 9.8f * kDt * kDt * (60.0f * 61.0f / 2.0f);
    const hkSweptTransform& sw = body->getMotion()->m_motionState.m_sweptTransform;
    EXPECT_NEAR(y0 - sw.m_centerOfMass1.v[1], expected, 1e-3f);
    EXPECT_NEAR(body->getLinearVelocity().v[1], -9.8f, 1e-3f);
    EXPECT_EQ(sw.m_centerOfMass0.v[3], stepAt(59).m_startTime);
    EXPECT_EQ(sw.m_centerOfMass1.v[3], stepAt(0).m_invDeltaTime);
    EXPECT_NEAR(body->getTransform().m_translation.v[1], sw.m_centerOfMass1.v[1], 1e-6f);
    body->removeReference();
}

TEST(MotionIntegration, DampingScalesVelocitiesEachStepAndLimitsClampThem)
{
    Bench b;
    hkpRigidBody* body = b.body(3.0f, 120.0f); // angular damping beyond 1/dt stops the spin at once
    hkpEntity* e = body;
    body->getMotion()->setLinearVelocity(hkVector4(2, 0, 0));
    body->getMotion()->setAngularVelocity(hkVector4(0, 1, 0));
    integrateSingleObjects(b.si, stepAt(0), hkVector4(0, 0, 0), &e, 1);
    EXPECT_FLOAT_EQ(body->getLinearVelocity().v[0], 2.0f * (1.0f - kDt * 3.0f));
    EXPECT_EQ(body->getAngularVelocity().v[1], 0.0f);
    // A speed above the 8-bit limit (200 by default, stored as its table value) is scaled to it.
    body->getMotion()->setLinearVelocity(hkVector4(1000, 0, 0));
    body->getMotion()->m_motionState.m_linearDamping = 0.0f;
    integrateSingleObjects(b.si, stepAt(1), hkVector4(0, 0, 0), &e, 1);
    const float limit = hkUFloat8::decode(body->getMotion()->m_motionState.m_maxLinearVelocity);
    EXPECT_NEAR(body->getLinearVelocity().v[0], limit, limit * 1e-6f);
    body->removeReference();
}

TEST(MotionIntegration, AFastSpinTurnsAtMostNineTenthsOfPiPerStep)
{
    Bench b;
    hkpRigidBody* body = b.body();
    hkpEntity* e = body;
    body->getMotion()->setAngularVelocity(hkVector4(0, 0, 1000.0f));
    integrateSingleObjects(b.si, stepAt(0), hkVector4(0, 0, 0), &e, 1);
    const hkMotionState& ms = body->getMotion()->m_motionState;
    const float pi = 3.14159265f;
    EXPECT_NEAR(ms.m_deltaAngle.v[3], 0.9f * pi, 1e-5f);
    // The turn between the two rotations of the sweep (the cubic fit is good to a few 1e-3).
    hkQuaternion rel;
    rel.setMulInverse(ms.m_sweptTransform.m_rotation1, ms.m_sweptTransform.m_rotation0);
    EXPECT_NEAR(rel.getAngle(), 0.9f * pi, 5e-3f);
    // The stored spin is scaled down to what was integrated.
    EXPECT_NEAR(body->getAngularVelocity().v[2], 0.9f * pi / kDt, 0.01f);
    body->removeReference();
}

TEST(MotionIntegration, AComponentOfAMillionMakesThePairInvalid)
{
    struct Case {
        hkVector4 lin, ang;
        bool valid;
    } cases[] = {
        {hkVector4(999999.9f, 0, 0), hkVector4(0, 0, 0), true},
        {hkVector4(1000000.0f, 0, 0), hkVector4(0, 0, 0), false},
        {hkVector4(0, 0, 0), hkVector4(0, -1000000.0f, 0), false},
        {hkVector4(0, std::nanf(""), 0), hkVector4(0, 0, 0), false},
        {hkVector4(0, 0, 0, 5e9f), hkVector4(0, 0, 0, std::nanf("")), true}, // w is not looked at
    };
    for (Case c : cases) {
        EXPECT_EQ(checkAndFixVelocities(c.lin, c.ang), c.valid);
        if (!c.valid) {
            EXPECT_EQ(c.lin.v[0], 1.0f);
            EXPECT_EQ(c.lin.v[1], 0.0f);
            EXPECT_EQ(c.ang.v[0], 1.0f);
            EXPECT_EQ(c.ang.v[3], 0.0f);
        }
    }
}

TEST(MotionIntegration, StillBodiesCountUpToSixtyFourAndStayThere)
{
    Bench b;
    hkpRigidBody* body = b.body();
    hkpEntity* e = body;
    hkpMotion* m = body->getMotion();
    m->m_deactivationIntegrateCounter = 0;
    int result = 0;
    for (int i = 0; i < 16 * 80; ++i) {
        result = integrateSingleObjects(b.si, stepAt(i % 1000), hkVector4(0, 0, 0), &e, 1);
    }
    EXPECT_EQ(m->getNumInactiveFrames(0) & 0x7F, 64);
    EXPECT_EQ(m->getNumInactiveFrames(1) & 0x7F, 64);
    EXPECT_EQ((m->getNumInactiveFrames(1) >> 7) & 0x7F, 64);
    EXPECT_EQ(result, 64);
    EXPECT_TRUE(canIslandSleep(&e, 1));
    // Moving resets the slot that samples next and records the speed seen.
    m->setLinearVelocity(hkVector4(3, 0, 0));
    for (int i = 0; i < 16; ++i) {
        integrateSingleObjects(b.si, stepAt(i), hkVector4(0, 0, 0), &e, 1);
    }
    EXPECT_EQ(m->getNumInactiveFrames(0) & 0x7F, 0);
    EXPECT_EQ(m->getNumInactiveFrames(1) & 0x7F, 0);
    EXPECT_EQ(m->m_deactivationRefPosition[1].v[3], 0.0f); // reset by the sample that moved it
    body->removeReference();
}

TEST(MotionIntegration, DampedBodiesWithoutGravityComeToRestAndMaySleep)
{
    Bench b;
    hkpRigidBody* body = b.body(2.0f, 2.0f);
    hkpEntity* e = body;
    body->getMotion()->m_deactivationIntegrateCounter = 0;
    body->getMotion()->setLinearVelocity(hkVector4(1, 0, 0));
    body->getMotion()->setAngularVelocity(hkVector4(0, 2, 0));
    EXPECT_FALSE(canIslandSleep(&e, 1));
    int result = 0;
    int steps = 0;
    while (result <= 5 && steps < 2000) {
        result = integrateSingleObjects(b.si, stepAt(steps % 1000), hkVector4(0, 0, 0), &e, 1);
        ++steps;
    }
    EXPECT_GT(result, 5);
    EXPECT_LT(steps, 2000);
    EXPECT_TRUE(canIslandSleep(&e, 1));
    body->removeReference();
}

TEST(MotionIntegration, NeverDeactivatingMotionsKeepTheirCounters)
{
    Bench b;
    hkpRigidBody* body = b.body();
    body->setDeactivatorType(hkpRigidBodyDeactivator::DEACTIVATOR_NEVER);
    body->getMotion()->m_deactivationNumInactiveFrames[0] = 0x1234;
    hkpEntity* e = body;
    for (int i = 0; i < 40; ++i) {
        integrateSingleObjects(b.si, stepAt(i), hkVector4(0, 0, 0), &e, 1);
    }
    EXPECT_EQ(body->getMotion()->m_deactivationIntegrateCounter, 255);
    EXPECT_EQ(body->getMotion()->m_deactivationNumInactiveFrames[0], 0x1234);
    body->removeReference();
}

TEST(MotionIntegration, FixedBodiesAreSkippedButTheirTimesAdvanceWithTheTransformsOnly)
{
    Bench b;
    hkpRigidBody* fixed = makeBody(b.shape, hkpMotion::MOTION_FIXED);
    hkpEntity* e = fixed;
    const hkSweptTransform& sw = fixed->getMotion()->m_motionState.m_sweptTransform;
    EXPECT_EQ(integrateSingleObjects(b.si, stepAt(3), hkVector4(0, -1, 0), &e, 1), 0x7FFFFFFF);
    EXPECT_EQ(sw.m_centerOfMass0.v[3], 0.0f);
    integrateTransforms(stepAt(3), &e, 1);
    EXPECT_EQ(sw.m_centerOfMass0.v[3], stepAt(3).m_startTime);
    EXPECT_EQ(sw.m_centerOfMass1.v[3], stepAt(0).m_invDeltaTime);
    fixed->removeReference();
}

TEST(MotionIntegration, QuaternionLengthIsTakenInDoublePrecision)
{
    hkQuaternion q(3e-20f, 4e-20f, 0, 0); // the single-precision square would underflow
    q.normalize();
    EXPECT_FLOAT_EQ(q.m_vec.v[0], 0.6f);
    EXPECT_FLOAT_EQ(q.m_vec.v[1], 0.8f);
    hkQuaternion z(0, 0, 0, 0);
    z.normalize();
    EXPECT_EQ(z.m_vec.v[3], 0.0f);
}

} // namespace
