/*
 * Checks that the boxes stored for the children of a list shape cover each child's whole path
 * through a step, not just its start and end poses. SpinningCompound builds a world holding one
 * fast-turning compound and owns the shapes. One test steps it and compares the stored integer
 * boxes with boxes recomputed at sampled poses. The other checks the consequence: a fixed post
 * that lies only on the swept arc becomes a collision partner.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/agents/primitive/hkpCollideGeometryUtil.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

namespace {

using dynamics_test::addBodyAt;
using dynamics_test::Env;
using dynamics_test::kDt;

constexpr float kSweepPi = 3.14159265358979f;

// A compound of two cubes 2 m either side of its centre of mass, spun about z so that it turns
// `turn` radians in one step, in a world of the given simulation type.
struct SpinningCompound {
    Env env;
    hkpBoxShape* cube = hkCreateObject<hkpBoxShape>(hkVector4(0.3f, 0.3f, 0.3f), 0.0f);
    hkpConvexTranslateShape* right = hkCreateObject<hkpConvexTranslateShape>(cube, hkVector4(2, 0, 0));
    hkpConvexTranslateShape* left = hkCreateObject<hkpConvexTranslateShape>(cube, hkVector4(-2, 0, 0));
    hkpListShape* list = nullptr;
    hkpSphereShape* post = hkCreateObject<hkpSphereShape>(0.2f);
    hkpWorld* world = nullptr;
    hkpRigidBody* body = nullptr;

    SpinningCompound(int simulationType, float turn)
    {
        // The order sets the child indices: right is child 0 and left is child 1, which the box
        // test relies on when it pairs records with shapes.
        const hkpShape* children[] = {right, left};
        list = hkCreateObject<hkpListShape>(children, 2);
        hkpWorldCinfo info = dynamics_test::discreteInfo();
        info.m_simulationType = hkpWorldCinfo::SimulationType(simulationType);
        info.m_gravity.setZero4();
        world = new hkpWorld(info);
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        hkpRigidBodyCinfo b;
        b.m_shape = list;
        b.m_position.set(0, 0, 0, 0);
        b.m_mass = 1.0f;
        b.m_inertiaTensor.setDiagonal(1, 1, 1);
        // With no damping and no gravity the angular velocity stays constant, so one step turns
        // the body by the requested angle. The cap below must exceed turn / kDt, or the body would
        // turn less.
        b.m_angularDamping = 0.0f;
        b.m_linearDamping = 0.0f;
        b.m_maxAngularVelocity = 1000.0f;
        b.m_angularVelocity.set(0, 0, turn / kDt, 0);
        body = hkCreateObject<hkpRigidBody>(b);
        world->addEntity(body);
        body->removeReference();
    }
    ~SpinningCompound()
    {
        delete world;
        list->removeReference();
        right->removeReference();
        left->removeReference();
        cube->removeReference();
        post->removeReference();
    }
};

uint32_t sweepToInt(float v, float offset, float scale)
{
    return hkpWorldOps::convertToInt32(v, offset, scale);
}

TEST(ChildShapeSweep, EachChildBoxCoversTheChildAtEveryPoseOfTheStep)
{
    // Turns up to the integrator's limit of 0.9 pi per step, each sampled at 65 fractions.
    for (const float turn : {0.05f * kSweepPi, 0.3f * kSweepPi, 0.6f * kSweepPi, 0.9f * kSweepPi}) {
        SCOPED_TRACE(::testing::Message() << "turn " << turn);
        SpinningCompound s(hkpWorldCinfo::SIMULATION_TYPE_DISCRETE, turn);
        ASSERT_EQ(s.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
        const hkMotionState& ms = s.body->getMotion()->m_motionState;
        // Component 3 holds the angle turned in the step. If it fell short, the coverage checks
        // below would pass on an easier sweep than intended.
        EXPECT_NEAR(ms.m_deltaAngle.v[3], turn, 1e-3f);
        const hkpCollidableBoundingVolumeData& bv = s.body->m_collidable.m_boundingVolumeData;
        ASSERT_EQ(bv.m_numChildShapeAabbs, 2);
        const hkpProcessCollisionInput& input = *s.world->m_collisionInput;
        const hkpAabb32Info& c = input.m_aabb32Info;
        const float t = 0.5f * input.m_tolerance;
        const hkpConvexTranslateShape* kids[] = {s.right, s.left};
        for (int child = 0; child < 2; ++child) {
            const hkAabbUint32& rec = bv.m_childShapeAabbs[child];
            for (int f = 0; f <= 64; ++f) {
                hkTransform pose;
                // f / 64 runs from 0 to 1 inclusive, so both end poses are sampled; at 0.9 pi
                // neighbouring samples lie about 2.5 degrees apart.
                hkpCollideGeometryUtil::calcTransformAtFraction(ms.m_sweptTransform, float(f) / 64.0f, pose);
                hkAabb box;
                kids[child]->getAabb(pose, t, box);
                for (int k = 0; k < 3; ++k) {
                    // A record keeps a box plus small expansions scaled by one shared shift: with
                    // min 1000, expansion 3 and shift 4 the low bound is 1000 - 48 = 952.
                    const uint32_t lo = rec.m_min[k] - (uint32_t(rec.m_expansionMin[k]) << rec.m_expansionShift);
                    const uint32_t hi = rec.m_max[k] + (uint32_t(rec.m_expansionMax[k]) << rec.m_expansionShift);
                    EXPECT_LE(lo, sweepToInt(box.m_min.v[k], c.m_bitOffsetLow.v[k], c.m_bitScale.v[k]))
                        << "child " << child << " fraction " << f << " axis " << k;
                    EXPECT_GE(hi, sweepToInt(box.m_max.v[k], c.m_bitOffsetHigh.v[k], c.m_bitScale.v[k]))
                        << "child " << child << " fraction " << f << " axis " << k;
                }
            }
        }
    }
}

TEST(ChildShapeSweep, ACompoundTurningNineTenthsOfPiInAStepKeepsThePartnerItSweptThrough)
{
    // A post stands where the right-hand cube passes a quarter turn into the step, clear of the
    // compound at the start and at the end of the step: only the path between finds it.
    SpinningCompound s(hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, 0.9f * kSweepPi);
    // A quarter turn is 0.5 / 0.9, about 0.56 of the step, and brings the cube's centre from (2,
    // 0, 0) to (0, 2, 0). At the end of the step it is near (-1.90, 0.62), well away from the
    // post.
    hkpRigidBody* post = addBodyAt(s.world, s.post, hkVector4(0, 2.0f, 0), hkpMotion::MOTION_FIXED);
    ASSERT_EQ(s.body->m_collidable.m_collisionEntries.getSize(), 0);
    ASSERT_EQ(s.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    EXPECT_EQ(s.body->m_collidable.m_collisionEntries.getSize(), 1);
    EXPECT_EQ(post->m_collidable.m_collisionEntries.getSize(), 1);
}

} // namespace
