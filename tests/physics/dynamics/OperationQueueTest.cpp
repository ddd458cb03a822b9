/*
 * Tests how hkpWorld handles requests made while it is locked: they are queued, keep their objects
 * referenced, and replay in request order once the lock is released. The lock comes either from a
 * lockCriticalOperations and unlockCriticalOperations pair or from the world itself while an add
 * runs its listener callbacks. The usual path is to build a QueueFixture, make requests under the
 * lock, check that nothing has changed yet, then unlock and check state and reference counts.
 * Return values show which way a request went: a queued addEntity gives null and a queued
 * removeEntity gives false. A few tests take the direct, unlocked path for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/base/thread/hkCriticalSection.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/world/hkpWorldObjectOperation.h"

using namespace dynamics_test;

namespace {

// Members are built in declaration order and destroyed after the destructor body, so env exists
// before the shape and world are created and outlives both.
struct QueueFixture {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    ~QueueFixture()
    {
        // The world goes first, so bodies it still holds can let go of the shape before the
        // fixture drops its own reference.
        delete world;
        shape->removeReference();
    }
};

// Adds a second body from inside the added callback of the first.
struct AddFromCallback : hkpEntityListener {
    hkpWorld* world;
    hkpRigidBody* second;
    // The value 1 is a marker for "not asked yet". Null cannot serve, because null is the very
    // result that means the add was queued.
    hkpEntity* returned = reinterpret_cast<hkpEntity*>(1);
    std::vector<std::string>* log;
    void onEntityAdded(hkpEntity* e) override
    {
        log->push_back(e == second ? "added second" : "added first");
        // The marker test limits the nested add to one attempt, and the check on second keeps the
        // replayed add from requesting itself again.
        if (e != second && returned == reinterpret_cast<hkpEntity*>(1)) {
            returned = world->addEntity(second);
            log->push_back(returned ? "second added at once" : "second queued");
        }
    }
};

TEST(OperationQueue, AddEntityFromAnAddedCallbackIsQueuedAndRunsAfterTheOuterAdd)
{
    QueueFixture f;
    std::vector<std::string> log;
    hkpRigidBody* first = makeBody(f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* second = makeBody(f.shape, hkpMotion::MOTION_DYNAMIC);
    AddFromCallback l;
    l.world = f.world;
    l.second = second;
    l.log = &log;
    f.world->addEntityListener(&l);
    // The outer add still completes and returns its entity, although a second add was requested in
    // the middle of it.
    EXPECT_EQ(f.world->addEntity(first), first);
    EXPECT_EQ(l.returned, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"added first", "second queued", "added second"}));
    EXPECT_EQ(second->m_world, f.world);
    // Consecutive ids show that the queued add took its id when it was carried out, directly after
    // first.
    EXPECT_EQ(second->m_uid, first->m_uid + 1);
    EXPECT_EQ(second->getReferenceCount(), 2); // ours and the world's; the queue's is released
    EXPECT_EQ(f.world->m_pendingOperationsCount, 0);
    // The listener lives on the stack and is destroyed before the fixture deletes the world, so it
    // has to be unregistered here.
    f.world->removeEntityListener(&l);
    first->removeReference();
    second->removeReference();
}

TEST(OperationQueue, RemoveRequestForAnEntityThatAlreadyLeftIsSkippedButReleased)
{
    QueueFixture f;
    hkpRigidBody* b = makeBody(f.shape, hkpMotion::MOTION_DYNAMIC);
    f.world->addEntity(b);
    f.world->lockCriticalOperations();
    EXPECT_FALSE(f.world->removeEntity(b));
    EXPECT_FALSE(f.world->removeEntity(b));
    // Four references: ours, the world's, and one for each of the two queued removals. Queuing
    // does not merge duplicate requests.
    EXPECT_EQ(b->getReferenceCount(), 4);
    f.world->unlockCriticalOperations();
    // The first request removed it; the second found it gone, did nothing and let go.
    EXPECT_EQ(b->m_world, nullptr);
    EXPECT_EQ(b->getReferenceCount(), 1);
    // A queued removal that finds its entity already gone is not treated as an error, so no report
    // is expected.
    EXPECT_EQ(f.env.errors.reports.size(), 0u);
    b->removeReference();
}

TEST(OperationQueue, AddThenRemoveInOneLockedPhaseReplaysInOrder)
{
    QueueFixture f;
    hkpRigidBody* b = makeBody(f.shape, hkpMotion::MOTION_DYNAMIC);
    f.world->lockCriticalOperations();
    // Null means queued, not failed; the entity is not in the world until the unlock.
    EXPECT_EQ(f.world->addEntity(b), nullptr);
    EXPECT_FALSE(f.world->removeEntity(b));
    EXPECT_EQ(b->m_world, nullptr);
    f.world->unlockCriticalOperations();
    EXPECT_EQ(b->m_world, nullptr);
    EXPECT_EQ(b->m_uid, 1u); // it was added (uid given) and removed again
    EXPECT_EQ(b->getReferenceCount(), 1);
    // The island that received the body must not stay behind once the body is removed again.
    EXPECT_EQ(f.world->m_activeSimulationIslands.getSize(), 0);
    b->removeReference();
}

// A listener whose callback, run during a replay, makes a request.
struct RequestDuringReplay : hkpEntityListener {
    hkpWorld* world;
    hkpRigidBody* other;
    std::vector<std::string>* log;
    void onEntityAdded(hkpEntity* e) override
    {
        log->push_back("added " + std::to_string(e->m_uid));
        // Clearing other before the request makes this a one-time action; later adds are only
        // logged.
        if (other && e != other) {
            hkpRigidBody* o = other;
            other = nullptr;
            // Inside the add the world is locked: this is queued behind the add, and must run
            // before the next record of the outer replay.
            o->setLinearVelocity(hkVector4(7, 0, 0));
            log->push_back("velocity requested");
        }
    }
};

TEST(OperationQueue, RequestsMadeWhileARecordReplaysRunBeforeTheNextRecord)
{
    QueueFixture f;
    std::vector<std::string> log;
    hkpRigidBody* a = makeBody(f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = makeBody(f.shape, hkpMotion::MOTION_DYNAMIC);
    // Added before the listener is registered, so this add is not logged. It takes id 1, which is
    // why the log later shows "added 2" for a.
    f.world->addEntity(b);
    RequestDuringReplay l;
    l.world = f.world;
    l.other = b;
    l.log = &log;
    f.world->addEntityListener(&l);
    f.world->lockCriticalOperations();
    f.world->addEntity(a);             // record 1
    b->setLinearVelocity(hkVector4(1, 0, 0)); // record 2: must come after the callback's request
    f.world->unlockCriticalOperations();
    EXPECT_EQ(log, (std::vector<std::string>{"added 2", "velocity requested"}));
    // 7 was set while record 1 replayed, then record 2 set 1: the later request wins.
    EXPECT_EQ(b->getLinearVelocity().v[0], 1.0f);
    f.world->removeEntityListener(&l);
    a->removeReference();
    b->removeReference();
}

TEST(OperationQueue, QueuedMergeSkipsEntitiesThatNoLongerQualify)
{
    QueueFixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* c = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    f.world->lockCriticalOperations();
    hkpWorldOps::mergeIslandsOfEntities(f.world, a, b);
    hkpWorldOps::mergeIslandsOfEntities(f.world, a, c);
    EXPECT_EQ(f.world->m_pendingOperationsCount, 2);
    // The merges are only recorded so far, so the bodies still sit in separate islands.
    EXPECT_NE(a->m_simulationIsland, b->m_simulationIsland);
    f.world->unlockCriticalOperations();
    EXPECT_EQ(a->m_simulationIsland, b->m_simulationIsland);
    EXPECT_EQ(a->m_simulationIsland, c->m_simulationIsland);
    // Only the world's reference is left: addBody leaves the caller none to release, and both
    // merge records have dropped theirs.
    EXPECT_EQ(a->getReferenceCount(), 1);
    // Already together: a second merge request does nothing.
    f.world->lockCriticalOperations();
    hkpWorldOps::mergeIslandsOfEntities(f.world, b, c);
    f.world->unlockCriticalOperations();
    EXPECT_EQ(f.world->m_activeSimulationIslands.getSize(), 1);
}

} // namespace

namespace {

TEST(OperationQueue, ActivateRegionWakesSleepersInsideTheBoxNowOrAfterTheLock)
{
    // Each pass builds a fresh fixture, so the locked pass does not inherit a body woken by the
    // unlocked one.
    for (bool locked : {false, true}) {
        QueueFixture f;
        hkpRigidBody* inside = makeBody(f.shape, hkpMotion::MOTION_DYNAMIC);
        hkpRigidBody* outside = makeBody(f.shape, hkpMotion::MOTION_DYNAMIC);
        inside->getMotion()->setPosition(hkVector4(1, 1, 1));
        outside->getMotion()->setPosition(hkVector4(30, 1, 1));
        // Both bodies must start asleep, otherwise the activity checks below would not show what
        // activateRegion did.
        f.world->addEntity(inside, HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
        f.world->addEntity(outside, HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
        hkAabb box;
        // The box spans 0 to 2 on each axis. The body at (1, 1, 1) lies within it, while the one
        // at x = 30 is far outside.
        box.m_min.set(0, 0, 0, 0);
        box.m_max.set(2, 2, 2, 0);
        if (locked) {
            f.world->lockCriticalOperations();
        }
        f.world->activateRegion(box);
        if (locked) {
            EXPECT_FALSE(inside->isActive());
            f.world->unlockCriticalOperations();
        }
        EXPECT_TRUE(inside->isActive());
        EXPECT_FALSE(outside->isActive());
        inside->removeReference();
        outside->removeReference();
    }
}

// Notes every call with its argument and whether the world was locked; the first call removes
// an entity, which the world carries out at once only when unlocked.
struct NotedOperation : hkpWorldObjectOperation {
    hkpWorld* world = nullptr;
    hkpEntity* toRemove = nullptr;
    std::vector<uintptr_t> arguments;
    std::vector<bool> removedAtOnce;
    void worldOperationCallback(uintptr_t argument) override
    {
        arguments.push_back(argument);
        if (toRemove) {
            // removeEntity returns true only when it acts at once, so the stored value reveals
            // whether the world was unlocked during the callback.
            removedAtOnce.push_back(world->removeEntity(toRemove));
            toRemove = nullptr;
        }
    }
};

TEST(OperationQueue, ObjectOperationsRunAtOnceOrAfterTheLockHoldingTheObject)
{
    QueueFixture f;
    NotedOperation* op = hkCreateObject<NotedOperation>();
    op->world = f.world;
    EXPECT_EQ(f.world->callObjectOperation(op, 7), op);
    EXPECT_EQ(op->arguments, (std::vector<uintptr_t>{7}));

    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    // The removal drops the world's reference, the only one after addBody. Without this extra one,
    // b could not be examined afterwards.
    b->addReference();
    op->toRemove = b;
    // Cut to 32 bits this would become 0x56789ABC, so the comparison after the replay would catch
    // a narrowed argument.
    const uintptr_t wide = uintptr_t(0x123456789ABCull); // a native word, not 32 bits
    f.world->lockCriticalOperations();
    // Unlike addEntity, this returns the operation even when it is queued; the unchanged argument
    // count and the extra reference show the delay.
    EXPECT_EQ(f.world->callObjectOperation(op, wide), op);
    EXPECT_EQ(op->arguments.size(), 1u);
    EXPECT_EQ(op->getReferenceCount(), 2);
    f.world->unlockCriticalOperations();
    // Replayed with its argument, in an unlocked world: the removal inside it runs at once.
    EXPECT_EQ(op->arguments, (std::vector<uintptr_t>{7, wide}));
    EXPECT_EQ(op->removedAtOnce, (std::vector<bool>{true}));
    EXPECT_EQ(b->m_world, nullptr);
    EXPECT_EQ(op->getReferenceCount(), 1);
    EXPECT_EQ(f.world->m_pendingOperationsCount, 0);
    b->removeReference();
    op->removeReference();
}

TEST(OperationQueue, ConstraintUpdateLockExistsOnlyForMultithreadedWorlds)
{
    QueueFixture f;
    EXPECT_EQ(f.world->m_modifyConstraintCriticalSection, nullptr);
    // Without a critical section both calls must do nothing, so callers need not check the world
    // type first.
    f.world->lockIslandForConstraintUpdate(); // nothing to take
    f.world->unlockIslandForConstraintUpdate();

    hkpWorldCinfo info = discreteInfo();
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
    hkpWorld* mt = new hkpWorld(info);
    ASSERT_NE(mt->m_modifyConstraintCriticalSection, nullptr);
    mt->lockIslandForConstraintUpdate();
    EXPECT_NE(mt->m_modifyConstraintCriticalSection->getOwnerThreadId(), hkCriticalSection::NO_OWNER);
    mt->unlockIslandForConstraintUpdate();
    EXPECT_EQ(mt->m_modifyConstraintCriticalSection->getOwnerThreadId(), hkCriticalSection::NO_OWNER);
    delete mt;
}

TEST(OperationQueue, QueuedReintegrationSkipsEntitiesThatLeftAndReleasesThemAll)
{
    QueueFixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    a->setLinearVelocity(hkVector4(1, 0, 0));
    // Keeps b, and the sb reference into its motion, valid after the queued removal releases the
    // world's hold.
    b->addReference();
    const float dt = 1.0f / 60.0f;
    ASSERT_EQ(f.world->integrate(dt), HK_STEP_RESULT_SUCCESS);
    ASSERT_EQ(f.world->collide(), HK_STEP_RESULT_SUCCESS);
    const float start = f.world->getCurrentTime();
    // Half a step, 1/120 s, puts the current time strictly between the start of the step and its
    // end, so a reintegration has a visible effect.
    f.world->setFrameTimeMarker(dt / 2);
    f.world->advanceTime();
    const float now = f.world->getCurrentTime();
    ASSERT_GT(now, start);
    ASSERT_LT(now, f.world->getCurrentPsiTime());
    const hkSweptTransform& sa = a->getMotion()->m_motionState.m_sweptTransform;
    const hkSweptTransform& sb = b->getMotion()->m_motionState.m_sweptTransform;
    // The fourth component of m_centerOfMass0 holds the time at which the swept motion starts; the
    // checks below use it to tell whether a body was reintegrated.
    ASSERT_EQ(sa.m_centerOfMass0.v[3], start);

    const int refA = a->getReferenceCount(), refB = b->getReferenceCount();
    hkpEntity* both[2] = {a, b};
    f.world->lockCriticalOperations();
    // Queued ahead of the reintegration, so b has already left when that record replays.
    EXPECT_FALSE(f.world->removeEntity(b));
    f.world->reintegrateAndRecollideEntities(both, 2, hkpSimulation::RR_MODE_ALL);
    both[0] = both[1] = nullptr; // the queue copied the array
    EXPECT_EQ(sa.m_centerOfMass0.v[3], start);
    EXPECT_EQ(a->getReferenceCount(), refA + 1);
    // Two more for b, one per record naming it; a is named only by the reintegration and gains
    // one.
    EXPECT_EQ(b->getReferenceCount(), refB + 2);
    f.world->unlockCriticalOperations();

    // a was moved back to the current time and stepped from there; b had left and was skipped.
    EXPECT_EQ(sa.m_centerOfMass0.v[3], now);
    // The start time is unchanged, which proves that b was skipped and not stepped outside the
    // world.
    EXPECT_EQ(sb.m_centerOfMass0.v[3], start);
    EXPECT_EQ(b->m_world, nullptr);
    EXPECT_EQ(a->getReferenceCount(), refA);
    EXPECT_EQ(b->getReferenceCount(), refB - 1); // the world's reference went with it
    EXPECT_EQ(f.world->m_pendingOperationsCount, 0);
    b->removeReference();
}

TEST(OperationQueue, DirectReintegrationReportsAndSkipsEntitiesOutsideTheWorld)
{
    QueueFixture f;
    hkpRigidBody* in = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* out = makeBody(f.shape, hkpMotion::MOTION_DYNAMIC);
    in->setLinearVelocity(hkVector4(1, 0, 0));
    const float dt = 1.0f / 60.0f;
    ASSERT_EQ(f.world->integrate(dt), HK_STEP_RESULT_SUCCESS);
    ASSERT_EQ(f.world->collide(), HK_STEP_RESULT_SUCCESS);
    f.world->setFrameTimeMarker(dt / 2);
    f.world->advanceTime();
    const float now = f.world->getCurrentTime();
    const hkSweptTransform& so = out->getMotion()->m_motionState.m_sweptTransform;
    // A copy, since so refers to the live transform and would follow any change.
    const hkVector4 before = so.m_centerOfMass0;
    // The outsider comes first, so the check on in also proves that skipping one entry does not
    // end the loop.
    hkpEntity* both[2] = {out, in};
    f.world->reintegrateAndRecollideEntities(both, 2, hkpSimulation::RR_MODE_ALL);
    EXPECT_EQ(in->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass0.v[3], now);
    EXPECT_EQ(so.m_centerOfMass0.v[3], before.v[3]);
    // The skipped body must not have been given a broad phase handle along the way.
    EXPECT_EQ(out->m_collidable.m_broadPhaseHandle.m_id, 0u);
    // One report, for out; handling in adds none.
    EXPECT_EQ(f.env.errors.reports.size(), 1u);
    out->removeReference();
}

} // namespace
