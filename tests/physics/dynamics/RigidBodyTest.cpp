/*
 * Checks what a rigid body derives from its record and shape, what getCinfo and clone carry over,
 * how properties and listeners are stored, and how changes behave on sleeping bodies or in a
 * locked world. Tests without a world create a body, read its fields and release it by reference
 * count. The others change a body inside a world and delete that world by hand before the shapes
 * and listeners on the stack go out of scope, because it can still use them until then.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

struct RecordingEntityListener : hkpEntityListener {
    int added = 0, removed = 0, shapeSet = 0, deleted = 0;
    void onEntityAdded(hkpEntity*) override { ++added; }
    void onEntityRemoved(hkpEntity*) override { ++removed; }
    void onEntityShapeSet(hkpEntity*) override { ++shapeSet; }
    void onEntityDeleted(hkpEntity*) override { ++deleted; }
};

struct MovedListener : hkpWorldPostSimulationListener {
    int moved = 0;
    void inactiveEntityMovedCallback(hkpEntity*) override { ++moved; }
};

TEST(RigidBody, DefaultRecordWithABoxGivesTheDocumentedBody)
{
    Env env;
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(1, 2, 3), 0.0f);
    hkpRigidBodyCinfo info;
    info.m_shape = box;
    hkpRigidBody* body = hkCreateObject<hkpRigidBody>(info);
    EXPECT_EQ(body->getMotionType(), hkpMotion::MOTION_SPHERE_INERTIA); // identity inertia
    EXPECT_EQ(body->m_collidable.m_broadPhaseHandle.m_objectQualityType, 3);
    EXPECT_FLOAT_EQ(body->m_material.m_friction, 0.5f);
    EXPECT_FLOAT_EQ(body->m_material.m_restitution, 0.4f);
    EXPECT_EQ(body->getMotion()->m_deactivationIntegrateCounter, 15);
    EXPECT_EQ(body->getMotion()->getNumInactiveFrames(0), 0);
    EXPECT_EQ(body->getMotion()->getNumInactiveFrames(1), 0);
    EXPECT_EQ(body->m_collidable.m_motion, body->getMotionState());
    EXPECT_EQ(hkpWorldObject::fromCollidable(&body->m_collidable), body);
    EXPECT_EQ(hkpWorldObject::fromOwnCollidable(&body->m_collidable), body);
    // Box 2 x 4 x 6 about the origin: radius = |(2, 4, 6)| / 2.
    EXPECT_NEAR(body->getMotion()->m_motionState.m_objectRadius, 0.5f * std::sqrt(4.0f + 16 + 36), 1e-5f);
    EXPECT_EQ(box->getReferenceCount(), 2);
    body->removeReference();
    EXPECT_EQ(box->getReferenceCount(), 1);
    box->removeReference();
}

TEST(RigidBody, AllowedPenetrationDepthFromTheShape)
{
    Env env;
    // The expected depth is a fifth of the smallest full extent, up to 0.1: half extent 0.1 gives
    // 0.2 * 0.2 = 0.04, 0.2 gives 0.08, and from extent 0.5 on it stays at 0.1, where both rules
    // meet. A fixed body ignores the extent and gets one constant.
    struct Case {
        int motionType;
        float halfSmallest;
        float expected;
    } cases[] = {
        {hkpMotion::MOTION_DYNAMIC, 0.1f, 0.2f * 0.2f},
        {hkpMotion::MOTION_DYNAMIC, 0.2f, 0.2f * 0.4f},
        {hkpMotion::MOTION_DYNAMIC, 0.25f, 0.1f}, // extent exactly 0.5
        {hkpMotion::MOTION_DYNAMIC, 3.0f, 0.1f},
        {hkpMotion::MOTION_FIXED, 0.1f, hkMath::bitsFloat(0x7F7FFFEEu)},
    };
    for (const Case& c : cases) {
        // The shape lives on the stack for one pass of the loop, so the body has to be released
        // before the pass ends.
        hkpBoxShape box(hkVector4(c.halfSmallest, 5, 5), 0.0f);
        hkpRigidBodyCinfo info;
        info.m_shape = &box;
        info.m_motionType = int8_t(c.motionType);
        hkpRigidBody* body = hkCreateObject<hkpRigidBody>(info);
        EXPECT_NEAR(body->m_collidable.m_allowedPenetrationDepth, c.expected, 1e-6f * c.expected) << c.halfSmallest;
        body->removeReference();
    }
}

TEST(RigidBody, FixedBodyKeepsItsNeverPenetrateDepthAcrossSetShape)
{
    Env env;
    hkpBoxShape& a = *hkCreateObject<hkpBoxShape>(hkVector4(1, 1, 1), 0.0f);
    hkpSphereShape& b = *hkCreateObject<hkpSphereShape>(0.1f);
    hkpRigidBody* fixed = makeBody(&a, hkpMotion::MOTION_FIXED);
    hkpRigidBody* dyn = makeBody(&a, hkpMotion::MOTION_DYNAMIC);
    EXPECT_EQ(a.getReferenceCount(), 3);
    EXPECT_TRUE(fixed->setShape(&b));
    EXPECT_TRUE(dyn->setShape(&b));
    EXPECT_EQ(hkMath::floatBits(fixed->m_collidable.m_allowedPenetrationDepth), 0x7F7FFFEEu);
    // The dynamic body derives its depth again from the sphere: extent 0.2 -> 0.04.
    EXPECT_NEAR(dyn->m_collidable.m_allowedPenetrationDepth, 0.04f, 1e-6f);
    // The radius is half the diagonal of the bounding box and not the sphere's own: 0.5 * sqrt(3 *
    // 0.2 * 0.2) = 0.173 for a sphere of radius 0.1.
    EXPECT_NEAR(dyn->getMotion()->m_motionState.m_objectRadius, 0.5f * std::sqrt(3 * 0.04f), 1e-5f);
    EXPECT_EQ(a.getReferenceCount(), 1);
    EXPECT_EQ(b.getReferenceCount(), 3);
    fixed->removeReference();
    dyn->removeReference();
    EXPECT_EQ(b.getReferenceCount(), 1);
    a.removeReference();
    b.removeReference();
}

TEST(RigidBody, GetCinfoThenConstructionReproducesTheBody)
{
    Env env;
    hkpBoxShape box(hkVector4(0.5f, 1, 2), 0.0f);
    hkpRigidBodyCinfo info;
    info.m_shape = &box;
    info.m_mass = 7.5f;
    // Unequal diagonal entries lead to MOTION_BOX_INERTIA, where the identity tensor of the
    // default record gives MOTION_SPHERE_INERTIA.
    info.m_inertiaTensor.setDiagonal(1, 2, 3);
    info.m_linearDamping = 0.3f;
    info.m_angularDamping = 0.7f;
    info.m_friction = 0.9f;
    info.m_restitution = 0.1f;
    info.m_maxLinearVelocity = 50.0f;
    info.m_maxAngularVelocity = 3.0f;
    info.m_rigidBodyDeactivatorType = hkpRigidBodyDeactivator::DEACTIVATOR_NEVER;
    info.m_position.set(1, 2, 3, 0);
    info.m_linearVelocity.set(4, 5, 6, 0);
    info.m_collisionFilterInfo = 0x1234;
    info.m_solverDeactivation = 4;
    info.m_forceCollideOntoPpu = true;
    hkpRigidBody* a = hkCreateObject<hkpRigidBody>(info);
    // The second body is built from the record read out of the first. Several fields are checked
    // on b against literals and not only against a, since a value dropped while building both
    // bodies would still leave them equal.
    hkpRigidBodyCinfo back;
    a->getCinfo(back);
    hkpRigidBody* b = hkCreateObject<hkpRigidBody>(back);
    const hkpMotion* ma = a->getMotion();
    const hkpMotion* mb = b->getMotion();
    EXPECT_EQ(ma->getType(), hkpMotion::MOTION_BOX_INERTIA);
    EXPECT_EQ(mb->getType(), ma->getType());
    EXPECT_FLOAT_EQ(mb->getMass(), 7.5f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(mb->m_inertiaAndMassInv.v[i], ma->m_inertiaAndMassInv.v[i]);
        EXPECT_FLOAT_EQ(mb->getLinearVelocity().v[i], ma->getLinearVelocity().v[i]);
        EXPECT_FLOAT_EQ(mb->getPosition().v[i], ma->getPosition().v[i]);
    }
    EXPECT_FLOAT_EQ(mb->m_motionState.m_linearDamping, 0.3f);
    EXPECT_FLOAT_EQ(mb->m_motionState.m_angularDamping, 0.7f);
    EXPECT_FLOAT_EQ(b->m_material.m_friction, 0.9f);
    EXPECT_FLOAT_EQ(b->m_material.m_restitution, 0.1f);
    EXPECT_EQ(mb->m_motionState.m_maxLinearVelocity, ma->m_motionState.m_maxLinearVelocity);
    EXPECT_EQ(mb->m_motionState.m_maxAngularVelocity, ma->m_motionState.m_maxAngularVelocity);
    // The limit is stored in the coarse hkUFloat8 form, so the record returns the decoded value
    // and not necessarily the 50 that went in. Encoding that value again has to give the same
    // code, which the two comparisons of a and b above rely on.
    EXPECT_FLOAT_EQ(back.m_maxLinearVelocity, hkUFloat8::decode(ma->m_motionState.m_maxLinearVelocity));
    EXPECT_EQ(b->getDeactivatorType(), hkpRigidBodyDeactivator::DEACTIVATOR_NEVER);
    EXPECT_EQ(b->m_collidable.m_broadPhaseHandle.m_collisionFilterInfo, 0x1234u);
    EXPECT_EQ(mb->m_motionState.m_deactivationClass, 4);
    EXPECT_EQ(b->m_collidable.m_forceCollideOntoPpu, 1);
    EXPECT_FLOAT_EQ(b->m_collidable.m_allowedPenetrationDepth, a->m_collidable.m_allowedPenetrationDepth);
    a->removeReference();
    b->removeReference();
}

TEST(RigidBody, CloneOfAKeyframedBodyOwnsItsStoredMotionCopy)
{
    Env env;
    hkpSphereShape s(0.5f);
    hkpRigidBody* body = makeBody(&s, hkpMotion::MOTION_KEYFRAMED);
    hkpRigidBody* donor = makeBody(&s, hkpMotion::MOTION_DYNAMIC);
    hkpMotion* stored = hkpCreateStoredMotionCopy(*donor->getMotion());
    // The setter takes its own reference, so the test drops the one from the copy at once. From
    // here the body alone owns the stored motion.
    static_cast<hkpKeyframedRigidMotion*>(body->getMotion())->setStoredMotion(stored);
    stored->removeReference();
    body->addProperty(5, 55);
    body->m_userData = 77;
    hkpRigidBody* copy = body->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getStoredDynamicMotion(), nullptr);
    EXPECT_NE(copy->getStoredDynamicMotion(), body->getStoredDynamicMotion());
    EXPECT_EQ(copy->getStoredDynamicMotion()->getType(), donor->getMotionType());
    // A count of 1 shows that the clone holds a motion of its own. It is read again after body is
    // gone, where a shared, uncounted pointer would dangle.
    EXPECT_EQ(copy->getStoredDynamicMotion()->getReferenceCount(), 1);
    EXPECT_EQ(copy->getProperty(5), 55u);
    EXPECT_EQ(copy->m_userData, 77u);
    EXPECT_EQ(copy->m_collidable.m_motion, copy->getMotionState());
    body->removeReference(); // releases its stored motion
    EXPECT_EQ(copy->getStoredDynamicMotion()->getMass(), donor->getMass());
    copy->removeReference();
    donor->removeReference();
}

TEST(RigidBody, PropertiesKeepFirstValueAndOrder)
{
    Env env;
    hkpRigidBody* b = makeBody(nullptr, hkpMotion::MOTION_DYNAMIC);
    b->addProperty(1, 10);
    b->addProperty(2, 20);
    b->addProperty(1, 99);
    b->addProperty(3, 30);
    EXPECT_EQ(b->getProperty(1), 10u);
    EXPECT_EQ(b->removeProperty(1), 10u);
    // A missing key also yields 0, so the result cannot tell a missing key from a stored 0.
    // editProperty creates nothing for an unknown key.
    EXPECT_EQ(b->removeProperty(42), 0u);
    b->editProperty(42, 1);
    EXPECT_FALSE(b->hasProperty(42));
    // The entries behind the removed one move up and keep their order, 2 then 3, unlike a
    // phantom's overlap list, where the last entry fills the gap.
    ASSERT_EQ(b->m_properties.getSize(), 2);
    EXPECT_EQ(b->m_properties[0].m_key, 2u);
    EXPECT_EQ(b->m_properties[1].m_key, 3u);
    b->removeReference();
}

TEST(RigidBody, RemovingAListenerNotHeldChangesNothingAndReports)
{
    Env env;
    hkpRigidBody* b = makeBody(nullptr, hkpMotion::MOTION_DYNAMIC);
    RecordingEntityListener l1, l2, stranger;
    b->addEntityListener(&l1);
    b->addEntityListener(&l2);
    b->removeEntityListener(&stranger);
    EXPECT_EQ(b->m_extendedListeners->m_entityListeners[0], &l1);
    EXPECT_EQ(b->m_extendedListeners->m_entityListeners[1], &l2);
    EXPECT_EQ(env.errors.reports.size(), 1u);
    hkpEntityActivationListener act;
    b->removeEntityActivationListener(&act);
    EXPECT_EQ(env.errors.reports.size(), 2u);
    // A removed listener leaves its slot null; the next one takes it.
    b->removeEntityListener(&l1);
    // Slots are not compacted, so l2 keeps index 1. A walk over this array must expect null
    // entries.
    EXPECT_EQ(b->m_extendedListeners->m_entityListeners[0], nullptr);
    b->addEntityListener(&stranger);
    EXPECT_EQ(b->m_extendedListeners->m_entityListeners[0], &stranger);
    b->removeReference();
    // Only the listeners held at the time of destruction hear it; l1 left earlier and stays at 0.
    EXPECT_EQ(l2.deleted, 1);
    EXPECT_EQ(stranger.deleted, 1);
    EXPECT_EQ(l1.deleted, 0);
}

TEST(RigidBody, DeallocateInternalArraysFreesTheEmptyListenerBlock)
{
    Env env;
    hkpRigidBody* b = makeBody(nullptr, hkpMotion::MOTION_DYNAMIC);
    RecordingEntityListener l;
    b->addEntityListener(&l);
    b->removeEntityListener(&l);
    // Removing the last listener leaves the block allocated; deallocateInternalArrays is what
    // frees it.
    ASSERT_NE(b->m_extendedListeners, nullptr);
    b->deallocateInternalArrays();
    EXPECT_EQ(b->m_extendedListeners, nullptr);
    EXPECT_EQ(b->m_collisionListeners.getCapacityAndFlags() & 0x8000, 0x8000);
    b->removeReference();
}

TEST(RigidBody, VelocityOnASleepingBodyWakesItsIslandFirst)
{
    Env env;
    hkpSphereShape s(0.5f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    hkpRigidBody* b = addBody(world, &s, hkpMotion::MOTION_DYNAMIC, HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
    EXPECT_FALSE(b->isActive());
    ASSERT_EQ(world->m_inactiveSimulationIslands.getSize(), 1);
    b->setLinearVelocity(hkVector4(1, 2, 3, 4));
    EXPECT_TRUE(b->isActive());
    // Set directly, the fourth component is kept as given. A queued velocity loses it, as
    // ChangesWhileTheWorldIsLockedAreQueuedAndReplayed shows.
    EXPECT_EQ(b->getLinearVelocity().v[3], 4.0f);
    // The body is active at once, but the world's island lists are compared only after the dirty
    // islands have been cleaned up.
    hkpWorldOps::cleanupDirtyIslands(world);
    EXPECT_EQ(world->m_activeSimulationIslands.getSize(), 1);
    EXPECT_EQ(world->m_inactiveSimulationIslands.getSize(), 0);
    delete world;
}

TEST(RigidBody, TeleportWakesASleeperOnlyWhenTheWorldSaysSoAndReportsTheMoveEitherWay)
{
    for (bool wake : {true, false}) {
        Env env;
        hkpSphereShape s(0.5f);
        hkpWorldCinfo info = discreteInfo();
        info.m_shouldActivateOnRigidBodyTransformChange = wake;
        hkpWorld* world = new hkpWorld(info);
        MovedListener moved;
        world->addWorldPostSimulationListener(&moved);
        hkpRigidBody* b = addBody(world, &s, hkpMotion::MOTION_DYNAMIC, HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
        b->setPosition(hkVector4(5, 0, 0));
        EXPECT_EQ(b->isActive(), wake);
        // The callback count does not depend on waking, so a listener tracking sleeping bodies
        // learns of the teleport even if the body sleeps on. The lock count at 0 shows that the
        // call balances any lock it takes.
        EXPECT_EQ(moved.moved, 1);
        EXPECT_EQ(world->m_criticalOperationsLockCount, 0);
        delete world;
    }
}

TEST(RigidBody, ChangesWhileTheWorldIsLockedAreQueuedAndReplayed)
{
    Env env;
    hkpSphereShape small(0.1f);
    hkpSphereShape big(2.0f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    RecordingEntityListener l;
    world->addEntityListener(&l);
    hkpRigidBody* b = addBody(world, &small, hkpMotion::MOTION_DYNAMIC);
    world->lockCriticalOperations();
    EXPECT_FALSE(b->setShape(&big));
    EXPECT_EQ(b->getShape(), &small);
    // Three calls are queued, in this order: shape, velocity, impulse.
    // addReferenceAsCriticalOperation takes effect at once instead, as the count of 5 with only
    // three pending operations shows.
    b->setLinearVelocity(hkVector4(1, 2, 3, 9));
    b->applyPointImpulseAsCriticalOperation(hkVector4(0, 1, 0), hkVector4(1, 0, 0));
    b->addReferenceAsCriticalOperation();
    EXPECT_EQ(b->getReferenceCount(), 1 + 3 + 1); // the world, three queued records, the direct add
    EXPECT_EQ(world->m_pendingOperationsCount, 3);
    EXPECT_EQ(b->getLinearVelocity().v[0], 0.0f);
    world->unlockCriticalOperations();
    EXPECT_EQ(b->getShape(), &big);
    EXPECT_NEAR(b->getMotion()->m_motionState.m_objectRadius, 0.5f * std::sqrt(3 * 16.0f), 1e-5f);
    EXPECT_EQ(l.shapeSet, 1);
    // Velocity replayed with w = 0, then the point impulse (mass 1) adds to it.
    EXPECT_FLOAT_EQ(b->getLinearVelocity().v[0], 1.0f);
    // 2 from the velocity plus 1 from the impulse. The replay has to keep the call order: with the
    // impulse first, the velocity would overwrite it and leave 2.
    EXPECT_FLOAT_EQ(b->getLinearVelocity().v[1], 3.0f);
    EXPECT_EQ(b->getLinearVelocity().v[3], 0.0f);
    EXPECT_EQ(world->m_pendingOperationsCount, 0);
    EXPECT_EQ(b->getReferenceCount(), 2);
    // Gives back the reference from addReferenceAsCriticalOperation; the world still holds its own
    // and lets go of it when deleted.
    b->removeReference();
    delete world;
}

} // namespace
