/*
 * Checks how an action is tied to its world: which island holds it, which entities list it and who
 * keeps references to it. Adding an action gives the world a reference next to the creator's, and
 * the action in turn references its entities, so the tests follow the counts through adding,
 * reassigning, queued operations and removal. The island follows the entities: a dynamic one draws
 * the action into its own island, otherwise the fixed island takes it.
 */
#include <gtest/gtest.h>

#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

// Applies no force and only counts its calls, so a test can tell how often a world step ran it.
struct Spring : hkpBinaryAction {
    using hkpBinaryAction::hkpBinaryAction;
    int steps = 0;
    void applyActionStep(const hkStepInfo&) override { ++steps; }
};

// The destructor body runs before the members are destroyed, so the world goes first, then the
// shape its bodies use, and env outlives both.
struct Fixture {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    ~Fixture()
    {
        delete world;
        shape->removeReference();
    }
};

TEST(Action, AddingJoinsTheIslandsOfItsEntitiesAndRemovingLetsGo)
{
    Fixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    Spring* spring = hkCreateObject<Spring>(a, b);
    // One reference is the world's and one the action's; addBody leaves none with the caller.
    EXPECT_EQ(a->getReferenceCount(), 2);
    EXPECT_EQ(f.world->addAction(spring), spring);
    EXPECT_EQ(spring->getReferenceCount(), 2);
    EXPECT_EQ(spring->m_world, f.world);
    EXPECT_EQ(a->m_simulationIsland, b->m_simulationIsland);
    EXPECT_EQ(spring->m_island, a->m_simulationIsland);
    EXPECT_EQ(a->m_actions.getSize(), 1);
    EXPECT_EQ(b->m_actions[0], spring);
    // The action holds the island together through a split pass.
    a->m_simulationIsland->m_splitCheckRequested = 1;
    hkpWorldOps::splitRequestedIslands(f.world);
    EXPECT_EQ(a->m_simulationIsland, b->m_simulationIsland);

    // Kept aside because removal clears the action's m_island, while the checks below still need
    // the island.
    hkpSimulationIsland* island = spring->m_island;
    f.world->removeAction(spring);
    EXPECT_EQ(spring->m_world, nullptr);
    EXPECT_EQ(spring->m_island, nullptr);
    EXPECT_EQ(spring->getReferenceCount(), 1);
    EXPECT_EQ(a->m_actions.getSize(), 0);
    EXPECT_TRUE(island->m_splitCheckRequested);
    EXPECT_TRUE(island->m_actionListCleanupNeeded);
    EXPECT_NE(island->m_dirtyListIndex, hkpSimulationIsland::NO_INDEX);
    // Removal only flags the island and puts it on the dirty list; the action list is expected to
    // be empty only after this pass.
    hkpWorldOps::cleanupDirtyIslands(f.world);
    EXPECT_EQ(island->m_actions.getSize(), 0);
    // Removing it again changes nothing and is reported.
    f.world->removeAction(spring);
    // A single report in total also shows that the first removal and everything before it raised
    // none.
    EXPECT_EQ(f.env.errors.reports.size(), 1u);
    spring->removeReference();
}

TEST(Action, AnActionOfFixedEntitiesLivesInTheFixedIslandUntilADynamicOneIsAttached)
{
    Fixture f;
    hkpRigidBody* ground = addBody(f.world, f.shape, hkpMotion::MOTION_FIXED);
    hkpRigidBody* ball = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    Spring* spring = hkCreateObject<Spring>(ground, nullptr);
    f.world->addAction(spring);
    EXPECT_EQ(spring->m_island, f.world->m_fixedIsland);
    // Reassigning an entity while the action is in the world moves it at once, with no removal and
    // new add by the caller.
    spring->assignEntityB(ball);
    EXPECT_EQ(spring->m_island, ball->m_simulationIsland);
    EXPECT_EQ(f.world->m_fixedIsland->m_actions.getSize(), 0);
    EXPECT_EQ(ball->m_actions[0], spring);
    spring->assignEntityB(nullptr);
    EXPECT_EQ(spring->m_island, f.world->m_fixedIsland);
    EXPECT_EQ(ball->m_actions.getSize(), 0);
    f.world->removeAction(spring);
    spring->removeReference();
}

TEST(Action, AnEntityLeavingTheWorldTakesItsActionsWithIt)
{
    Fixture f;
    // Unlike addBody, makeBody leaves the caller a reference, which keeps the body readable after
    // it leaves the world.
    hkpRigidBody* a = makeBody(f.shape, hkpMotion::MOTION_DYNAMIC);
    f.world->addEntity(a);
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    Spring* spring = hkCreateObject<Spring>(a, nullptr);
    f.world->addAction(spring);
    f.world->removeEntity(a); // its island goes; the queued removal finds the action all the same
    EXPECT_EQ(spring->m_world, nullptr);
    EXPECT_EQ(spring->getReferenceCount(), 1);
    EXPECT_EQ(f.world->m_fixedIsland->m_actions.getSize(), 0);
    EXPECT_EQ(a->getReferenceCount(), 2); // ours and the action's
    // A queued add whose entity has left the world is dropped.
    f.world->lockCriticalOperations();
    // Null means queued here, not refused: the test with the empty slot below gets null as well,
    // yet its action is in the world after the unlock.
    EXPECT_EQ(f.world->addAction(spring), nullptr);
    f.world->unlockCriticalOperations();
    EXPECT_EQ(spring->m_world, nullptr);
    EXPECT_EQ(spring->getReferenceCount(), 1);
    spring->removeReference();
    EXPECT_EQ(a->getReferenceCount(), 1);
    a->removeReference();
    (void)b;
}

TEST(Action, ABinaryActionWithOneNullEntityHoldsOneReferenceAndListsTheNullSlot)
{
    Fixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    for (const bool nullFirst : {true, false}) {
        const int before = a->getReferenceCount();
        Spring* spring = nullFirst ? hkCreateObject<Spring>(nullptr, a) : hkCreateObject<Spring>(a, nullptr);
        EXPECT_EQ(a->getReferenceCount(), before + 1);
        hkArray<hkpEntity*> entities;
        spring->collectEntities(entities);
        ASSERT_EQ(entities.getSize(), 2);
        // Slots come back by position with the null included, so code that walks the collected
        // entities must check each one.
        EXPECT_EQ(entities[0], nullFirst ? nullptr : a);
        EXPECT_EQ(entities[1], nullFirst ? a : nullptr);
        spring->removeReference();
        EXPECT_EQ(a->getReferenceCount(), before);
    }
    // In a world the empty slot is skipped: a queued add is carried out, and island splits and
    // motion-type changes step over it.
    Spring* spring = hkCreateObject<Spring>(a, nullptr);
    f.world->lockCriticalOperations();
    EXPECT_EQ(f.world->addAction(spring), nullptr);
    f.world->unlockCriticalOperations();
    EXPECT_EQ(spring->m_world, f.world);
    a->m_simulationIsland->m_splitCheckRequested = 1;
    ASSERT_EQ(f.world->stepDeltaTime(1.0f / 60.0f), HK_STEP_RESULT_SUCCESS);
    // The queued add did not run the action, so the one step accounts for the whole count.
    EXPECT_EQ(spring->steps, 1);
    a->setMotionType(hkpMotion::MOTION_FIXED);
    a->setMotionType(hkpMotion::MOTION_DYNAMIC);
    // The body's island is read afresh, since going fixed and back may leave it in a different one
    // than before.
    EXPECT_EQ(spring->m_island, a->m_simulationIsland);
    f.world->removeAction(spring);
    spring->removeReference();
}

TEST(Action, ReassigningAnEntityInAWorldMovesTheActionToTheNewEntitysIsland)
{
    Fixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    ASSERT_NE(a->m_simulationIsland, b->m_simulationIsland);
    auto* spring = hkCreateObject<Spring>(a, nullptr);
    f.world->addAction(spring);
    EXPECT_EQ(spring->m_island, a->m_simulationIsland);
    spring->assignEntityA(b);
    EXPECT_EQ(spring->m_island, b->m_simulationIsland);
    EXPECT_EQ(a->m_actions.getSize(), 0);
    EXPECT_EQ(b->m_actions.getSize(), 1);
    // The reference moves with the slot: a falls from 2 to 1 and b rises from 1 to 2.
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(b->getReferenceCount(), 2);
    ASSERT_EQ(f.world->stepDeltaTime(1.0f / 60.0f), HK_STEP_RESULT_SUCCESS);
    // A count of 1 also shows that the action is not still being run through the island of a,
    // which would make it 2.
    EXPECT_EQ(spring->steps, 1);
    f.world->removeAction(spring);
    spring->removeReference();
}

} // namespace

namespace {

// Reports no entities, so none can choose its island or take it out of the world by leaving.
struct Lonely : hkpAction {
    void applyActionStep(const hkStepInfo&) override {}
    void collectEntities(hkArray<hkpEntity*>&) override {}
};

TEST(Action, AnActionWithoutEntitiesIsLetGoWithTheWorld)
{
    Env env;
    hkpWorld* world = new hkpWorld(discreteInfo());
    Lonely* a = hkCreateObject<Lonely>();
    world->addAction(a);
    EXPECT_EQ(a->m_island, world->m_fixedIsland);
    EXPECT_EQ(a->getReferenceCount(), 2);
    // The action is still in the world at this point, so the deletion itself has to clear m_world
    // and give back one reference. The creator's reference keeps the action readable for the
    // checks that follow.
    delete world;
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(a->m_world, nullptr);
    a->removeReference();
}

} // namespace
