#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/WorkerThreadMemory.h"
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"
#include "physics/dynamics/world/hkpDeferredConstraintOwner.h"
#include "physics/dynamics/world/hkpMultiThreadedSimulation.h"

using namespace dynamics_test;

namespace {

// What the island looks like at the moment a contact point is added.
struct AddObserver : hkpCollisionListener {
    int adds = 0;
    hkpConstraintInstance* constraint = nullptr;
    hkpSimulationIsland* ownerAtAdd = nullptr;
    int islandConstraintsAtAdd = -1;
    void contactPointAddedCallback(hkpContactAddedEvent& e) override
    {
        ++adds;
        constraint = static_cast<hkpDynamicsContactMgr*>(e.m_contactMgr)->getContactConstraint();
        ownerAtAdd = constraint->m_owner;
        hkpEntity* body = constraint->m_entities[0]->isFixed() ? constraint->m_entities[1] : constraint->m_entities[0];
        islandConstraintsAtAdd = body->m_simulationIsland->m_numConstraints;
    }
};

// A ball resting on a fixed ground box, in a world of the given simulation type.
struct RestingBall {
    Env env;
    hkpBoxShape* groundShape = hkCreateObject<hkpBoxShape>(hkVector4(10, 0.5f, 10), 0.0f);
    hkpSphereShape* ballShape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world;
    hkpRigidBody* ball;
    AddObserver observer;

    explicit RestingBall(int simulationType)
    {
        hkpWorldCinfo info = discreteInfo();
        info.m_simulationType = hkpWorldCinfo::SimulationType(simulationType);
        info.m_gravity = hkVector4(0, -9.81f, 0);
        world = new hkpWorld(info);
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        addBodyAt(world, groundShape, hkVector4(0, -0.5f, 0), hkpMotion::MOTION_FIXED);
        ball = addBodyAt(world, ballShape, hkVector4(0, 0.5f, 0));
        world->addCollisionListener(&observer);
    }
    ~RestingBall()
    {
        delete world;
        groundShape->removeReference();
        ballShape->removeReference();
    }
    hkpSimulationIsland* island() const { return ball->m_simulationIsland; }
};

TEST(MultiThreadedCollide, ContactConstraintsFromANarrowPhaseJobJoinTheIslandOnlyWhenTheJobCommits)
{
    RestingBall mt(hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED);
    auto* sim = static_cast<hkpMultiThreadedSimulation*>(mt.world->m_simulation);
    sim->stepBeginSt(kDt);
    sim->stepProcessMt(0);
    sim->finishMtStep();
    ASSERT_EQ(mt.observer.adds, 1);
    // While the job ran, the constraint was only recorded by the job's owner.
    EXPECT_EQ(mt.observer.ownerAtAdd, nullptr);
    EXPECT_EQ(mt.observer.islandConstraintsAtAdd, 0);
    // After the step it is in the ball's island with its rows accounted.
    hkpConstraintInstance* c = mt.observer.constraint;
    ASSERT_EQ(c->m_owner, mt.island());
    EXPECT_EQ(mt.island()->m_numConstraints, 1);
    ASSERT_NE(c->m_internal, nullptr);
    EXPECT_EQ(mt.island()->m_constraintInfo.m_sizeOfSchemas, int(c->m_internal->m_sizeOfSchemas));

    // The continuous simulation adds it at once; both end the step with the same record,
    // including the callback request made while the point was added.
    RestingBall st(hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS);
    st.world->stepDeltaTime(kDt);
    ASSERT_EQ(st.observer.adds, 1);
    EXPECT_EQ(st.observer.ownerAtAdd, st.island());
    EXPECT_EQ(st.observer.islandConstraintsAtAdd, 1);
    hkpConstraintInstance* sc = st.observer.constraint;
    ASSERT_NE(sc->m_internal, nullptr);
    EXPECT_EQ(sc->m_internal->m_callbackRequest, c->m_internal->m_callbackRequest);
    EXPECT_EQ(sc->m_internal->m_sizeOfSchemas, c->m_internal->m_sizeOfSchemas);
    EXPECT_EQ(st.island()->m_constraintInfo.m_sizeOfSchemas, mt.island()->m_constraintInfo.m_sizeOfSchemas);
    EXPECT_EQ(st.island()->m_constraintInfo.m_numSolverResults, mt.island()->m_constraintInfo.m_numSolverResults);
}

TEST(MultiThreadedCollide, DeferredOwnerCancelsOppositeCommandsAndAppliesTheRestAtCommit)
{
    RestingBall mt(hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED);
    mt.world->stepDeltaTime(kDt);
    hkpConstraintInstance* c = mt.observer.constraint;
    hkpSimulationIsland* island = mt.island();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->m_owner, island);

    hkpDeferredConstraintOwner owner(island);
    // A remove and an add of the same constraint within one job cancel.
    owner.removeConstraintFromOwner(c);
    ASSERT_EQ(owner.getNumCommands(), 1);
    EXPECT_EQ(owner.getCommand(0).m_type, uint32_t(hkpConstraintOwnerCommand::REMOVE_CONSTRAINT));
    EXPECT_EQ(c->m_owner, island) << "nothing changes before the commit";
    owner.addConstraintToOwner(c);
    EXPECT_EQ(owner.getNumCommands(), 0);
    owner.commit();
    EXPECT_EQ(c->m_owner, island);
    EXPECT_EQ(island->m_numConstraints, 1);

    // A recorded remove leaves the island at the commit.
    owner.removeConstraintFromOwner(c);
    EXPECT_EQ(island->m_numConstraints, 1);
    owner.commit();
    EXPECT_EQ(c->m_owner, nullptr);
    EXPECT_EQ(island->m_numConstraints, 0);
    EXPECT_EQ(island->m_constraintInfo.m_sizeOfSchemas, 0);
    EXPECT_EQ(island->m_constraintInfo.m_numSolverResults, 0);

    // A request made while the add is pending reaches the record the commit creates.
    owner.addConstraintToOwner(c);
    owner.addConstraintToOwner(c); // the second add of the same constraint is not recorded again
    owner.addCallbackRequest(c, hkpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT);
    ASSERT_EQ(owner.getNumCommands(), 1);
    EXPECT_EQ(owner.getCommand(0).m_callbackRequest, uint32_t(hkpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT));
    EXPECT_EQ(c->m_owner, nullptr);
    owner.commit();
    ASSERT_EQ(c->m_owner, island);
    EXPECT_EQ(island->m_numConstraints, 1);
    ASSERT_NE(c->m_internal, nullptr);
    EXPECT_NE(c->m_internal->m_callbackRequest & hkpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT, 0);
    EXPECT_EQ(island->m_constraintInfo.m_sizeOfSchemas, int(c->m_internal->m_sizeOfSchemas));
    EXPECT_EQ(owner.getNumCommands(), 0);

    // The ball goes on resting on the ground.
    for (int s = 0; s < 30; ++s) {
        mt.world->stepDeltaTime(kDt);
    }
    EXPECT_NEAR(mt.ball->getPosition()(1), 0.5f, 0.05f);
}

// Two boxes on the ground whose joint is removed, stepped on `threads` threads with islands of
// at least `multithreadConfig` bodies or constraints solved through jacobian tasks; returns the
// boxes' final positions and velocities.
std::vector<float> splitJointedBoxes(int multithreadConfig, int threads)
{
    Env env;
    hkpWorldCinfo info = discreteInfo();
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
    info.m_gravity = hkVector4(0, -9.81f, 0);
    info.m_minDesiredIslandSize = 0;
    hkpWorld* world = new hkpWorld(info);
    hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
    auto* sim = static_cast<hkpMultiThreadedSimulation*>(world->m_simulation);
    sim->setMultithreadConfig(multithreadConfig);
    sim->setMinBodiesForThreads(0);
    hkpBoxShape* groundShape = hkCreateObject<hkpBoxShape>(hkVector4(10, 0.5f, 10), 0.0f);
    hkpBoxShape* boxShape = hkCreateObject<hkpBoxShape>(hkVector4(0.4f, 0.4f, 0.4f), 0.0f);
    BallSocketData* bar = hkCreateObject<BallSocketData>(hkVector4(2, 0, 0), hkVector4(-2, 0, 0));
    addBodyAt(world, groundShape, hkVector4(0, -0.5f, 0), hkpMotion::MOTION_FIXED);
    hkpRigidBody* left = addBodyAt(world, boxShape, hkVector4(-2, 0.4f, 0));
    hkpRigidBody* right = addBodyAt(world, boxShape, hkVector4(2, 0.4f, 0));
    hkpConstraintInstance* joint = hkCreateObject<hkpConstraintInstance>(left, right, bar);
    world->addConstraint(joint);
    auto step = [&] {
        sim->stepBeginSt(kDt);
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t) {
            workers.emplace_back([sim, t] {
                WorkerMemory mem;
                sim->stepProcessMt(t);
            });
        }
        sim->stepProcessMt(0);
        sim->finishMtStep();
        for (std::thread& w : workers) {
            w.join();
        }
    };
    for (int s = 0; s < 4; ++s) {
        step();
    }
    EXPECT_EQ(left->m_simulationIsland, right->m_simulationIsland);
    world->removeConstraint(joint);
    joint->removeReference();
    EXPECT_TRUE(left->m_simulationIsland->m_splitCheckRequested);
    // The split comes within eight steps, from the island's integrate job or, for an island
    // solved through jacobian tasks, from a split job running beside its solve.
    for (int s = 0; s < 8 && left->m_simulationIsland == right->m_simulationIsland; ++s) {
        step();
    }
    EXPECT_NE(left->m_simulationIsland, right->m_simulationIsland);
    for (int s = 0; s < 30; ++s) {
        step();
    }
    const hkArray<hkpSimulationIsland*>& active = world->m_activeSimulationIslands;
    EXPECT_EQ(active.getSize(), 2);
    for (int i = 0; i < 2 && i < active.getSize(); ++i) {
        EXPECT_EQ(int(active[i]->m_storageIndex), i);
        EXPECT_EQ(active[i]->m_entities.getSize(), 1);
        // Each part keeps colliding with the ground on its own: one contact constraint each.
        EXPECT_EQ(active[i]->m_numConstraints, 1);
        EXPECT_EQ(active[i]->m_agentTrack.getNumEntries(), 1);
    }
    // Islands split off are ordered by their first bodies' uids.
    if (active.getSize() == 2) {
        EXPECT_LT(active[0]->m_entities[0]->getUid(), active[1]->m_entities[0]->getUid());
    }
    EXPECT_NEAR(left->getPosition()(1), 0.4f, 0.05f);
    EXPECT_NEAR(right->getPosition()(1), 0.4f, 0.05f);
    std::vector<float> out;
    for (const hkpRigidBody* b : {left, right}) {
        for (int k = 0; k < 3; ++k) {
            out.push_back(b->getPosition()(k));
            out.push_back(b->getLinearVelocity()(k));
        }
    }
    delete world;
    bar->removeReference();
    boxShape->removeReference();
    groundShape->removeReference();
    return out;
}

TEST(MultiThreadedCollide, AnIslandSplitDuringItsStepCollidesAsTwoIslands)
{
    // Solved by one job (split inside its integrate job) or through jacobian tasks (split by a
    // job of its own while the solve runs on the task's copy of the bodies), on one and four
    // threads. One thread repeats itself bit for bit.
    for (const int config : {int(hkpMultiThreadedSimulation::DEFAULT_MULTITHREAD_CONFIG), 1}) {
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << "config " << config << ", threads " << threads);
            const std::vector<float> a = splitJointedBoxes(config, threads);
            if (threads == 1) {
                const std::vector<float> b = splitJointedBoxes(config, threads);
                EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
            }
        }
    }
}

// Fast bodies in a cluster shot at a thin fixed wall, stepped by the multithreaded simulation
// on `threads` threads; the narrow phases of the impacts' handling run as jobs of at most
// `perPiece` agents when `inJobs` is set.
struct Bullets {
    Env env;
    hkpSphereShape* sphere = hkCreateObject<hkpSphereShape>(0.3f);
    hkpBoxShape* wallShape = hkCreateObject<hkpBoxShape>(hkVector4(0.05f, 20, 20), 0.0f);
    hkpWorld* world;
    std::vector<hkpRigidBody*> bodies;

    Bullets(bool inJobs, int perPiece)
    {
        hkpWorldCinfo info = discreteInfo();
        info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
        info.m_gravity = hkVector4(0, 0, 0);
        info.m_processToisMultithreaded = inJobs;
        info.m_maxEntriesPerToiCollideTask = perPiece;
        world = new hkpWorld(info);
        static_cast<hkpMultiThreadedSimulation*>(world->m_simulation)->setMinBodiesForThreads(0);
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        addBodyAt(world, wallShape, hkVector4(0, 0, 0), hkpMotion::MOTION_FIXED);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < 24; ++i) {
            hkpRigidBodyCinfo bi;
            bi.m_shape = sphere;
            bi.m_motionType = hkpMotion::MOTION_SPHERE_INERTIA;
            bi.m_mass = 1.0f;
            bi.m_inertiaTensor.setDiagonal(0.1f, 0.1f, 0.1f);
            // Close together, so that the handling of an impact meets neighbours' agents.
            bi.m_position = hkVector4(-3.0f + 0.5f * u(rng), 2.0f * u(rng), 2.0f * u(rng));
            bi.m_qualityType = 6; // bullet
            bi.m_linearVelocity = hkVector4(150.0f + 50.0f * u(rng), 2.0f * u(rng), 2.0f * u(rng));
            bi.m_maxLinearVelocity = 400.0f;
            hkpRigidBody* b = hkCreateObject<hkpRigidBody>(bi);
            world->addEntity(b);
            b->removeReference();
            bodies.push_back(b);
        }
    }
    ~Bullets()
    {
        delete world;
        sphere->removeReference();
        wallShape->removeReference();
    }
    hkpMultiThreadedSimulation* sim() { return static_cast<hkpMultiThreadedSimulation*>(world->m_simulation); }
    void step(int threads)
    {
        hkpMultiThreadedSimulation* s = sim();
        s->stepBeginSt(kDt);
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t) {
            workers.emplace_back([s, t] {
                WorkerMemory mem;
                s->stepProcessMt(t);
            });
        }
        s->stepProcessMt(0);
        s->finishMtStep();
        for (std::thread& w : workers) {
            w.join();
        }
    }
    std::vector<float> state() const
    {
        std::vector<float> out;
        for (const hkpRigidBody* b : bodies) {
            for (int k = 0; k < 3; ++k) {
                out.push_back(b->getPosition()(k));
                out.push_back(b->getLinearVelocity()(k));
            }
        }
        return out;
    }
};

TEST(MultiThreadedCollide, ImpactsHandledWithNarrowPhaseJobsStopFastBodiesAtAThinWall)
{
    // One agent per job on four threads; the same handled on one thread as jobs and without
    // jobs (the continuous simulation's narrow phases) moves the bodies identically.
    struct Case {
        bool inJobs;
        int perPiece;
        int threads;
    };
    std::vector<float> reference;
    for (const Case c : {Case{false, 1, 1}, Case{true, 1, 1}, Case{true, 2, 1}, Case{true, 1, 4}}) {
        SCOPED_TRACE(::testing::Message() << "jobs " << c.inJobs << ", " << c.perPiece << " per piece, " << c.threads
                                          << " threads");
        Bullets f(c.inJobs, c.perPiece);
        for (int s = 0; s < 20; ++s) {
            f.step(c.threads);
            for (size_t i = 0; i < f.bodies.size(); ++i) {
                ASSERT_LT(f.bodies[i]->getPosition()(0), 0.0f) << "body " << i << " step " << s;
            }
            ASSERT_FALSE(f.sim()->getJobQueue().getData().moreJobsMayArrive);
        }
        EXPECT_GE(f.sim()->m_toiCounter, 24);
        if (c.threads == 1) {
            const std::vector<float> st = f.state();
            if (reference.empty()) {
                reference = st;
            } else {
                ASSERT_EQ(st.size(), reference.size());
                EXPECT_EQ(std::memcmp(st.data(), reference.data(), st.size() * sizeof(float)), 0);
            }
        }
    }
}

// Every island post-collide call: the island, what its constraints were at the call, and
// whether another call was running at the same time.
struct IslandCollideRecorder : hkpIslandPostCollideListener {
    std::mutex mutex;
    std::atomic<int> inside{0};
    bool overlapped = false;
    std::vector<std::pair<hkpSimulationIsland*, int>> calls;
    float endTime = 0.0f;
    bool sameTimes = true;
    void postCollideCallback(hkpSimulationIsland* island, const hkpStepTimes& st) override
    {
        if (inside.fetch_add(1) != 0) {
            overlapped = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back(island, island->m_numConstraints);
            sameTimes = sameTimes && st.m_endTime == endTime;
        }
        inside.fetch_sub(1);
    }
};

// Single balls resting on the ground (one agent each), a row of touching balls whose agents
// fill several sectors, and a ball high in the air without agents.
struct CollidingIslands {
    Env env;
    hkpBoxShape* groundShape = hkCreateObject<hkpBoxShape>(hkVector4(30, 0.5f, 30), 0.0f);
    hkpSphereShape* ballShape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world;
    std::vector<hkpRigidBody*> singles;
    IslandCollideRecorder recorder;

    explicit CollidingIslands(int simulationType)
    {
        hkpWorldCinfo info = discreteInfo();
        info.m_simulationType = hkpWorldCinfo::SimulationType(simulationType);
        info.m_gravity = hkVector4(0, -9.81f, 0);
        info.m_enableDeactivation = false;
        info.m_maxSectorsPerCollideTask = 1;
        info.m_minDesiredIslandSize = 0;
        world = new hkpWorld(info);
        if (auto* sim = world->getMultiThreadedSimulation()) {
            sim->setMinBodiesForThreads(0);
        }
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        addBodyAt(world, groundShape, hkVector4(0, -0.5f, 0), hkpMotion::MOTION_FIXED);
        for (int i = 0; i < 4; ++i) {
            singles.push_back(addBodyAt(world, ballShape, hkVector4(-20.0f + 4.0f * float(i), 0.5f, -10)));
        }
        for (int i = 0; i < 10; ++i) {
            addBodyAt(world, ballShape, hkVector4(-5.0f + 0.95f * float(i), 0.5f, 10));
        }
        addBodyAt(world, ballShape, hkVector4(20, 25, 20));
        world->addIslandPostCollideListener(&recorder);
    }
    ~CollidingIslands()
    {
        world->removeIslandPostCollideListener(&recorder);
        delete world;
        groundShape->removeReference();
        ballShape->removeReference();
    }
    // One step on `threads` threads (0: the world's own stepDeltaTime); the islands collided.
    std::vector<hkpSimulationIsland*> step(int threads)
    {
        recorder.calls.clear();
        recorder.endTime = world->getCurrentPsiTime() + kDt;
        std::vector<hkpSimulationIsland*> islands(world->m_activeSimulationIslands.begin(),
                                                  world->m_activeSimulationIslands.end());
        if (threads == 0) {
            world->stepDeltaTime(kDt);
            return islands;
        }
        auto* sim = static_cast<hkpMultiThreadedSimulation*>(world->m_simulation);
        sim->stepBeginSt(kDt);
        islands.assign(world->m_activeSimulationIslands.begin(), world->m_activeSimulationIslands.end());
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t) {
            workers.emplace_back([sim, t] {
                WorkerMemory mem;
                sim->stepProcessMt(t);
            });
        }
        sim->stepProcessMt(0);
        sim->finishMtStep();
        for (std::thread& w : workers) {
            w.join();
        }
        return islands;
    }
};

TEST(MultiThreadedCollide, IslandPostCollideListenersAreCalledOncePerIslandAfterItsNarrowPhase)
{
    // The continuous simulation's collide calls them once per active island after the
    // island's narrow phase; the multithreaded step does the same whether an island has no
    // agents, one narrow-phase job or one cut into pieces, one island at a time.
    for (const int threads : {0, 1, 4}) {
        SCOPED_TRACE(::testing::Message() << "threads " << threads);
        CollidingIslands f(threads == 0 ? hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS
                                        : hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED);
        bool sawPieces = false;
        for (int s = 0; s < 12; ++s) {
            const std::vector<hkpSimulationIsland*> islands = f.step(threads);
            ASSERT_EQ(f.recorder.calls.size(), islands.size()) << "step " << s;
            for (hkpSimulationIsland* island : islands) {
                int seen = 0;
                for (const auto& c : f.recorder.calls) {
                    seen += c.first == island ? 1 : 0;
                }
                EXPECT_EQ(seen, 1) << "step " << s;
            }
            // A single ball's contact has joined its island when the listener sees it.
            for (const auto& c : f.recorder.calls) {
                for (hkpRigidBody* b : f.singles) {
                    if (c.first == b->m_simulationIsland) {
                        EXPECT_EQ(c.second, 1) << "step " << s;
                    }
                }
                if (threads != 0 && c.first->m_agentTrack.m_sectors.getSize() > 1) {
                    sawPieces = true;
                }
            }
        }
        EXPECT_TRUE(f.recorder.sameTimes);
        EXPECT_FALSE(f.recorder.overlapped);
        if (threads != 0) {
            EXPECT_TRUE(sawPieces);
        }
    }
}

// This thread's memory over a main memory that can be told to refuse requests, installed while
// it lives.
struct RefusableThreadMemory {
    struct Main : collide_test::MallocMemory {
        bool refuse = false;
        bool hasMemoryAvailable(int) override { return !refuse; }
    } main;
    hkThreadMemory memory;
    std::vector<char> stack;
    hkThreadMemory* previous;
    RefusableThreadMemory() : memory(&main, 64), stack(1 << 20)
    {
        previous = hkThreadMemory::getInstancePtr();
        previous->addReference();
        hkThreadMemory::replaceInstance(&memory);
        memory.removeReference();
        memory.setStackArea(stack.data(), int(stack.size()));
    }
    ~RefusableThreadMemory()
    {
        memory.addReference();
        hkThreadMemory::replaceInstance(previous);
        previous->removeReference();
        memory.releaseCachedMemory();
    }
};

TEST(MultiThreadedCollide, ANarrowPhaseJobRunningOutOfMemoryStopsAndTheStepReportsIt)
{
    // Ten balls resting on the ground in one island: ten agents, in one narrow-phase job or
    // cut into pieces of one sector. While memory is refused each job stops after its first
    // agent, no island post-collide listener is called and the step reports the failure;
    // once memory is back the next step processes every agent.
    for (const int maxSectors : {100, 1}) {
        SCOPED_TRACE(::testing::Message() << "sectors per piece " << maxSectors);
        Env env;
        RefusableThreadMemory mem;
        hkpWorldCinfo info = discreteInfo();
        info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
        info.m_gravity = hkVector4(0, -9.81f, 0);
        info.m_maxSectorsPerCollideTask = maxSectors;
        hkpWorld* world = new hkpWorld(info);
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        hkpBoxShape* groundShape = hkCreateObject<hkpBoxShape>(hkVector4(30, 0.5f, 30), 0.0f);
        hkpSphereShape* ballShape = hkCreateObject<hkpSphereShape>(0.5f);
        addBodyAt(world, groundShape, hkVector4(0, -0.5f, 0), hkpMotion::MOTION_FIXED);
        std::vector<hkpRigidBody*> balls;
        for (int i = 0; i < 10; ++i) {
            balls.push_back(addBodyAt(world, ballShape, hkVector4(-20.0f + 4.0f * float(i), 0.5f, 0)));
        }
        IslandCollideRecorder recorder;
        world->addIslandPostCollideListener(&recorder);
        auto* sim = static_cast<hkpMultiThreadedSimulation*>(world->m_simulation);
        hkpSimulationIsland* island = balls[0]->m_simulationIsland;
        ASSERT_EQ(island->m_agentTrack.getNumEntries(), 10);
        const int pieces = maxSectors == 1 ? island->m_agentTrack.m_sectors.getSize() : 1;

        mem.main.refuse = true;
        EXPECT_EQ(sim->stepDeltaTime(kDt), HK_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE);
        EXPECT_TRUE(recorder.calls.empty());
        // Only the first agent of each job made its contact.
        EXPECT_LE(balls[0]->m_simulationIsland->m_numConstraints, pieces);
        EXPECT_LT(balls[0]->m_simulationIsland->m_numConstraints, 10);

        mem.main.refuse = false;
        recorder.endTime = world->getCurrentPsiTime() + kDt;
        EXPECT_EQ(sim->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
        EXPECT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(balls[0]->m_simulationIsland->m_numConstraints, 10);
        for (hkpRigidBody* b : balls) {
            EXPECT_NEAR(b->getPosition()(1), 0.5f, 0.02f);
        }
        world->removeIslandPostCollideListener(&recorder);
        delete world;
        groundShape->removeReference();
        ballShape->removeReference();
    }
}

} // namespace
