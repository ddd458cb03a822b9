#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "host/Thread.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/WorkerThreadMemory.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/world/hkpDynamicsJob.h"
#include "physics/dynamics/world/hkpMultiThreadedSimulation.h"
#include "physics/dynamics/world/hkpWorldListeners.h"

using namespace dynamics_test;

namespace {

hkpWorldCinfo multiThreadedInfo()
{
    hkpWorldCinfo info = discreteInfo();
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
    info.m_enableSimulationIslands = true;
    info.m_minDesiredIslandSize = 0; // every group of touching bodies is an island of its own
    return info;
}

// Answers `count` for the cores the process may run on while it lives.
struct ProcessorCountOverride {
    explicit ProcessorCountOverride(int count) { host::SetProcessorCountOverride(count); }
    ~ProcessorCountOverride() { host::SetProcessorCountOverride(0); }
    ProcessorCountOverride(const ProcessorCountOverride&) = delete;
    ProcessorCountOverride& operator=(const ProcessorCountOverride&) = delete;
};

hkpMultiThreadedSimulation* mtSim(hkpWorld* world)
{
    return static_cast<hkpMultiThreadedSimulation*>(world->m_simulation);
}

// Holds the step's begin (which applies actions on the first thread) until `want` threads hold
// tokens, so that every thread takes part in the same step.
class WaitForTokens : public hkpUnaryAction {
public:
    WaitForTokens(hkpEntity* e, hkpMultiThreadedSimulation* sim, int want) : hkpUnaryAction(e), sim(sim), want(want) {}
    void applyActionStep(const hkStepInfo&) override
    {
        while (sim->getNumThreadTokens() < want) {
            std::this_thread::yield();
        }
    }
    hkpMultiThreadedSimulation* sim;
    int want;
};

struct PostCollideRecorder : hkpWorldPostCollideListener {
    std::atomic<int> calls{0};
    std::thread::id thread;
    void postCollideCallback(hkpWorld*, const hkpStepTimes&) override
    {
        ++calls;
        thread = std::this_thread::get_id();
    }
};

TEST(MultiThreadedSimulation, ThreeThreadsGetTokensZeroOneTwoAndOnlyTheFirstBeginsAndFinishes)
{
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(multiThreadedInfo());
    hkpMultiThreadedSimulation* sim = mtSim(world);
    sim->setMinBodiesForThreads(0);
    hkpRigidBody* body = addBody(world, shape, hkpMotion::MOTION_DYNAMIC);
    auto* action = hkCreateObject<WaitForTokens>(body, sim, 3);
    world->addAction(action);
    action->removeReference();
    PostCollideRecorder recorder;
    world->addWorldPostCollideListener(&recorder);

    const float psiBefore = world->getCurrentPsiTime();
    int tokens[3] = {-1, -1, -1};
    std::thread::id ids[3];
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            WorkerMemory mem;
            ids[i] = std::this_thread::get_id();
            sim->stepDeltaTime(kDt, tokens[i]);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::set<int> got(tokens, tokens + 3);
    EXPECT_EQ(got, (std::set<int>{0, 1, 2}));
    // One step: the clock moved once and the step's end ran once, on the thread with token 0.
    EXPECT_FLOAT_EQ(world->getCurrentPsiTime(), psiBefore + kDt);
    EXPECT_EQ(recorder.calls.load(), 1);
    const int first = int(std::find(tokens, tokens + 3, 0) - tokens);
    EXPECT_EQ(recorder.thread, ids[first]);
    EXPECT_FALSE(sim->isStepInProgress());
    // The tokens start again at 0 for the next step.
    EXPECT_EQ(sim->getNumThreadTokens(), 0);
    // The body fell for one step under gravity.
    EXPECT_LT(body->getLinearVelocity()(1), 0.0f);

    world->removeAction(action);
    world->removeWorldPostCollideListener(&recorder);
    delete world;
    shape->removeReference();
}

TEST(MultiThreadedSimulation, ThreadsJoiningAStepKeptOnTheFirstThreadReturnOnceItsJobsAreDone)
{
    // One body, far below the least number of bodies for threads: the first thread collides
    // the island, and the two others come back from stepDeltaTime only after that.
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(multiThreadedInfo());
    hkpMultiThreadedSimulation* sim = mtSim(world);
    hkpRigidBody* body = addBody(world, shape, hkpMotion::MOTION_DYNAMIC);
    auto* action = hkCreateObject<WaitForTokens>(body, sim, 3);
    world->addAction(action);
    action->removeReference();
    struct Collided : hkpIslandPostCollideListener {
        std::atomic<int> calls{0};
        std::thread::id thread;
        void postCollideCallback(hkpSimulationIsland*, const hkpStepTimes&) override
        {
            thread = std::this_thread::get_id();
            ++calls;
        }
    } collided;
    world->addIslandPostCollideListener(&collided);
    for (int s = 0; s < 3; ++s) {
        collided.calls = 0;
        int tokens[3] = {-1, -1, -1};
        int seenAtReturn[3] = {-1, -1, -1};
        std::thread::id ids[3];
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i) {
            threads.emplace_back([&, i] {
                WorkerMemory mem;
                ids[i] = std::this_thread::get_id();
                sim->stepDeltaTime(kDt, tokens[i]);
                seenAtReturn[i] = collided.calls.load();
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_FALSE(sim->isStepSpreadOverThreads());
        EXPECT_EQ(std::set<int>(tokens, tokens + 3), (std::set<int>{0, 1, 2}));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(seenAtReturn[i], 1) << "token " << tokens[i] << ", step " << s;
        }
        const int first = int(std::find(tokens, tokens + 3, 0) - tokens);
        EXPECT_EQ(collided.thread, ids[first]);
        EXPECT_EQ(sim->getNumThreadTokens(), 0);
    }
    world->removeIslandPostCollideListener(&collided);
    world->removeAction(action);
    delete world;
    shape->removeReference();
}

// Starts a thread that calls stepDeltaTime once the step's jobs are done (from the step's end,
// on the first thread) and waits for it: its token comes after the release of the step.
struct LateThread : hkpWorldPostCollideListener {
    hkpMultiThreadedSimulation* sim = nullptr;
    int token = -1;
    void postCollideCallback(hkpWorld*, const hkpStepTimes&) override
    {
        std::thread late([this] {
            WorkerMemory mem;
            sim->stepDeltaTime(kDt, token);
        });
        late.join();
    }
};

TEST(MultiThreadedSimulation, AThreadArrivingAfterTheReleaseJoinsWithoutWaiting)
{
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorldCinfo info = multiThreadedInfo();
    info.m_processToisMultithreaded = false;
    hkpWorld* world = new hkpWorld(info);
    addBody(world, shape, hkpMotion::MOTION_DYNAMIC);
    LateThread late;
    late.sim = mtSim(world);
    late.sim->setMinBodiesForThreads(0);
    world->addWorldPostCollideListener(&late);
    const float psi0 = world->getCurrentPsiTime();
    int token = -1;
    late.sim->stepDeltaTime(kDt, token);
    EXPECT_EQ(token, 0);
    // The late thread took token 1 of the same step, found no work and returned: one step.
    EXPECT_EQ(late.token, 1);
    EXPECT_FLOAT_EQ(world->getCurrentPsiTime(), psi0 + kDt);
    world->removeWorldPostCollideListener(&late);
    delete world;
    shape->removeReference();
}

TEST(MultiThreadedSimulation, OneThreadSteppingRepeatedlyBeginsEveryStep)
{
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(multiThreadedInfo());
    addBody(world, shape, hkpMotion::MOTION_DYNAMIC);
    const float psi0 = world->getCurrentPsiTime();
    for (int i = 0; i < 5; ++i) {
        int token = -1;
        mtSim(world)->stepDeltaTime(kDt, token);
        EXPECT_EQ(token, 0);
    }
    EXPECT_NEAR(world->getCurrentPsiTime(), psi0 + 5 * kDt, 1e-5f);
    delete world;
    shape->removeReference();
}

// Two dynamic spheres in islands of their own, overlapping, and what the listener hears for
// their pair inside and outside a step.
struct PairFixture {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world;
    hkpRigidBody* a;
    hkpRigidBody* b;
    PairFixture()
    {
        hkpWorldCinfo info = multiThreadedInfo();
        info.m_gravity = hkVector4(0, 0, 0);
        world = new hkpWorld(info);
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        a = addBodyAt(world, shape, hkVector4(0, 0, 0));
        b = addBodyAt(world, shape, hkVector4(30, 0, 0));
    }
    ~PairFixture()
    {
        delete world;
        shape->removeReference();
    }
    hkpBroadPhasePair pair(bool flipped) const
    {
        hkpBroadPhasePair p{&a->m_collidable.m_broadPhaseHandle, &b->m_collidable.m_broadPhaseHandle};
        if (flipped) {
            std::swap(p.m_a, p.m_b);
        }
        return p;
    }
    hkpAgentNnEntry* agent() const { return hkAgentNnMachine::findAgent(a->m_collidable, b->m_collidable); }
};

TEST(MultiThreadedSimulation, InterIslandPairsWaitForTheStepEnd)
{
    struct Case {
        const char* name;
        bool inStep;
        bool add;
        bool removeAfter; // the same pair (handles swapped) vanishes in the same step
        int addedListed, removedListed;
        bool agentAtEnd, oneIslandAtEnd;
    };
    const Case cases[] = {
        {"outside a step the agent comes at once", false, true, false, 0, 0, true, true},
        {"inside a step the pair waits and gets its agent at the end", true, true, false, 1, 0, true, true},
        {"added and removed in one step: dropped, no agent", true, true, true, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairFixture f;
        hkpMultiThreadedSimulation* sim = mtSim(f.world);
        ASSERT_NE(f.a->m_simulationIsland, f.b->m_simulationIsland);
        if (c.inStep) {
            sim->stepBeginSt(kDt);
        }
        hkpBroadPhasePair p = f.pair(false);
        hkpBroadPhasePair q = f.pair(true);
        hkpBroadPhaseListener* listener = f.world->m_broadPhaseDispatcher->getListener(
            hkpWorldObject::BROAD_PHASE_ENTITY, hkpWorldObject::BROAD_PHASE_ENTITY);
        listener->addCollisionPair(p);
        if (c.removeAfter) {
            listener->removeCollisionPair(q);
        }
        EXPECT_EQ(sim->getAddedPairs().getSize(), c.addedListed);
        EXPECT_EQ(sim->getRemovedPairs().getSize(), c.removedListed);
        if (c.inStep) {
            EXPECT_EQ(f.agent(), nullptr);
            sim->stepProcessMt(0);
            sim->finishMtStep();
        }
        EXPECT_EQ(sim->getAddedPairs().getSize(), 0);
        EXPECT_EQ(sim->getRemovedPairs().getSize(), 0);
        EXPECT_EQ(f.agent() != nullptr, c.agentAtEnd);
        EXPECT_EQ(f.a->m_simulationIsland == f.b->m_simulationIsland, c.oneIslandAtEnd);
    }
}

TEST(MultiThreadedSimulation, PairsWithAFixedBodyOrInsideOneIslandAreNeverDeferred)
{
    PairFixture f;
    hkpRigidBody* ground = addBodyAt(f.world, f.shape, hkVector4(0, -30, 0), hkpMotion::MOTION_FIXED);
    hkpMultiThreadedSimulation* sim = mtSim(f.world);
    sim->stepBeginSt(kDt);
    hkpBroadPhaseListener* listener = f.world->m_broadPhaseDispatcher->getListener(
        hkpWorldObject::BROAD_PHASE_ENTITY, hkpWorldObject::BROAD_PHASE_ENTITY);
    hkpBroadPhasePair p{&f.a->m_collidable.m_broadPhaseHandle, &ground->m_collidable.m_broadPhaseHandle};
    listener->addCollisionPair(p);
    EXPECT_EQ(sim->getAddedPairs().getSize(), 0);
    EXPECT_NE(hkAgentNnMachine::findAgent(f.a->m_collidable, ground->m_collidable), nullptr);
    sim->stepProcessMt(0);
    sim->finishMtStep();
}

TEST(MultiThreadedSimulation, DeferredPairsAreOrientedAndSortedByBodyUids)
{
    PairFixture f;
    hkpRigidBody* c = addBodyAt(f.world, f.shape, hkVector4(60, 0, 0));
    hkpMultiThreadedSimulation* sim = mtSim(f.world);
    sim->stepBeginSt(kDt);
    hkpBroadPhaseListener* listener = f.world->m_broadPhaseDispatcher->getListener(
        hkpWorldObject::BROAD_PHASE_ENTITY, hkpWorldObject::BROAD_PHASE_ENTITY);
    // (c, b) then (b, a), both with the larger uid first.
    hkpBroadPhasePair cb{&c->m_collidable.m_broadPhaseHandle, &f.b->m_collidable.m_broadPhaseHandle};
    hkpBroadPhasePair ba{&f.b->m_collidable.m_broadPhaseHandle, &f.a->m_collidable.m_broadPhaseHandle};
    listener->addCollisionPair(cb);
    listener->addCollisionPair(ba);
    ASSERT_EQ(sim->getAddedPairs().getSize(), 2);
    sim->stepProcessMt(0);
    sim->finishMtStep();
    // All three are one island now, each pair with its agent.
    EXPECT_EQ(f.a->m_simulationIsland, f.b->m_simulationIsland);
    EXPECT_EQ(f.b->m_simulationIsland, c->m_simulationIsland);
    EXPECT_NE(hkAgentNnMachine::findAgent(f.a->m_collidable, f.b->m_collidable), nullptr);
    EXPECT_NE(hkAgentNnMachine::findAgent(f.b->m_collidable, c->m_collidable), nullptr);
    // The agents lie in the track in the sorted order: (a, b) before (b, c).
    const hkpAgentNnTrack& track = f.a->m_simulationIsland->m_agentTrack;
    int ab = -1, bc = -1;
    for (int i = 0; i < track.getNumEntries(); ++i) {
        const hkpAgentNnEntry* e = const_cast<hkpAgentNnTrack&>(track).getEntry(i);
        if (e == hkAgentNnMachine::findAgent(f.a->m_collidable, f.b->m_collidable)) ab = i;
        if (e == hkAgentNnMachine::findAgent(f.b->m_collidable, c->m_collidable)) bc = i;
    }
    EXPECT_LT(ab, bc);
}

TEST(MultiThreadedSimulation, IntegrateJobsHandOutOneIslandPerTake)
{
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(multiThreadedInfo());
    for (int i = 0; i < 3; ++i) {
        addBody(world, shape, hkpMotion::MOTION_DYNAMIC);
    }
    hkpMultiThreadedSimulation* sim = mtSim(world);
    sim->stepBeginSt(kDt);
    ASSERT_EQ(world->m_activeSimulationIslands.getSize(), 3);
    hkJobThreadQueue& queue = sim->getJobQueue();
    ASSERT_EQ(queue.getData().queues[0].count, 1);
    // Take the islands by hand through the hand-out rule.
    for (int i = 0; i < 3; ++i) {
        hkJobRingBuffer& ring = queue.getData().queues[0];
        hkJob queued, out;
        hkJobThreadQueue::popJobFront(ring, queued);
        const int stays = hkpMultiThreadedSimulation::onDynamicsJobTaken(queue, queue.getData(), queued, out);
        hkpIntegrateJob taken(0);
        hkpFromQueueJob(out, taken);
        EXPECT_EQ(taken.m_jobType, JOB_INTEGRATE);
        EXPECT_EQ(taken.m_island, world->m_activeSimulationIslands[i]);
        EXPECT_EQ(taken.m_numIslands, 1);
        EXPECT_EQ(stays, i < 2 ? 1 : 0);
        if (stays) {
            hkJobThreadQueue::pushJobFront(ring, queued);
        }
    }
    EXPECT_EQ(queue.getData().queues[0].count, 0);
    sim->stepProcessMt(0);
    sim->finishMtStep();
    delete world;
    shape->removeReference();
}

TEST(MultiThreadedSimulation, AThreadPastItsOwnIslandsTakesTheFrontOfTheFullestRange)
{
    // After a step taken part in by token 3 the islands are dealt into four ranges (range r:
    // islands r and r + 4). Token 0 takes its own islands, then the first island left of the
    // fullest range, so that the islands are still integrated about in their order.
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(multiThreadedInfo());
    for (int i = 0; i < 8; ++i) {
        addBody(world, shape, hkpMotion::MOTION_DYNAMIC);
    }
    hkpMultiThreadedSimulation* sim = mtSim(world);
    sim->setMinBodiesForThreads(0);
    // Four threads may take part whatever the cores of the machine running the test.
    const ProcessorCountOverride processors(4);
    sim->stepBeginSt(kDt);
    std::thread third([sim] {
        WorkerMemory mem;
        sim->stepProcessMt(3);
    });
    sim->stepProcessMt(0);
    sim->finishMtStep(); // lets go of the other thread if it still waits for jobs
    third.join();

    sim->stepBeginSt(kDt);
    ASSERT_EQ(world->m_activeSimulationIslands.getSize(), 8);
    hkJobThreadQueue& queue = sim->getJobQueue();
    std::vector<int> order;
    for (int i = 0; i < 8; ++i) {
        hkJobRingBuffer& ring = queue.getData().queues[0];
        ASSERT_EQ(ring.count, 1);
        hkJob queued, out;
        hkJobThreadQueue::popJobFront(ring, queued);
        const int stays = hkpMultiThreadedSimulation::onDynamicsJobTaken(queue, queue.getData(), queued, out);
        hkpIntegrateJob taken(0);
        hkpFromQueueJob(out, taken);
        EXPECT_EQ(taken.m_island, world->m_activeSimulationIslands[taken.m_firstIsland]);
        order.push_back(taken.m_firstIsland);
        if (stays) {
            hkJobThreadQueue::pushJobFront(ring, queued);
        }
    }
    EXPECT_EQ(order, (std::vector<int>{0, 4, 1, 2, 3, 5, 6, 7}));
    sim->stepProcessMt(0);
    sim->finishMtStep();
    delete world;
    shape->removeReference();
}

// Which thread collided each island of a step.
struct CollidingThreads : hkpIslandPostCollideListener {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    void postCollideCallback(hkpSimulationIsland*, const hkpStepTimes&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(std::this_thread::get_id());
    }
};

TEST(MultiThreadedSimulation, AStepWithFewerBodiesThanTheLeastForThreadsRunsOnTheFirstThreadAlone)
{
    // Eight falling spheres, eight islands. A worker joins each step before the first thread
    // takes any job: in a shared step it runs every job, in a step kept on one thread it
    // returns at once and leaves them all to the first thread. Either way the spheres move
    // the same, bit for bit.
    struct Case {
        int least;
        bool spread;
    };
    std::vector<hkVector4> reference;
    for (const Case c : {Case{9, false}, Case{8, true}, Case{0, true}, Case{1000000, false}}) {
        SCOPED_TRACE(::testing::Message() << "least " << c.least);
        Env env;
        hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
        hkpWorldCinfo info = multiThreadedInfo();
        info.m_processToisMultithreaded = false;
        info.m_gravity = hkVector4(0, -9.81f, 0);
        hkpWorld* world = new hkpWorld(info);
        std::vector<hkpRigidBody*> bodies;
        for (int i = 0; i < 8; ++i) {
            bodies.push_back(addBodyAt(world, shape, hkVector4(10.0f * float(i), 0, 0)));
        }
        hkpMultiThreadedSimulation* sim = mtSim(world);
        EXPECT_EQ(sim->getMinBodiesForThreads(), int(hkpMultiThreadedSimulation::DEFAULT_MIN_BODIES_FOR_THREADS));
        sim->setMinBodiesForThreads(c.least);
        CollidingThreads seen;
        world->addIslandPostCollideListener(&seen);
        std::thread::id worker;
        for (int s = 0; s < 5; ++s) {
            seen.threads.clear();
            sim->stepBeginSt(kDt);
            ASSERT_EQ(world->m_activeSimulationIslands.getSize(), 8);
            EXPECT_EQ(sim->isStepSpreadOverThreads(), c.spread);
            std::thread other([sim, &worker] {
                WorkerMemory mem;
                worker = std::this_thread::get_id();
                sim->stepProcessMt(1);
            });
            other.join();
            // The step's integrate job is still queued only when the worker took nothing.
            EXPECT_EQ(sim->getJobQueue().getData().queues[0].count, c.spread ? 0 : 1);
            sim->stepProcessMt(0);
            sim->finishMtStep();
            ASSERT_EQ(seen.threads.size(), 8u);
            for (const std::thread::id& id : seen.threads) {
                EXPECT_EQ(id, c.spread ? worker : std::this_thread::get_id()) << "step " << s;
            }
        }
        std::vector<hkVector4> positions;
        for (const hkpRigidBody* b : bodies) {
            positions.push_back(b->getPosition());
        }
        if (reference.empty()) {
            reference = positions;
            EXPECT_LT(bodies[0]->getLinearVelocity()(1), 0.0f);
        } else {
            EXPECT_EQ(std::memcmp(positions.data(), reference.data(), positions.size() * sizeof(hkVector4)), 0);
        }
        world->removeIslandPostCollideListener(&seen);
        delete world;
        shape->removeReference();
    }
}

TEST(MultiThreadedSimulation, AStepUsesNoMoreThreadsThanTheProcessHasCores)
{
    // Eight falling spheres, eight islands, every step shared by its size. Tokens 3, 2 and 1
    // join each step, one after the other, before the first thread takes any job: on one core
    // they all return at once and the first thread runs every job; on two only token 1 takes
    // jobs (it runs them all); on four every token takes part. The spheres move the same, bit
    // for bit, however many threads took part.
    struct Case {
        int processors;
        bool spread;
        int threadsInStep;
        int workerTakingJobs; // the token that collides the islands
    };
    std::vector<hkVector4> reference;
    for (const Case c : {Case{1, false, 1, 0}, Case{2, true, 2, 1}, Case{4, true, 4, 3}}) {
        SCOPED_TRACE(::testing::Message() << c.processors << " processors");
        const ProcessorCountOverride processors(c.processors);
        Env env;
        hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
        hkpWorldCinfo info = multiThreadedInfo();
        info.m_processToisMultithreaded = false;
        info.m_gravity = hkVector4(0, -9.81f, 0);
        hkpWorld* world = new hkpWorld(info);
        std::vector<hkpRigidBody*> bodies;
        for (int i = 0; i < 8; ++i) {
            bodies.push_back(addBodyAt(world, shape, hkVector4(10.0f * float(i), 0, 0)));
        }
        hkpMultiThreadedSimulation* sim = mtSim(world);
        sim->setMinBodiesForThreads(0);
        CollidingThreads seen;
        world->addIslandPostCollideListener(&seen);
        for (int s = 0; s < 5; ++s) {
            seen.threads.clear();
            sim->stepBeginSt(kDt);
            ASSERT_EQ(world->m_activeSimulationIslands.getSize(), 8);
            EXPECT_EQ(sim->isStepSpreadOverThreads(), c.spread);
            std::thread::id ids[4] = {std::this_thread::get_id()};
            for (int token = 3; token >= 1; --token) {
                std::thread other([sim, token, &ids] {
                    WorkerMemory mem;
                    ids[token] = std::this_thread::get_id();
                    sim->stepProcessMt(token);
                });
                other.join();
            }
            sim->stepProcessMt(0);
            EXPECT_EQ(sim->getNumThreadsInStep(), c.threadsInStep) << "step " << s;
            sim->finishMtStep();
            ASSERT_EQ(seen.threads.size(), 8u);
            for (const std::thread::id& id : seen.threads) {
                EXPECT_EQ(id, ids[c.workerTakingJobs]) << "step " << s;
            }
        }
        std::vector<hkVector4> positions;
        for (const hkpRigidBody* b : bodies) {
            positions.push_back(b->getPosition());
        }
        if (reference.empty()) {
            reference = positions;
            EXPECT_LT(bodies[0]->getLinearVelocity()(1), 0.0f);
        } else {
            EXPECT_EQ(std::memcmp(positions.data(), reference.data(), positions.size() * sizeof(hkVector4)), 0);
        }
        world->removeIslandPostCollideListener(&seen);
        delete world;
        shape->removeReference();
    }
}

TEST(MultiThreadedSimulation, ThreadsPastTheProcessorCountReturnFromStepDeltaTimeOnceTheStepsJobsAreDone)
{
    // Three threads step a world shared by its size on two processors: the thread past the
    // count takes no job and comes back only after the step's islands were collided.
    const ProcessorCountOverride processors(2);
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(multiThreadedInfo());
    hkpMultiThreadedSimulation* sim = mtSim(world);
    sim->setMinBodiesForThreads(0);
    hkpRigidBody* body = addBody(world, shape, hkpMotion::MOTION_DYNAMIC);
    auto* action = hkCreateObject<WaitForTokens>(body, sim, 3);
    world->addAction(action);
    action->removeReference();
    struct Collided : hkpIslandPostCollideListener {
        std::atomic<int> calls{0};
        void postCollideCallback(hkpSimulationIsland*, const hkpStepTimes&) override { ++calls; }
    } collided;
    world->addIslandPostCollideListener(&collided);
    for (int s = 0; s < 3; ++s) {
        collided.calls = 0;
        int tokens[3] = {-1, -1, -1};
        int seenAtReturn[3] = {-1, -1, -1};
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i) {
            threads.emplace_back([&, i] {
                WorkerMemory mem;
                sim->stepDeltaTime(kDt, tokens[i]);
                seenAtReturn[i] = collided.calls.load();
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_TRUE(sim->isStepSpreadOverThreads());
        EXPECT_LE(sim->getNumThreadsInStep(), 2);
        for (int i = 0; i < 3; ++i) {
            if (tokens[i] == 2) {
                EXPECT_EQ(seenAtReturn[i], 1) << "step " << s;
            }
        }
        EXPECT_EQ(sim->getNumThreadTokens(), 0);
    }
    world->removeIslandPostCollideListener(&collided);
    world->removeAction(action);
    delete world;
    shape->removeReference();
}

TEST(MultiThreadedSimulation, TheWorldForwardsTheStagesToAMultithreadedSimulationOnly)
{
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    struct Case {
        int type;
        bool forwards;
    };
    for (const Case c : {Case{hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED, true},
                         Case{hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, false}}) {
        hkpWorldCinfo info = multiThreadedInfo();
        info.m_simulationType = int8_t(c.type);
        hkpWorld* world = new hkpWorld(info);
        addBody(world, shape, hkpMotion::MOTION_DYNAMIC);
        const float psi0 = world->getCurrentPsiTime();
        EXPECT_EQ(world->getJobQueue() != nullptr, c.forwards);
        world->setMultithreadConfig(12);
        EXPECT_EQ(world->getMultithreadConfig(), c.forwards ? 12 : 0);
        EXPECT_EQ(world->getThreadToken(), 0);
        world->resetThreadTokens();
        world->stepBeginSt(kDt);
        world->stepProcessMt(0);
        world->finishMtStep();
        EXPECT_FLOAT_EQ(world->getCurrentPsiTime(), c.forwards ? psi0 + kDt : psi0);
        delete world;
    }
    shape->removeReference();
}

TEST(MultiThreadedSimulation, AFullRingOfEightJobsGrowsToSixteenWithTheNewJobFirst)
{
    Env env;
    hkpJobRing ring;
    for (int i = 0; i < 8; ++i) {
        hkpDynamicsJob job(JOB_BROADPHASE);
        job.m_field = uint16_t(i);
        hkJobThreadQueue::pushJobBack(ring, hkpToQueueJob(job));
    }
    ASSERT_EQ(ring.capacity, 8);
    hkpDynamicsJob front(JOB_INTEGRATE);
    front.m_field = 100;
    hkJobThreadQueue::pushJobFront(ring, hkpToQueueJob(front));
    EXPECT_EQ(ring.capacity, 16);
    EXPECT_EQ(ring.count, 9);
    std::vector<int> order;
    while (ring.count > 0) {
        hkJob out;
        hkJobThreadQueue::popJobFront(ring, out);
        hkpDynamicsJob job(JOB_INTEGRATE);
        hkpFromQueueJob(out, job);
        order.push_back(job.m_field);
    }
    EXPECT_EQ(order, (std::vector<int>{100, 0, 1, 2, 3, 4, 5, 6, 7}));
    hkJobThreadQueue::freeJobBuffer(ring);
}

} // namespace
