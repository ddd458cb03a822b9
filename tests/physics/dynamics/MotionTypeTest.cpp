/*
 * Switches bodies in a live hkpWorld between fixed, keyframed and dynamic motion and checks
 * everything that has to follow: the saved motion, quality type, island, constraints, agents and
 * actions. A body that turns fixed moves to a fixed island, and one that leaves that state returns
 * to a dynamic island and merges with its partners. Reference counts are compared around the
 * switches, because moving an object between islands must not leak or drop a reference. Splitting
 * and cleanup of islands are separate steps that the tests call themselves.
 */
#include <gtest/gtest.h>

#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

// Applies nothing, so only the action's island membership and reference count matter in these
// tests.
struct IdleSpring : hkpBinaryAction {
    using hkpBinaryAction::hkpBinaryAction;
    void applyActionStep(const hkStepInfo&) override {}
};

// Members are initialised in declaration order, so env exists before the box and the world and is
// destroyed after both. The destructor deletes the world before giving up its own reference to the
// shape that the bodies use.
struct MotionTypeFixture {
    Env env;
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 1.0f, 2.0f), 0.0f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    ~MotionTypeFixture()
    {
        delete world;
        box->removeReference();
    }
    // Returns a borrowed pointer: the creation reference is dropped once the world holds the body,
    // so a test must not release it. The mass of 3, the unequal inertias and the two dampings are
    // the values expectSameMass looks for later.
    hkpRigidBody* body(int type)
    {
        hkpRigidBodyCinfo info;
        info.m_shape = box;
        info.m_motionType = int8_t(type);
        info.m_position = nextGridPosition();
        info.m_mass = type == hkpMotion::MOTION_FIXED ? 0.0f : 3.0f;
        info.m_inertiaTensor.setDiagonal(1.0f, 2.0f, 4.0f);
        info.m_linearDamping = 0.25f;
        info.m_angularDamping = 0.125f;
        info.m_qualityType = type == hkpMotion::MOTION_FIXED ? 1 : 4;
        hkpRigidBody* b = hkCreateObject<hkpRigidBody>(info);
        world->addEntity(b);
        b->removeReference();
        return b;
    }
};

// The dampings are fixed here and must stay equal to those set in MotionTypeFixture::body. The
// inertias get a tolerance because they may not survive inversion exactly.
void expectSameMass(const hkpMotion* m, int type, float mass, float i0, float i1, float i2)
{
    EXPECT_EQ(m->m_type, type);
    EXPECT_FLOAT_EQ(m->getMass(), mass);
    hkMatrix3 inertia;
    m->getInertiaLocal(inertia);
    EXPECT_NEAR(inertia(0, 0), i0, 1e-5f);
    EXPECT_NEAR(inertia(1, 1), i1, 1e-5f);
    EXPECT_NEAR(inertia(2, 2), i2, 1e-5f);
    EXPECT_FLOAT_EQ(m->m_motionState.m_linearDamping, 0.25f);
    EXPECT_FLOAT_EQ(m->m_motionState.m_angularDamping, 0.125f);
}

TEST(MotionType, KeyframedAndBackRestoresTheDynamicMotionAtTheNewPoseAndVelocity)
{
    MotionTypeFixture f;
    hkpRigidBody* b = f.body(hkpMotion::MOTION_BOX_INERTIA);
    // Read before the switch, so the test can require this same value back after the keyframed
    // phase has replaced it with 2.
    const int quality = b->m_collidable.m_broadPhaseHandle.m_objectQualityType;
    b->setMotionType(hkpMotion::MOTION_KEYFRAMED);
    EXPECT_EQ(b->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
    EXPECT_EQ(b->m_collidable.m_broadPhaseHandle.m_objectQualityType, 2);
    EXPECT_FLOAT_EQ(b->getMotion()->getMassInv(), 0.0f);
    ASSERT_NE(b->getStoredDynamicMotion(), nullptr);
    EXPECT_EQ(b->getStoredDynamicMotion()->m_type, hkpMotion::MOTION_BOX_INERTIA);
    // The collidable points at the motion state in use, so it must be checked after each switch; a
    // stale pointer would leave collision working from another pose.
    EXPECT_EQ(b->m_collidable.m_motion, b->getMotion()->getMotionState());
    EXPECT_FALSE(b->m_simulationIsland->isFixedIsland()); // keyframed bodies stay in dynamic islands

    // Set while the body is keyframed. The restored motion must take this pose and velocity, not
    // those it had when it was saved.
    b->setPosition(hkVector4(3, 4, 5));
    b->setLinearVelocity(hkVector4(1, 2, 3));

    // MOTION_DYNAMIC names no concrete kind, so the saved box motion comes back with its mass and
    // inertia. The saved pointer is then cleared and the count of inactive frames starts from 0.
    b->setMotionType(hkpMotion::MOTION_DYNAMIC);
    expectSameMass(b->getMotion(), hkpMotion::MOTION_BOX_INERTIA, 3.0f, 1.0f, 2.0f, 4.0f);
    EXPECT_EQ(b->m_collidable.m_broadPhaseHandle.m_objectQualityType, quality);
    EXPECT_EQ(b->getMotion()->m_savedMotion, nullptr);
    EXPECT_FLOAT_EQ(b->getPosition().v[0], 3.0f);
    EXPECT_FLOAT_EQ(b->getLinearVelocity().v[2], 3.0f);
    EXPECT_EQ(b->getMotion()->getNumInactiveFrames(0), 0);
    EXPECT_EQ(b->m_collidable.m_motion, b->getMotion()->getMotionState());
}

TEST(MotionType, FixedThenKeyframedKeepsTheSavedMotionAndANewDynamicKindIsRebuilt)
{
    MotionTypeFixture f;
    hkpRigidBody* b = f.body(hkpMotion::MOTION_SPHERE_INERTIA);
    b->setMotionType(hkpMotion::MOTION_FIXED);
    EXPECT_TRUE(b->m_simulationIsland->isFixedIsland());
    EXPECT_EQ(b->m_collidable.m_broadPhaseHandle.m_objectQualityType, 1);
    // Going from fixed to keyframed passes between two kinds without finite mass. The saved motion
    // must still be the original sphere one and not the fixed motion being replaced.
    b->setMotionType(hkpMotion::MOTION_KEYFRAMED);
    EXPECT_FALSE(b->m_simulationIsland->isFixedIsland());
    ASSERT_NE(b->getStoredDynamicMotion(), nullptr);
    EXPECT_EQ(b->getStoredDynamicMotion()->m_type, hkpMotion::MOTION_SPHERE_INERTIA);

    // Asking for another dynamic kind rebuilds the restored motion as that kind.
    b->setMotionType(hkpMotion::MOTION_BOX_INERTIA);
    EXPECT_EQ(b->getMotionType(), hkpMotion::MOTION_BOX_INERTIA);
    EXPECT_FLOAT_EQ(b->getMass(), 3.0f);
    EXPECT_FLOAT_EQ(b->getMotion()->m_motionState.m_linearDamping, 0.25f);
}

TEST(MotionType, NothingChangesWithoutADynamicMotionToRestoreOrForTheSameType)
{
    MotionTypeFixture f;
    hkpRigidBody* ground = f.body(hkpMotion::MOTION_FIXED);
    hkpSimulationIsland* island = ground->m_simulationIsland;
    // This body was created fixed, so there is no saved dynamic motion to go back to, and the
    // request leaves type and island as they were.
    EXPECT_EQ(ground->setMotionType(hkpMotion::MOTION_DYNAMIC), 0);
    EXPECT_EQ(ground->getMotionType(), hkpMotion::MOTION_FIXED);
    EXPECT_EQ(ground->m_simulationIsland, island);
    EXPECT_EQ(ground->setMotionType(hkpMotion::MOTION_FIXED), 0);
    // Only the world's reference remains, so neither request left one behind.
    EXPECT_EQ(ground->getReferenceCount(), 1);
}

// The bodies form a chain: a and b share a joint, b and c share an agent. Since b is the only
// link, making it fixed must hand the joint to a's island and the agent to c's, and making it
// dynamic again must join all three.
TEST(MotionType, AFixedBodyLeavesItsIslandWithItsConstraintsAndAgentsInThePartnersIslands)
{
    MotionTypeFixture f;
    hkpRigidBody* a = f.body(hkpMotion::MOTION_BOX_INERTIA);
    hkpRigidBody* b = f.body(hkpMotion::MOTION_BOX_INERTIA);
    hkpRigidBody* c = f.body(hkpMotion::MOTION_BOX_INERTIA);
    BallSocketData* data = hkCreateObject<BallSocketData>(hkVector4(0, 0, 0), hkVector4(0, 0, 0));
    hkpConstraintInstance* joint = f.world->createAndAddConstraintInstance(a, b, data);
    ASSERT_NE(joint, nullptr);
    ASSERT_NE(addPair(f.world, b, c), nullptr);
    hkpSimulationIsland* shared = a->m_simulationIsland;
    ASSERT_EQ(b->m_simulationIsland, shared);
    ASSERT_EQ(c->m_simulationIsland, shared);
    // Counts are taken before the switch because the joint changes islands on the way; releasing
    // and taking references must balance out.
    const int jointRefs = joint->getReferenceCount();
    const int bRefs = b->getReferenceCount();

    b->setMotionType(hkpMotion::MOTION_FIXED);
    EXPECT_TRUE(b->m_simulationIsland->isFixedIsland());
    // The switch only asks for a split check. Nodes a and c are separated later, when
    // splitRequestedIslands runs.
    EXPECT_TRUE(shared->m_splitCheckRequested);
    // The joint now has its record with a (the only movable entity) and b as the slave.
    ASSERT_NE(joint->m_internal, nullptr);
    EXPECT_EQ(joint->m_owner, a->m_simulationIsland);
    EXPECT_EQ(joint->m_internal->getMasterEntity(), a);
    EXPECT_EQ(b->m_constraintsSlave.getSize(), 1);
    EXPECT_EQ(b->m_constraintsMaster.getSize(), 0);
    EXPECT_EQ(joint->getReferenceCount(), jointRefs);
    EXPECT_EQ(b->getReferenceCount(), bRefs);
    // The agent with c lives in c's island.
    EXPECT_EQ(hkpWorldOps::islandOfAgentBetween(b, c), c->m_simulationIsland);
    EXPECT_EQ(c->m_simulationIsland->m_agentTrack.getNumEntries(), 1);
    EXPECT_EQ(f.world->m_fixedIsland->m_agentTrack.getNumEntries(), 0);

    // Splitting now separates a and c: the fixed body no longer links them.
    hkpWorldOps::splitRequestedIslands(f.world);
    EXPECT_NE(a->m_simulationIsland, c->m_simulationIsland);

    // Back to dynamic: merged with the joint partner and the agent partner again.
    b->setMotionType(hkpMotion::MOTION_DYNAMIC);
    EXPECT_FALSE(b->m_simulationIsland->isFixedIsland());
    EXPECT_EQ(a->m_simulationIsland, b->m_simulationIsland);
    EXPECT_EQ(c->m_simulationIsland, b->m_simulationIsland);
    EXPECT_EQ(b->m_simulationIsland->m_agentTrack.getNumEntries(), 1);
    EXPECT_EQ(joint->m_owner, b->m_simulationIsland);
    // The master stays a, although b is movable again and could also take that role.
    EXPECT_EQ(joint->m_internal->getMasterEntity(), a);
    EXPECT_EQ(joint->getReferenceCount(), jointRefs);
    // Drops the references the test still holds. The fixture is destroyed after this, so the world
    // is still alive here.
    joint->removeReference();
    data->removeReference();
}

TEST(MotionType, ActionsTouchingOnlyFixedBodiesMoveToTheFixedIslandAndBack)
{
    MotionTypeFixture f;
    hkpRigidBody* ground = f.body(hkpMotion::MOTION_FIXED);
    hkpRigidBody* a = f.body(hkpMotion::MOTION_BOX_INERTIA);
    hkpRigidBody* b = f.body(hkpMotion::MOTION_BOX_INERTIA);
    IdleSpring* toGround = hkCreateObject<IdleSpring>(a, ground);
    IdleSpring* toB = hkCreateObject<IdleSpring>(a, b);
    f.world->addAction(toGround);
    f.world->addAction(toB);
    // With one movable body the action belongs to that body's island, since a fixed partner does
    // not decide it.
    ASSERT_EQ(toGround->m_island, a->m_simulationIsland);

    a->setMotionType(hkpMotion::MOTION_FIXED);
    EXPECT_EQ(toGround->m_island, f.world->m_fixedIsland);
    // The action with a dynamic partner stays with that partner's island.
    EXPECT_EQ(toB->m_island, b->m_simulationIsland);
    // One reference is the test's own from creation and the other came with addAction. The move
    // between islands must leave the total at 2.
    EXPECT_EQ(toGround->getReferenceCount(), 2);

    // The action toB links a and b, so a dynamic a has to end up in b's island, and toGround
    // follows it there.
    a->setMotionType(hkpMotion::MOTION_DYNAMIC);
    EXPECT_EQ(toGround->m_island, a->m_simulationIsland);
    EXPECT_EQ(a->m_simulationIsland, b->m_simulationIsland);
    EXPECT_EQ(toGround->getReferenceCount(), 2);
    // The action's own m_island was checked above. This looks at the other side, the fixed
    // island's list, after cleanup: an entry left there would still name an action that has moved
    // away.
    hkpWorldOps::cleanupDirtyIslands(f.world);
    for (hkpAction* act : f.world->m_fixedIsland->m_actions) {
        EXPECT_NE(act, toGround);
    }
    f.world->removeAction(toGround);
    f.world->removeAction(toB);
    toGround->removeReference();
    toB->removeReference();
}

// While locked, setMotionType returns 0 and changes nothing yet, the same value as for a request
// that is dropped, so the result alone cannot tell a caller that the change is pending. The queued
// request holds a second reference to the body until unlockCriticalOperations carries it out, and
// the count then falls back to 1.
TEST(MotionType, ARequestWhileTheWorldIsLockedWaitsForTheUnlock)
{
    MotionTypeFixture f;
    hkpRigidBody* b = f.body(hkpMotion::MOTION_BOX_INERTIA);
    f.world->lockCriticalOperations();
    EXPECT_EQ(b->setMotionType(hkpMotion::MOTION_FIXED), 0);
    EXPECT_EQ(b->getMotionType(), hkpMotion::MOTION_BOX_INERTIA);
    EXPECT_EQ(b->getReferenceCount(), 2); // the queue holds it
    f.world->unlockCriticalOperations();
    EXPECT_EQ(b->getMotionType(), hkpMotion::MOTION_FIXED);
    EXPECT_TRUE(b->m_simulationIsland->isFixedIsland());
    EXPECT_EQ(b->getReferenceCount(), 1);
}

} // namespace
