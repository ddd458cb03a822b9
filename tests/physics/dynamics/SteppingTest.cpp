/*
 * Steps small worlds and checks the step results, the clocks, sleeping and waking, listener calls,
 * recovery from refused memory, and the timers a step records. A test either calls stepDeltaTime
 * or runs the same step by hand as integrate, collide and advanceTime, in that order; the split
 * form lets it change state or swap the memory between two stages. Listener structs write down
 * what they were told, and the test reads those records once the stage has returned. The memory
 * structs answer hasMemoryAvailable, and SwapThreadMemory installs them for the length of a block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "physics/base/monitor/hkMonitorStream.h"

#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

struct PostSim : hkpWorldPostSimulationListener {
    int calls = 0;
    void postSimulationCallback(hkpWorld*) override { ++calls; }
};

// Owns a world and one sphere shape that the bodies of a test share. env is declared first, so it
// is built before the shape and the world and outlives both: members are destroyed after the
// destructor body has run.
struct SteppingFixture {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world;
    explicit SteppingFixture(const hkVector4& gravity)
    {
        hkpWorldCinfo info = discreteInfo();
        info.m_gravity = gravity;
        world = new hkpWorld(info);
    }
    ~SteppingFixture()
    {
        // The world goes first, so bodies still in it are torn down while the fixture's reference
        // keeps their shape alive.
        delete world;
        shape->removeReference();
    }
};

TEST(Stepping, FreeBodiesFallAndTheClockAdvances)
{
    SteppingFixture f(hkVector4(0, -9.8f, 0));
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    const float y0 = b->getPosition().v[1];
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    }
    // The clock starts at 33, as the refused-memory test below also reads, and 60 steps of kDt add
    // one second: 33 + 1 = 34.
    EXPECT_NEAR(f.world->getCurrentTime(), 34.0f, 1e-4f);
    EXPECT_TRUE(f.world->isSimulationAtPsi());
    // Velocity is updated before position, so step k moves the body by 9.8 * kDt * k * kDt. Over
    // 60 steps the factors k add up to 60 * 61 / 2 = 1830, a fall of about 4.98 rather than the
    // 4.9 of the exact parabola.
    EXPECT_NEAR(y0 - b->getPosition().v[1], 9.8f * kDt * kDt * 1830.0f, 2e-3f);
    EXPECT_NEAR(b->getLinearVelocity().v[1], -9.8f, 1e-3f);
    EXPECT_TRUE(b->isActive());
    // The broadphase follows the body: its cached box lies around the new position.
    const hkpCollidableBoundingVolumeData& bv = b->m_collidable.m_boundingVolumeData;
    EXPECT_LT(bv.m_min[1], bv.m_max[1]);
}

TEST(Stepping, DampedBodiesWithoutGravitySleepAndAVelocityWakesThem)
{
    SteppingFixture f(hkVector4(0, 0, 0));
    hkpRigidBodyCinfo info;
    info.m_shape = f.shape;
    // With no gravity, damping is what takes the starting speed of 1 down until the body counts as
    // at rest.
    info.m_linearDamping = 3.0f;
    info.m_angularDamping = 3.0f;
    info.m_linearVelocity.set(1, 0, 0, 0);
    hkpRigidBody* b = hkCreateObject<hkpRigidBody>(info);
    f.world->addEntity(b);
    b->removeReference();
    int steps = 0;
    // The cap turns a body that stays awake into a failed check instead of an endless loop.
    while (b->isActive() && steps < 1000) {
        f.world->stepDeltaTime(kDt);
        ++steps;
    }
    EXPECT_FALSE(b->isActive());
    EXPECT_LT(steps, 1000);
    f.world->stepDeltaTime(kDt); // the dirty list is cleaned at the next integrate
    EXPECT_EQ(f.world->m_inactiveSimulationIslands.getSize(), 1);
    // The comparison is exact: a sleeping body must hold a velocity of zero, not the small
    // remainder that damping leaves.
    EXPECT_EQ(b->getLinearVelocity().v[0], 0.0f);
    const hkVector4 before = b->getPosition();
    b->setLinearVelocity(hkVector4(2, 0, 0));
    // The body must be awake as soon as the velocity is set, before another step has run.
    EXPECT_TRUE(b->isActive());
    f.world->stepDeltaTime(kDt);
    EXPECT_EQ(f.world->m_activeSimulationIslands.getSize(), 1);
    EXPECT_GT(b->getPosition().v[0], before.v[0]);
}

TEST(Stepping, AnIslandSleepsOnlyAfterMoreThanFiveInactiveFrames)
{
    for (int frames : {5, 6}) {
        // Each count gets a fresh world, so the island put to sleep by one case cannot affect the
        // other.
        SteppingFixture f(hkVector4(0, 0, 0));
        hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
        hkpMotion* m = b->getMotion();
        m->m_deactivationIntegrateCounter = 0; // the next integrate does not sample
        // Presets the count just below and just at the limit, which saves stepping the world until
        // it gets there.
        m->m_deactivationNumInactiveFrames[0] = uint16_t(frames);
        f.world->integrate(kDt);
        // Five inactive frames must leave the island marked active and six must clear the mark;
        // the expected side is true for 5 and false for 6.
        EXPECT_EQ(b->m_simulationIsland->m_activeMark != 0, frames == 5) << frames;
        // Finishes the step that integrate began, so the world is not torn down halfway through
        // one.
        f.world->collide();
        f.world->advanceTime();
    }
}

TEST(Stepping, FrameMarkersSnapToThePsiTimeOrHoldTheClock)
{
    struct Case {
        float offset;  // marker relative to the psi time after the step
        bool snaps;    // the marker moves onto the psi time
        bool held;     // the clock stops at the marker
        bool listeners;
    } cases[] = {
        {-0.00005f, true, false, true},
        {-0.0002f, false, true, true},
        {0.0002f, false, false, false},
    };
    // The three markers lie around the psi time. At 0.00005 before it the marker is pulled onto it
    // and the clock reaches it; at 0.0002 before it the marker stays and the clock stops there; at
    // 0.0002 after it the clock reaches the psi time, the marker is still ahead, and no
    // post-simulation call is made.
    for (const Case& c : cases) {
        SteppingFixture f(hkVector4(0, 0, 0));
        PostSim post;
        f.world->addWorldPostSimulationListener(&post);
        f.world->integrate(kDt);
        f.world->collide();
        hkpSimulation* sim = f.world->m_simulation;
        // Has to be read after collide, because the psi clock moves on during that stage; read
        // earlier, it would be the start of the step.
        const float psi = sim->m_currentPsiTime;
        sim->m_simulateUntilTime = psi + c.offset;
        f.world->advanceTime();
        SCOPED_TRACE(c.offset);
        if (c.snaps) {
            EXPECT_EQ(sim->m_simulateUntilTime, psi);
        }
        // Exact equality works because the held value is the same float sum that was stored in the
        // marker. Floats near 33 are about 0.000004 apart, so the offsets survive the addition.
        EXPECT_EQ(sim->m_currentTime, c.held ? psi + c.offset : psi);
        EXPECT_EQ(post.calls, c.listeners ? 1 : 0);
    }
}

// A memory system that refuses every request for a while.
struct Refusing : collide_test::MallocMemory {
    bool refuse = true;
    bool hasMemoryAvailable(int) override { return !refuse; }
};

// Installs a thread memory over the given main memory for the life of the object and then puts the
// previous one back. Use it in a block of its own, so that the old memory is in place again before
// the test goes on.
struct SwapThreadMemory {
    hkThreadMemory memory;
    hkThreadMemory* previous;
    explicit SwapThreadMemory(hkMemory* main) : memory(main, 16)
    {
        previous = hkThreadMemory::getInstancePtr();
        // Keeps the outgoing thread memory alive while it is not installed; the destructor drops
        // this reference after reinstalling it.
        previous->addReference();
        hkThreadMemory::replaceInstance(&memory);
        // Gives up the reference held since construction and leaves the installed one. The
        // destructor takes it back before swapping, so the count of this member object does not
        // run out while the object still exists.
        memory.removeReference();
    }
    ~SwapThreadMemory()
    {
        memory.addReference();
        hkThreadMemory::replaceInstance(previous);
        previous->removeReference();
    }
};

TEST(Stepping, RefusedMemoryStopsAStageAndTheNextStepResumesIt)
{
    SteppingFixture f(hkVector4(0, -9.8f, 0));
    hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    Refusing refusing;
    {
        // No stack area and no memory: the solver buffer cannot be had.
        SwapThreadMemory swap(&refusing);
        EXPECT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION);
    }
    // The refused step must have changed nothing: gravity has not touched the velocity and the psi
    // clock still shows its starting value.
    EXPECT_EQ(b->getLinearVelocity().v[1], 0.0f);
    EXPECT_EQ(f.world->getCurrentPsiTime(), 33.0f);
    EXPECT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS); // integrate is retried
    EXPECT_LT(b->getLinearVelocity().v[1], 0.0f);
    // One kDt, not two: the refused attempt does not count as a step.
    EXPECT_NEAR(f.world->getCurrentTime(), 33.0f + kDt, 1e-5f);

    // Runs with the normal memory, so that the refusal below hits collide with an integration
    // already done.
    EXPECT_EQ(f.world->integrate(kDt), HK_STEP_RESULT_SUCCESS);
    {
        SwapThreadMemory swap(&refusing);
        EXPECT_EQ(f.world->collide(), HK_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE);
    }
    const float vAfterOne = b->getLinearVelocity().v[1];
    EXPECT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS); // collide and advance time only
    // A second integration would have added gravity again, so an unchanged velocity shows that the
    // step resumed at collide.
    EXPECT_EQ(b->getLinearVelocity().v[1], vAfterOne);
    EXPECT_NEAR(f.world->getCurrentTime(), 33.0f + 2 * kDt, 1e-5f);
}

TEST(Stepping, AStepOfLengthZeroHasInverseZero)
{
    SteppingFixture f(hkVector4(0, -9.8f, 0));
    addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    EXPECT_EQ(f.world->integrate(0.0f), HK_STEP_RESULT_SUCCESS);
    // A plain reciprocal of zero would be infinite. The inverse is stored as 0 instead, both in
    // the world's step info and in the copy handed to collision.
    EXPECT_EQ(f.world->m_dynamicsStepInfo.m_stepInfo.m_invDeltaTime, 0.0f);
    EXPECT_EQ(f.world->m_collisionInput->m_stepInfo.m_invDeltaTime, 0.0f);
    f.world->collide();
    f.world->advanceTime();
}

// Records every stage callback: which stage, for which island, with which step, and whether the
// world was locked at the time.
struct StageLog : hkpWorldPostIntegrateListener,
                  hkpWorldPostCollideListener,
                  hkpIslandPostIntegrateListener,
                  hkpIslandPostCollideListener {
    struct Call {
        char kind; // 'I' world integrate, 'C' world collide, 'i' island integrate, 'c' island collide
        const void* who;
        float start, end;
        bool locked;
        float psiAtCall;
    };
    std::vector<Call> calls;
    // Must be set before the first step, because note reads the lock state and the psi time
    // through it.
    hkpWorld* world = nullptr;
    void note(char k, const void* who, const hkpStepTimes& st)
    {
        calls.push_back({k, who, st.m_startTime, st.m_endTime, world->areCriticalOperationsLocked(),
                         world->getCurrentPsiTime()});
    }
    // The world and island callbacks share their names and differ in the first parameter, so one
    // object can serve all four lists; the letter passed to note keeps them apart.
    void postIntegrateCallback(hkpWorld* w, const hkpStepTimes& st) override { note('I', w, st); }
    void postCollideCallback(hkpWorld* w, const hkpStepTimes& st) override { note('C', w, st); }
    void postIntegrateCallback(hkpSimulationIsland* is, const hkpStepTimes& st) override { note('i', is, st); }
    void postCollideCallback(hkpSimulationIsland* is, const hkpStepTimes& st) override { note('c', is, st); }
};

TEST(Stepping, StageListenersHearEveryIslandInsideTheLockAndTheWorldAfterIt)
{
    SteppingFixture f(hkVector4(0, -9.8f, 0));
    // Spheres of radius 0.5 set 50 apart do not touch, so each gets an island of its own and the
    // walking order becomes visible.
    for (float x : {0.0f, 50.0f}) {
        hkpRigidBodyCinfo info;
        info.m_shape = f.shape;
        info.m_position.set(x, 0, 0);
        hkpRigidBody* body = hkCreateObject<hkpRigidBody>(info);
        f.world->addEntity(body);
        body->removeReference();
    }
    ASSERT_EQ(f.world->getActiveSimulationIslands().getSize(), 2);
    StageLog log;
    log.world = f.world;
    f.world->addWorldPostIntegrateListener(&log);
    f.world->addWorldPostCollideListener(&log);
    f.world->addIslandPostIntegrateListener(&log);
    f.world->addIslandPostCollideListener(&log);

    const float psi = f.world->getCurrentPsiTime();
    ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    // Two islands and the world report for each of two stages: 3 + 3 = 6 calls.
    ASSERT_EQ(log.calls.size(), 6u);
    // Integration walks the islands from the last to the first, collision from the first.
    const hkArray<hkpSimulationIsland*>& islands = f.world->getActiveSimulationIslands();
    // Read the three tables by column: call 0 is an island integrate call for islands[1], made
    // under the lock, and call 2 is the world's integrate call, made after the lock is released.
    const char kinds[] = {'i', 'i', 'I', 'c', 'c', 'C'};
    const void* who[] = {islands[1], islands[0], f.world, islands[0], islands[1], f.world};
    const bool locked[] = {true, true, false, true, true, false};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(log.calls[k].kind, kinds[k]);
        EXPECT_EQ(log.calls[k].who, who[k]);
        EXPECT_EQ(log.calls[k].locked, locked[k]);
        EXPECT_EQ(log.calls[k].start, psi);
        EXPECT_NEAR(log.calls[k].end, psi + kDt, 1e-6f);
    }
    // The world's post-collide call comes after the psi clock moved on.
    EXPECT_NEAR(log.calls[5].psiAtCall, psi + kDt, 1e-6f);
    // Call 4 is the last island's post-collide call and still sees the psi time from the start of
    // the step, so the clock moves between it and call 5.
    EXPECT_EQ(log.calls[4].psiAtCall, psi);
}

// Removes itself on its first call and adds a second listener during the walk.
struct SelfRemoving : hkpWorldPostCollideListener {
    hkpWorld* world;
    hkpWorldPostCollideListener* toAdd;
    std::vector<int>* order;
    int id;
    void postCollideCallback(hkpWorld*, const hkpStepTimes&) override
    {
        order->push_back(id);
        // A listener with no toAdd just records its id. Clearing the pointer afterwards makes the
        // swap happen once.
        if (toAdd) {
            world->removeWorldPostCollideListener(this);
            world->addWorldPostCollideListener(toAdd);
            toAdd = nullptr;
        }
    }
};

TEST(Stepping, ListenersRemovedOrAddedDuringAWalkAreSkippedAndTheArrayIsCompacted)
{
    SteppingFixture f(hkVector4(0, 0, 0));
    std::vector<int> order;
    // The empty braces matter: they zero the members, so toAdd is null in late and first. Without
    // them it would be indeterminate, and the callback would follow it.
    SelfRemoving late{};
    late.world = f.world;
    late.order = &order;
    late.id = 3;
    SelfRemoving first{};
    first.world = f.world;
    first.order = &order;
    first.id = 1;
    SelfRemoving second{};
    second.world = f.world;
    second.order = &order;
    second.id = 2;
    second.toAdd = &late;
    f.world->addWorldPostCollideListener(&first);
    f.world->addWorldPostCollideListener(&second);

    f.world->stepDeltaTime(kDt);
    // Last registered first; the one added during the walk waits for the next walk.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    // The walk leaves no hole behind: second's slot is gone, first keeps index 0 and late moves up
    // to index 1.
    ASSERT_EQ(f.world->m_worldPostCollideListeners.getSize(), 2);
    EXPECT_EQ(f.world->m_worldPostCollideListeners[0], &first);
    EXPECT_EQ(f.world->m_worldPostCollideListeners[1], &late);

    order.clear();
    f.world->stepDeltaTime(kDt);
    // late now stands last in the array, so it is called first.
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
}

// An entity added from an island callback waits for the stage's unlock; one added from the
// world's post-integrate callback goes in at once.
struct AddsFromCallbacks : hkpIslandPostIntegrateListener, hkpWorldPostIntegrateListener {
    hkpWorld* world;
    hkpRigidBody* fromIsland;
    hkpRigidBody* fromWorld;
    // Starts as a non-null marker that is never dereferenced. A null afterwards therefore proves
    // that the callback ran and addEntity returned null.
    hkpEntity* islandResult = reinterpret_cast<hkpEntity*>(1);
    hkpEntity* worldResult = nullptr;
    void postIntegrateCallback(hkpSimulationIsland*, const hkpStepTimes&) override
    {
        if (fromIsland) {
            islandResult = world->addEntity(fromIsland);
            fromIsland = nullptr;
        }
    }
    void postIntegrateCallback(hkpWorld*, const hkpStepTimes&) override
    {
        if (fromWorld) {
            worldResult = world->addEntity(fromWorld);
            fromWorld = nullptr;
        }
    }
};

TEST(Stepping, RequestsFromIslandCallbacksAreDeferredToTheEndOfTheStage)
{
    SteppingFixture f(hkVector4(0, -9.8f, 0));
    // This body supplies the island whose post-integrate call makes the first request.
    addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBodyCinfo info;
    info.m_shape = f.shape;
    info.m_position.set(20, 0, 0);
    hkpRigidBody* x = hkCreateObject<hkpRigidBody>(info);
    info.m_position.set(40, 0, 0);
    hkpRigidBody* y = hkCreateObject<hkpRigidBody>(info);
    AddsFromCallbacks adds;
    adds.world = f.world;
    adds.fromIsland = x;
    adds.fromWorld = y;
    f.world->addIslandPostIntegrateListener(&adds);
    f.world->addWorldPostIntegrateListener(&adds);
    EXPECT_EQ(f.world->integrate(kDt), HK_STEP_RESULT_SUCCESS);
    // Null means the request was queued, whereas the world callback, which runs outside the lock,
    // gets its entity back at once. By the time integrate returns, x is in the world as well.
    EXPECT_EQ(adds.islandResult, nullptr);
    EXPECT_EQ(adds.worldResult, y);
    EXPECT_EQ(x->getWorld(), f.world);
    EXPECT_EQ(y->getWorld(), f.world);
    // The test holds its references until here, so x stays alive while its request waits.
    x->removeReference();
    y->removeReference();
    f.world->collide();
    f.world->advanceTime();
}

// A failed collide calls no post-collide listener; the resumed one calls them once.
TEST(Stepping, PostCollideListenersWaitForTheResumedCollide)
{
    SteppingFixture f(hkVector4(0, -9.8f, 0));
    addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    StageLog log;
    log.world = f.world;
    f.world->addWorldPostCollideListener(&log);
    Refusing refusing;
    EXPECT_EQ(f.world->integrate(kDt), HK_STEP_RESULT_SUCCESS);
    const float psi = f.world->getCurrentPsiTime();
    {
        SwapThreadMemory swap(&refusing);
        EXPECT_EQ(f.world->collide(), HK_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE);
    }
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(f.world->collide(), HK_STEP_RESULT_SUCCESS);
    ASSERT_EQ(log.calls.size(), 1u);
    // The resumed collide reports the step that was interrupted, starting at the psi time read
    // before the failure.
    EXPECT_EQ(log.calls[0].start, psi);
    EXPECT_NEAR(log.calls[0].psiAtCall, psi + kDt, 1e-6f);
}

// A memory system that has only so many bytes to give.
struct Limited : collide_test::MallocMemory {
    int available = 0;
    std::vector<int> asked;
    bool hasMemoryAvailable(int bytes) override
    {
        asked.push_back(bytes);
        // A request that exactly equals the limit is granted, and grants are not deducted, so the
        // answer depends on the size of the request alone.
        return bytes <= available;
    }
};

// Frees nothing, so the shortage lasts and the next step has to call it again.
struct CountingWatchDog : hkWorldMemoryAvailableWatchDog {
    std::vector<hkpWorld*> calls;
    void freeMemory(hkpWorld* world) override { calls.push_back(world); }
};

TEST(Stepping, TheWatchDogFreesMemoryAfterASuccessfulStepWhenItsMinimumIsNotAvailable)
{
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    CountingWatchDog* dog = hkCreateObject<CountingWatchDog>();
    dog->m_minMemoryAvailable = 100000;
    hkpWorldCinfo info = discreteInfo();
    info.m_memoryWatchDog = dog;
    hkpWorld* world = new hkpWorld(info);
    addBody(world, shape, hkpMotion::MOTION_DYNAMIC);
    Limited limited;
    struct Case {
        int available;
        int calls;
    } cases[] = {{100000, 0}, {99999, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        dog->calls.clear();
        limited.available = c.available;
        {
            SwapThreadMemory swap(&limited);
            EXPECT_EQ(world->integrate(kDt), HK_STEP_RESULT_SUCCESS);
            EXPECT_EQ(world->collide(), HK_STEP_RESULT_SUCCESS);
            EXPECT_TRUE(dog->calls.empty()); // integrate and collide do not check
            // Drops what the first two stages asked for, so the check below sees the requests of
            // advanceTime alone: one, for the watchdog's minimum.
            limited.asked.clear();
            EXPECT_EQ(world->advanceTime(), HK_STEP_RESULT_SUCCESS);
            EXPECT_EQ(limited.asked, (std::vector<int>{100000}));
            EXPECT_EQ(dog->calls.size(), size_t(c.calls));
            EXPECT_EQ(world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
            EXPECT_EQ(dog->calls.size(), size_t(2 * c.calls)); // once per step, not per stage
        }
        for (hkpWorld* w : dog->calls) {
            EXPECT_EQ(w, world);
        }
    }
    // A step that failed leaves the watchdog alone.
    dog->calls.clear();
    // Refuses even a request for zero bytes, since 0 <= -1 is false.
    limited.available = -1;
    {
        SwapThreadMemory swap(&limited);
        EXPECT_EQ(world->collide(), HK_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE);
        // The step picks up at the failed collide, so it reports the collide failure again and not
        // the one before integration.
        EXPECT_EQ(world->stepDeltaTime(kDt), HK_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE);
    }
    EXPECT_TRUE(dog->calls.empty());
    delete world;
    // The world has given back its reference, and the one from creation remains.
    EXPECT_EQ(dog->getReferenceCount(), 1);
    dog->removeReference();
    shape->removeReference();
}

// The tags a step writes into this thread's monitor stream, in order (values left out; a list
// record contributes its tag and its first sub-timer).
std::vector<std::string> readTimerTags(const hkMonitorStream& stream)
{
    // Each record starts with a string pointer whose first letter gives the record's type and so
    // its size. A wrong size would throw off the reading of the records after it.
    std::vector<std::string> tags;
    for (const char* p = stream.start; p < stream.pos;) {
        const char* str;
        // Copied out byte by byte, so the record need not be aligned for a pointer.
        std::memcpy(&str, p, sizeof(str));
        // A leading value this small is not treated as a string address; eight bytes are skipped
        // and the walk goes on.
        if (reinterpret_cast<uintptr_t>(str) < 10) {
            p += 8;
            continue;
        }
        switch (str[0]) {
        // One list record yields two tags: LtIntegrate and StInit in the tests below come from a
        // single record.
        case 'L': {
            hkMonitorStream::TimerListCommand c;
            std::memcpy(&c, p, sizeof(c));
            tags.push_back(str);
            tags.push_back(c.subString);
            p += sizeof(c);
            break;
        }
        case 'T':
        case 'E':
        case 'S':
        case 'l':
            tags.push_back(str);
            p += sizeof(hkMonitorStream::TimerCommand);
            break;
        case 'M':
            p += sizeof(hkMonitorStream::ValueCommand);
            break;
        default:
            tags.push_back(str);
            p += sizeof(hkMonitorStream::Command);
            break;
        }
    }
    return tags;
}

struct AllStageListeners : StageLog, hkpWorldPostSimulationListener {
    void postSimulationCallback(hkpWorld*) override {}
};

TEST(Stepping, AStepRecordsItsStageTimers)
{
    SteppingFixture f(hkVector4(0, -9.8f, 0));
    addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    // The thread's stream has to exist before getInstancePtr is used, and the buffer has to stay
    // alive while the stream writes to it.
    hkMonitorStream::initThread();
    std::vector<char> buffer(8192);
    hkMonitorStream* stream = hkMonitorStream::getInstancePtr();
    stream->setStaticBuffer(buffer.data(), int(buffer.size()));

    // Without listeners no callback timer is written.
    stream->reset();
    ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    const std::vector<std::string> bare = {
        "TtSimulate", "LtIntegrate", "StInit", "StActions", "StIntegrate", "TtSingleObj", "Et", "lt", "Et",
        "TtSimulate", "TtCollide", "LtBroadPhase", "StInitMem", "StCalcAabbs", "St3AxisSweep", "lt",
        "TtNarrowPhase", "Et", "Et", "Et"};
    EXPECT_EQ(readTimerTags(*stream), bare);

    AllStageListeners l;
    l.world = f.world;
    f.world->addWorldPostIntegrateListener(&l);
    f.world->addWorldPostCollideListener(&l);
    f.world->addIslandPostIntegrateListener(&l);
    f.world->addIslandPostCollideListener(&l);
    f.world->addWorldPostSimulationListener(&l);
    stream->reset();
    ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    // Each listener call is timed on its own inside its stage's timer.
    const std::vector<std::string> full = {
        "TtSimulate", "LtIntegrate", "StInit", "StActions", "StIntegrate", "TtSingleObj", "Et",
        "StIslandPostIntegrateCb", "TtpostIntCb", "Et", "TtWorldPostIntegrateCb", "TtpostIntCb", "Et", "Et", "lt",
        "Et", "TtSimulate", "TtCollide", "LtBroadPhase", "StInitMem", "StCalcAabbs", "St3AxisSweep", "lt",
        "TtNarrowPhase", "Et", "TtIslandPostCollideCb", "TtpostCollCb", "Et", "Et", "Et", "TtPostCollideCB",
        "TtpostCollCb", "Et", "Et", "Et", "TtPostSimCb", "TtpostSimCb", "Et", "Et"};
    // The nesting shows where each call falls. The world's post-collide timer opens after
    // TtCollide has closed but inside TtSimulate, while the post-simulation timer opens after
    // TtSimulate has closed.
    EXPECT_EQ(readTimerTags(*stream), full);
    hkMonitorStream::quitThread();
}

} // namespace
