/*
 * Adds and removes bodies in batches and checks what the world then holds: islands, collision
 * agents, broadphase objects and error reports. The batches are issued directly, under a lock that
 * queues them until it is released, with entries the world must refuse, and at the limits of a
 * queued record and of the broadphase. Reference counts run through all the tests: the creator
 * keeps one on each body, and the world adds one for as long as the body is in it. The fixture's
 * destructor checks that the creator's is the one left.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/collide/broadphase/hkpBroadPhase.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

// The environment is declared first because members are built in declaration order and destroyed
// in reverse: the thread memory and the error recorder are there before the shape and world are
// created and outlast their release.
struct BatchFixture {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    std::vector<hkpRigidBody*> bodies;
    // The world goes first, which drops its references on bodies still inside. A count other than
    // 1 after that means a request leaked a reference or released one too many.
    ~BatchFixture()
    {
        delete world;
        for (hkpRigidBody* b : bodies) {
            EXPECT_EQ(b->getReferenceCount(), 1);
            b->removeReference();
        }
        shape->removeReference();
    }
    // Replaces the grid position from makeBody with a point on the x axis, so the caller decides
    // which bodies overlap. The creation reference stays with the fixture, so callers must not
    // release the result.
    hkpRigidBody* make(int type, float x)
    {
        hkpRigidBody* b = makeBody(shape, type);
        b->getMotion()->setPosition(hkVector4(x, 0, 0));
        bodies.push_back(b);
        return b;
    }
};

TEST(EntityBatch, MovableEntitiesShareOneIslandAndOverlapsBecomeAgents)
{
    BatchFixture f;
    // With radius 0.5, the bodies at 0 and 0.8 overlap (0.8 is less than 1.0), while those at 20
    // and 40 touch nothing.
    hkpEntity* batch[4] = {f.make(hkpMotion::MOTION_DYNAMIC, 0), f.make(hkpMotion::MOTION_FIXED, 0.8f),
                           f.make(hkpMotion::MOTION_DYNAMIC, 20), f.make(hkpMotion::MOTION_KEYFRAMED, 40)};
    f.world->addEntityBatch(batch, 4);
    EXPECT_EQ(f.world->m_broadPhase->getObjectCount(), 4);
    ASSERT_EQ(f.world->m_activeSimulationIslands.getSize(), 1);
    hkpSimulationIsland* island = f.world->m_activeSimulationIslands[0];
    // The two dynamic bodies and the keyframed one; the fixed body goes to the world's fixed
    // island instead.
    EXPECT_EQ(island->m_entities.getSize(), 3);
    EXPECT_TRUE(island->m_splitCheckRequested);
    EXPECT_EQ(island->m_splitCheckFrameCounter, uint8_t(batch[0]->m_uid));
    EXPECT_EQ(batch[1]->m_simulationIsland, f.world->m_fixedIsland);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(batch[i]->m_uid, uint32_t(i + 1));
        EXPECT_EQ(batch[i]->getReferenceCount(), 2);
    }
    // The dynamic body and the fixed body overlap.
    EXPECT_NE(hkAgentNnMachine::findAgent(batch[0]->m_collidable, batch[1]->m_collidable), nullptr);
    EXPECT_EQ(island->m_agentTrack.getNumEntries(), 1);
    // The split pass separates what the batch put together.
    hkpWorldOps::splitRequestedIslands(f.world);
    // The agent between the dynamic and the fixed body ties no movable bodies together, so each of
    // the three movable ones ends in an island of its own.
    EXPECT_EQ(f.world->m_activeSimulationIslands.getSize(), 3);

    f.world->removeEntityBatch(batch, 4);
    EXPECT_EQ(f.world->m_broadPhase->getObjectCount(), 0);
    EXPECT_EQ(f.world->m_activeSimulationIslands.getSize(), 0);
    EXPECT_EQ(batch[0]->m_collidable.m_collisionEntries.getSize(), 0);
    // The entity that remains is not from the batch; the fixed body added above has left.
    EXPECT_EQ(f.world->m_fixedIsland->m_entities.getSize(), 1);
}

TEST(EntityBatch, LockedBatchesKeepTheirOwnCopyOfTheArray)
{
    BatchFixture f;
    hkpEntity* batch[2] = {f.make(hkpMotion::MOTION_DYNAMIC, 0), f.make(hkpMotion::MOTION_DYNAMIC, 10)};
    hkpEntity* other = f.make(hkpMotion::MOTION_DYNAMIC, 30);
    f.world->lockCriticalOperations();
    f.world->addEntityBatch(batch, 2, HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
    // Nothing is in the world yet: the second reference belongs to the queued request and keeps
    // the body alive until the replay.
    EXPECT_EQ(batch[0]->getReferenceCount(), 2);
    batch[1] = other; // the caller reuses its array at once
    f.world->unlockCriticalOperations();
    EXPECT_EQ(f.bodies[0]->m_world, f.world);
    EXPECT_EQ(f.bodies[1]->m_world, f.world);
    EXPECT_EQ(other->m_world, nullptr);
    // The activation choice is queued along with the entities, and both bodies share the one
    // inactive island.
    EXPECT_EQ(f.world->m_inactiveSimulationIslands.getSize(), 1);
    // Still 2 after the replay: the request has let go of its reference and the world has taken
    // its own.
    EXPECT_EQ(f.bodies[0]->getReferenceCount(), 2);

    hkpEntity* gone[2] = {f.bodies[0], f.bodies[1]};
    f.world->lockCriticalOperations();
    f.world->removeEntityBatch(gone, 2);
    f.world->unlockCriticalOperations();
    EXPECT_EQ(f.bodies[0]->m_world, nullptr);
    EXPECT_EQ(f.world->m_inactiveSimulationIslands.getSize(), 0);
}

TEST(EntityBatch, EntitiesAlreadyInAWorldOrNotHeldAreReportedAndSkipped)
{
    BatchFixture f;
    hkpRigidBody* a = f.make(hkpMotion::MOTION_DYNAMIC, 0);
    hkpRigidBody* b = f.make(hkpMotion::MOTION_DYNAMIC, 10);
    f.world->addEntity(a);
    // Two entries are refused: a is in the world already, and the second b is too by the time it
    // is reached, since the first b has just been added.
    hkpEntity* batch[3] = {a, b, b};
    f.world->addEntityBatch(batch, 3);
    EXPECT_EQ(f.env.errors.reports.size(), 2u);
    EXPECT_EQ(a->getReferenceCount(), 2);
    EXPECT_EQ(b->getReferenceCount(), 2);
    EXPECT_EQ(f.world->m_broadPhase->getObjectCount(), 2);
    hkpRigidBody* stranger = f.make(hkpMotion::MOTION_DYNAMIC, 50);
    // The stranger comes first, so this also shows that a refused entry does not stop the removal
    // of those after it.
    hkpEntity* removal[2] = {stranger, b};
    f.world->removeEntityBatch(removal, 2);
    EXPECT_EQ(f.env.errors.reports.size(), 3u);
    EXPECT_EQ(b->m_world, nullptr);
    EXPECT_EQ(stranger->getReferenceCount(), 1);
}

// A record counts entities in 16 bits; a longer locked batch must not lose the rest.
TEST(EntityBatch, LockedBatchesLongerThanARecordKeepEveryEntity)
{
    Env env;
    hkpWorld* world = new hkpWorld(discreteInfo());
    // 65,538 entities need two records, one of 65,535 and one of 3, hence the two pending
    // operations expected below.
    const int n = 0xFFFF + 3;
    std::vector<hkpEntity*> bodies(static_cast<size_t>(n), nullptr);
    hkpRigidBodyCinfo info; // no shape: nothing for the broadphase, so the test stays quick
    for (hkpEntity*& b : bodies) {
        b = hkCreateObject<hkpRigidBody>(info);
    }
    world->lockCriticalOperations();
    world->addEntityBatch(bodies.data(), n, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    EXPECT_EQ(world->m_pendingOperationsCount, 2);
    world->unlockCriticalOperations();
    int inWorld = 0;
    for (hkpEntity* b : bodies) {
        inWorld += b->m_world == world ? 1 : 0;
    }
    EXPECT_EQ(inWorld, n);
    // The last entity travels in the second record, so its count shows that the references of that
    // record are balanced too.
    EXPECT_EQ(bodies.back()->getReferenceCount(), 2);

    world->lockCriticalOperations();
    world->removeEntityBatch(bodies.data(), n);
    world->unlockCriticalOperations();
    int left = 0;
    for (hkpEntity* b : bodies) {
        left += b->m_world == nullptr && b->getReferenceCount() == 1 ? 1 : 0;
    }
    EXPECT_EQ(left, n);
    for (hkpEntity* b : bodies) {
        b->removeReference();
    }
    delete world;
}

} // namespace

// The sweep holds about 16,382 objects. Bodies with shapes past that are refused with a report
// and stay out of the world (addEntity answers null); the world steps and is destroyed with
// every body it took, and the refused ones are left to their owner untouched.
TEST(EntityBatch, BodiesPastTheBroadphaseRoomAreRefused)
{
    Env env;
    hkpSphereShape* ball = hkCreateObject<hkpSphereShape>(0.25f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    // The room is asked for rather than assumed. The upper bound matters for the grid below: its
    // 16,900 cells give every body a cell of its own.
    const int room = world->m_broadPhase->getRoomForObjects();
    ASSERT_GT(room, 16000);
    ASSERT_LT(room, 16384);
    std::vector<hkpEntity*> held;
    held.reserve(size_t(room));
    for (int i = 0; i < room; ++i) {
        hkpRigidBodyCinfo info;
        info.m_shape = ball;
        info.m_motionType = hkpMotion::MOTION_FIXED;
        info.m_mass = 0.0f;
        // 26 x 26 x 25 cells 3 m apart: no two boxes overlap
        info.m_position = hkVector4(float(i % 26) * 3 - 39, float((i / 26) % 26) * 3 - 39, float(i / 676) * 3 - 39);
        held.push_back(hkCreateObject<hkpRigidBody>(info));
    }
    // the last one alone, so the batch fills the sweep exactly
    world->addEntityBatch(held.data(), room - 1, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    EXPECT_EQ(world->addEntity(held.back()), held.back());
    EXPECT_EQ(world->m_broadPhase->getRoomForObjects(), 0);
    EXPECT_TRUE(env.errors.reports.empty());

    hkpRigidBody* late = makeBody(ball, hkpMotion::MOTION_DYNAMIC);
    // The grid reaches up to y = 36, so at 60 the body overlaps nothing and lack of room is the
    // only cause for refusal.
    late->getMotion()->setPosition(hkVector4(0, 60, 0));
    EXPECT_EQ(world->addEntity(late), nullptr);
    EXPECT_EQ(late->m_world, nullptr);
    EXPECT_EQ(late->getReferenceCount(), 1);
    ASSERT_EQ(env.errors.reports.size(), 1u);
    EXPECT_NE(env.errors.reports[0].text.find("broadphase is full"), std::string::npos);
    hkpRigidBody* pair[2] = {makeBody(ball, hkpMotion::MOTION_DYNAMIC), makeBody(ball, hkpMotion::MOTION_DYNAMIC)};
    hkpRigidBodyCinfo shapeless;
    hkpRigidBody* ghost = hkCreateObject<hkpRigidBody>(shapeless); // needs no room
    // The shapeless body sits between two that are refused, so it gets in only if the batch
    // carries on after a refusal. The two refusals bring the reports from 1 to 3.
    hkpEntity* batch[3] = {pair[0], ghost, pair[1]};
    world->addEntityBatch(batch, 3, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    EXPECT_EQ(pair[0]->m_world, nullptr);
    EXPECT_EQ(pair[1]->m_world, nullptr);
    EXPECT_EQ(ghost->m_world, world);
    EXPECT_EQ(env.errors.reports.size(), 3u);

    // a handle the full sweep refuses is not held, and removing it changes nothing
    hkpBroadPhaseHandle stray;
    hkArray<hkpBroadPhasePair> pairs;
    hkAabb box;
    box.m_min = hkVector4(0, 70, 0);
    box.m_max = hkVector4(1, 71, 1);
    world->m_broadPhase->addObject(&stray, box, pairs);
    EXPECT_FALSE(world->m_broadPhase->holdsObject(&stray));
    world->m_broadPhase->removeObject(&stray, pairs);
    EXPECT_EQ(world->m_broadPhase->getObjectCount(), room);
    // Removing the stray handle must not take out a real object in its place, so the last body
    // added is looked up as well.
    EXPECT_TRUE(world->m_broadPhase->holdsObject(&held.back()->m_collidable.m_broadPhaseHandle));

    EXPECT_EQ(world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    // most leave in one batch (the destructor takes bodies one at a time, each a walk of the
    // sweep); the destructor removes the rest
    world->removeEntityBatch(held.data(), room - 64);
    delete world;
    for (hkpEntity* e : held) {
        EXPECT_EQ(e->getReferenceCount(), 1);
        e->removeReference();
    }
    EXPECT_EQ(ghost->getReferenceCount(), 1);
    ghost->removeReference();
    late->removeReference();
    pair[0]->removeReference();
    pair[1]->removeReference();
    ball->removeReference();
}
