/*
 * Checks the contact frame built from a normal, then a single contact solved outside a world step.
 * The solve tests build accumulators from the bodies, hand them to the solver with the contact
 * parameters, and read the result from both the bodies and the accumulators, since the solver
 * writes to both.
 */
#include <gtest/gtest.h>

#include "physics/agents/agent/hkpContactPoint.h"
#include "physics/dynamics/collide/hkpSingleContactResponse.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

// In each case b is n cross t. For n = (0.6, 0.8, 0) and t = (-0.8, 0.6, 0) that gives z = 0.36 +
// 0.64 = 1. A zero normal must give a zero frame, not NaNs from a normalisation.
TEST(SingleContactResponse, TheFrameTakesItsTangentFromTheTwoLargestNormalComponents)
{
    struct Case {
        hkVector4 n, t, b;
    } cases[] = {
        {hkVector4(0, 0, 1), hkVector4(0, 1, 0), hkVector4(-1, 0, 0)},
        {hkVector4(1, 0, 0), hkVector4(0, 0, -1), hkVector4(0, 1, 0)},
        {hkVector4(0, 1, 0), hkVector4(0, 0, -1), hkVector4(-1, 0, 0)},
        {hkVector4(0.6f, 0.8f, 0.0f), hkVector4(-0.8f, 0.6f, 0), hkVector4(0, 0, 1)}, // n.z smallest: m = x
        {hkVector4(0, 0, 0), hkVector4(0, 0, 0), hkVector4(0, 0, 0)},
    };
    for (const Case& c : cases) {
        hkpSingleContactFrame f;
        hkpSingleContactResponse::buildContactFrame(c.n, f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(f.m_t.v[k], c.t.v[k], 1e-6f) << k;
            EXPECT_NEAR(f.m_b.v[k], c.b.v[k], 1e-6f) << k;
        }
        EXPECT_EQ(f.m_t.v[3], 0.0f);
    }
}

struct ResponseFixture {
    Env env;
    hkpSphereShape* sphere = hkCreateObject<hkpSphereShape>(0.5f);
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.25f, 1.0f), 0.0f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    // The world goes before the shapes lose the fixture's references. Env is the first member, so
    // it is destroyed after this body has run.
    ~ResponseFixture()
    {
        delete world;
        sphere->removeReference();
        box->removeReference();
    }
};

TEST(SingleContactResponse, ANewBouncyPointIsSolvedOnTheAccumulatorsAndTheMovingMotion)
{
    ResponseFixture f;
    for (const bool boxInertia : {false, true}) {
        SCOPED_TRACE(boxInertia);
        hkpRigidBody* ground = addBody(f.world, f.box, hkpMotion::MOTION_FIXED);
        hkpRigidBody* ball = addBody(f.world, boxInertia ? static_cast<hkpShape*>(f.box) : f.sphere,
                                     boxInertia ? hkpMotion::MOTION_BOX_INERTIA : hkpMotion::MOTION_SPHERE_INERTIA);
        hkQuaternion q;
        q.setAxisAngle(hkVector4(0, 0, 1), 0.7f);
        // The turn makes the identity flag meaningful: the sphere-inertia body still reports
        // identity at 0.7 rad, while the box-inertia one must not.
        ball->setRotation(q);
        ball->setLinearVelocity(hkVector4(0, -10, 0));
        ball->setAngularVelocity(hkVector4(0, 0, 0));
        const hkpStepTimes st = hkpMakeStepTimes(0.0f, 1.0f / 60.0f);
        hkpEntity* bodies[2] = {ball, ground};
        alignas(16) hkpBodyAccumulator acc[3];
        hkpBuildAccumulators(st, bodies, 2, acc);
        EXPECT_EQ(acc[0].m_rotationIsIdentity, boxInertia ? 0 : 1);

        // The point straight under the centre: a pure bounce with restitution 1.
        hkContactPoint cp;
        hkVector4 under = ball->getPosition();
        // The arm from the centre is parallel to the normal, so the impulse has no torque and the
        // spin stays zero for either inertia.
        under.v[1] -= 0.5f;
        cp.setPositionNormalAndDistance(under, hkVector4(0, 1, 0), 0.0f);
        hkpSingleContactParams params{};
        params.m_normal = cp.m_separatingNormal;
        params.m_restitutionValue = 1.0f;
        params.m_impulseLimit = hkMath::HK_REAL_MAX;
        params.m_projectedVelocity = -10.0f;
        const float impulse =
            hkpSingleContactResponse::solveForNewPoint(nullptr, cp, params, ball, ground, &acc[0], &acc[1]);
        // Turning -10 into +10 takes a velocity change of (1 + 1) * 10 = 20, hence 20 times the
        // mass.
        EXPECT_NEAR(impulse, 20.0f * ball->getMass(), 1e-3f);
        EXPECT_NEAR(ball->getLinearVelocity().v[1], 10.0f, 1e-3f);
        EXPECT_NEAR(acc[0].m_linearVelocity.v[1], 10.0f, 1e-3f);
        EXPECT_NEAR(ball->getAngularVelocity().length3(), 0.0f, 1e-4f);
        EXPECT_FALSE(params.m_impulseLimitExceeded);
        // The fixed body keeps its motion; its accumulator's velocity is rewritten unchanged.
        EXPECT_EQ(ground->getLinearVelocity().length3(), 0.0f);
        EXPECT_EQ(acc[1].m_linearVelocity.length3(), 0.0f);

        // An impulse limit clips the bounce and says so.
        ball->setLinearVelocity(hkVector4(0, -10, 0));
        // The first solve changed the body and its accumulator, so both are put back to the
        // falling state before the second.
        hkpBuildAccumulators(st, bodies, 2, acc);
        params.m_impulseLimit = 1.0f;
        params.m_impulseLimitExceeded = 0;
        hkpSingleContactResponse::solveForNewPoint(nullptr, cp, params, ball, ground, &acc[0], &acc[1]);
        EXPECT_TRUE(params.m_impulseLimitExceeded);
        // The clipped impulse of 1 slows the ball by only 1 / mass, so it still moves down.
        EXPECT_LT(ball->getLinearVelocity().v[1], 0.0f);
    }
}

} // namespace
