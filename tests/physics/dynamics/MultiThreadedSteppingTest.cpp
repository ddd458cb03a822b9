#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/collide/broadphase/hkp3AxisSweep.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/WorkerThreadMemory.h"
#include "physics/dynamics/world/hkpIslandIntegrate.h"
#include "physics/dynamics/world/hkpJacobianTask.h"
#include "physics/dynamics/world/hkpWorldListeners.h"
#include "physics/solver/hkpSolverExport.h"
#include "physics/dynamics/world/hkpMultiThreadedSimulation.h"

using namespace dynamics_test;

namespace {

hkpEntity* entityOf(const hkpLinkedCollidable* c)
{
    return static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(c));
}

// Clusters of boxes and spheres falling onto a ground box, some joined by ball-and-socket
// constraints; between steps bodies leave and join. Everything is drawn from the seed.
struct SteppingScene {
    Env env;
    std::mt19937 rng;
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(0.4f, 0.4f, 0.4f), 0.0f);
    hkpSphereShape* sphere = hkCreateObject<hkpSphereShape>(0.4f);
    hkpBoxShape* groundShape = hkCreateObject<hkpBoxShape>(hkVector4(60, 0.5f, 60), 0.0f);
    BallSocketData* joint = hkCreateObject<BallSocketData>(hkVector4(0, 0.45f, 0), hkVector4(0, -0.45f, 0));
    hkpWorld* world;
    std::vector<hkpRigidBody*> bodies; // the movable bodies in the world

    // maxSectorsPerCollideTask 1 cuts the narrow phase of every island with more than four
    // agents into pieces.
    explicit SteppingScene(unsigned seed, int maxSectorsPerCollideTask = 4) : rng(seed)
    {
        hkpWorldCinfo info = discreteInfo();
        info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
        info.m_minDesiredIslandSize = 0;
        info.m_maxSectorsPerCollideTask = maxSectorsPerCollideTask;
        info.m_gravity = hkVector4(0, -9.81f, 0);
        world = new hkpWorld(info);
        // The scene is small: its steps are shared by the threads only when told to.
        sim()->setMinBodiesForThreads(0);
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        addBodyAt(world, groundShape, hkVector4(0, -0.5f, 0), hkpMotion::MOTION_FIXED);
        const int clusters = 3 + int(rng() % 5);
        for (int c = 0; c < clusters; ++c) {
            // Close together, so that falling stacks and dropped bodies meet other islands.
            const float x = -6.0f + 12.0f * float(rng() % 1000) / 1000.0f;
            const float z = -6.0f + 12.0f * float(rng() % 1000) / 1000.0f;
            const int height = 1 + int(rng() % 6);
            const bool jointed = rng() % 3 == 0;
            hkpRigidBody* below = nullptr;
            for (int k = 0; k < height; ++k) {
                hkpRigidBody* b = dropAt(hkVector4(x + 0.05f * float(k), 0.45f + 0.9f * float(k), z));
                if (jointed && below) {
                    hkpConstraintInstance* ci = hkCreateObject<hkpConstraintInstance>(below, b, joint);
                    world->addConstraint(ci);
                    ci->removeReference();
                }
                below = b;
            }
        }
    }
    ~SteppingScene()
    {
        delete world;
        joint->removeReference();
        box->removeReference();
        sphere->removeReference();
        groundShape->removeReference();
    }
    hkpRigidBody* dropAt(const hkVector4& at)
    {
        hkpRigidBody* b = addBodyAt(world, rng() % 2 ? static_cast<const hkpShape*>(box) : sphere, at);
        bodies.push_back(b);
        return b;
    }
    hkpMultiThreadedSimulation* sim() { return static_cast<hkpMultiThreadedSimulation*>(world->m_simulation); }

    // One step shared by `threads` threads: the first begins and ends it.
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
    // Between steps a body leaves and another is dropped onto one of the others, whose island
    // it meets during a step.
    void churn()
    {
        if (bodies.size() > 4) {
            const size_t i = rng() % bodies.size();
            ASSERT_TRUE(world->removeEntity(bodies[i]));
            bodies.erase(bodies.begin() + long(i));
        }
        const hkVector4& target = bodies[rng() % bodies.size()]->getPosition();
        dropAt(hkVector4(target(0) + 0.2f, target(1) + 1.1f, target(2) - 0.2f));
    }

    // What the island bookkeeping promises after a step.
    void checkIslands()
    {
        int inIslands = 0;
        for (int which = 0; which < 2; ++which) {
            const hkArray<hkpSimulationIsland*>& arr =
                which == 0 ? world->m_activeSimulationIslands : world->m_inactiveSimulationIslands;
            for (int k = 0; k < arr.getSize(); ++k) {
                hkpSimulationIsland* isl = arr[k];
                ASSERT_EQ(isl->m_storageIndex, k);
                ASSERT_EQ(int(isl->m_isInActiveIslandsArray), which == 0 ? 1 : 0);
                ASSERT_GT(isl->m_entities.getSize(), 0);
                int constraints = 0;
                int schemaBytes = 0, solverResults = 0, elemTemps = 0;
                for (int e = 0; e < isl->m_entities.getSize(); ++e) {
                    hkpEntity* ent = isl->m_entities[e];
                    ASSERT_EQ(ent->m_simulationIsland, isl);
                    ASSERT_EQ(int(ent->m_storageIndex), e);
                    ASSERT_FALSE(ent->isFixed());
                    constraints += ent->m_constraintsMaster.getSize();
                    for (const hkpConstraintInternal& r : ent->m_constraintsMaster) {
                        schemaBytes += r.m_sizeOfSchemas;
                        solverResults += r.m_numSolverResults;
                        elemTemps += r.m_numSolverElemTemps;
                        ASSERT_EQ(r.m_constraint->m_owner, isl);
                        for (hkpEntity* side : r.m_entities) {
                            ASSERT_TRUE(side->isFixed() || side->m_simulationIsland == isl);
                        }
                    }
                }
                ASSERT_EQ(isl->m_numConstraints, constraints);
                // The island's account is the sum of its constraints' records.
                ASSERT_EQ(isl->m_constraintInfo.m_sizeOfSchemas, schemaBytes);
                ASSERT_EQ(isl->m_constraintInfo.m_numSolverResults, solverResults);
                ASSERT_EQ(isl->m_constraintInfo.m_numSolverElemTemps, elemTemps);
                for (int a = 0; a < isl->m_agentTrack.getNumEntries(); ++a) {
                    const hkpAgentNnEntry* entry = isl->m_agentTrack.getEntry(a);
                    for (const hkpLinkedCollidable* c : entry->m_collidable) {
                        hkpEntity* ent = entityOf(c);
                        ASSERT_TRUE(ent->isFixed() || ent->m_simulationIsland == isl)
                            << "an agent outside its bodies' island";
                    }
                }
                inIslands += isl->m_entities.getSize();
            }
        }
        ASSERT_EQ(inIslands, int(bodies.size()));
        // Bodies touching through an agent share an island (or one of them is fixed).
        for (hkpRigidBody* b : bodies) {
            for (int i = 0; i < b->m_collidable.m_collisionEntries.getSize(); ++i) {
                const hkpAgentNnEntry* entry = b->m_collidable.m_collisionEntries[i].m_agentEntry;
                hkpEntity* x = entityOf(entry->m_collidable[0]);
                hkpEntity* y = entityOf(entry->m_collidable[1]);
                ASSERT_TRUE(x->isFixed() || y->isFixed() || x->m_simulationIsland == y->m_simulationIsland);
            }
        }
        ASSERT_FALSE(sim()->isStepInProgress());
        ASSERT_EQ(sim()->getAddedPairs().getSize(), 0);
        ASSERT_EQ(sim()->getRemovedPairs().getSize(), 0);
    }

    // The solver batches of every island with constraints: batches of a group share no body.
    void checkBatches()
    {
        for (hkpSimulationIsland* isl : world->m_activeSimulationIslands) {
            if (isl->m_numConstraints == 0) {
                continue;
            }
            hkpIslandIntegrateTask task;
            hkpJacobianTasks::TaskList tasks;
            hkpJacobianTasks::BatchList batches;
            hkpJacobianTasks::buildJacobianTasks(isl, false, &task, tasks, batches);
            const hkpJacobianTask* t = task.m_jacobianTasks;
            const hkpSolverBatch* head = task.m_solverBatches;
            int size = task.m_firstBatchGroupSize;
            while (head) {
                std::set<int> used;
                for (int i = 0; i < size; ++i, t = t->m_next) {
                    std::set<int> mine;
                    for (int k = 0; k < t->m_numConstraints; ++k) {
                        for (int idx : {int(t->m_slots[k].m_accumulatorIndexA), int(t->m_slots[k].m_accumulatorIndexB)}) {
                            if (idx != 0) mine.insert(idx);
                        }
                    }
                    for (int idx : mine) {
                        ASSERT_TRUE(used.insert(idx).second) << "two batches of a group share body " << idx;
                    }
                }
                size = head->m_nextGroupSize;
                head = head->m_nextGroupHead;
            }
            hkpJacobianTasks::releaseTasks(&task);
        }
    }

    std::vector<float> state() const
    {
        std::vector<float> out;
        for (const hkpRigidBody* b : bodies) {
            const hkVector4& p = b->getPosition();
            const hkVector4& v = b->getLinearVelocity();
            for (int k = 0; k < 3; ++k) {
                out.push_back(p(k));
                out.push_back(v(k));
            }
        }
        return out;
    }
};

TEST(MultiThreadedStepping, RandomScenesKeepTheIslandsSoundOnOneTwoAndFourThreads)
{
    // With the configuration at 2 every island with a constraint is solved through jacobian
    // tasks.
    for (unsigned seed : {11u, 22u, 33u}) {
        for (int threads : {1, 2, 4}) {
          for (int config : {70, 2}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << threads << " threads, config " << config);
            SteppingScene scene(seed);
            scene.sim()->setMultithreadConfig(config);
            for (int s = 0; s < 40; ++s) {
                scene.step(threads);
                ASSERT_NO_FATAL_FAILURE(scene.checkIslands()) << "after step " << s;
                if (s % 4 == 3) {
                    ASSERT_NO_FATAL_FAILURE(scene.checkBatches());
                    scene.churn();
                }
            }
            // The stacks came to rest on the ground instead of falling through it.
            for (const hkpRigidBody* b : scene.bodies) {
                EXPECT_GT(b->getPosition()(1), -0.5f);
            }
          }
        }
    }
}

TEST(MultiThreadedStepping, OneThreadRepeatsBitForBit)
{
    std::vector<float> first;
    for (int run = 0; run < 4; ++run) {
        if (run == 2) {
            first.clear();
        }
        SteppingScene scene(77);
        scene.sim()->setMultithreadConfig(run < 2 ? 70 : 2);
        for (int s = 0; s < 40; ++s) {
            scene.step(1);
            if (s % 8 == 7) {
                scene.churn();
            }
        }
        std::vector<float> st = scene.state();
        if (first.empty()) {
            first = st;
        } else {
            ASSERT_EQ(st.size(), first.size());
            EXPECT_EQ(std::memcmp(st.data(), first.data(), st.size() * sizeof(float)), 0);
        }
    }
}

// A lattice of free spheres all moving the same way: every step, whole planes of bodies share
// their broadphase coordinates. The islands' broadphase updates are applied in the islands'
// order whichever threads integrate them, so the bodies keep their order among equal
// coordinates and the broadphase ends every step the same on one, two and four threads (in an
// order changing from step to step each update would pass most of the ends equal to its own).
TEST(MultiThreadedStepping, BroadphaseUpdatesOfALatticeAreAppliedInTheSameOrderOnAnyThreadCount)
{
    Env env;
    hkpSphereShape* sphere = hkCreateObject<hkpSphereShape>(0.5f);
    std::vector<std::vector<hkp3AxisSweepEndpoint>> reference;
    for (int threads : {1, 2, 4, 1, 4}) {
        hkpWorldCinfo info = discreteInfo();
        info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
        info.m_gravity.set(0, 0, 0, 0);
        auto* world = new hkpWorld(info);
        const int side = 9;
        for (int i = 0; i < side * side * side; ++i) {
            hkpRigidBodyCinfo b;
            b.m_shape = sphere;
            b.m_position.set(float(i % side) * 2.0f, float((i / side) % side) * 2.0f, float(i / (side * side)) * 2.0f, 0);
            b.m_linearVelocity.set(1.0f, 0.5f, 0.0f, 0.0f);
            auto* body = hkCreateObject<hkpRigidBody>(b);
            world->addEntity(body);
            body->removeReference();
        }
        auto* sim = static_cast<hkpMultiThreadedSimulation*>(world->m_simulation);
        sim->setMinBodiesForThreads(0);
        ASSERT_GT(world->m_activeSimulationIslands.getSize(), 4);
        for (int s = 0; s < 30; ++s) {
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
        }
        const auto* sweep = static_cast<const hkp3AxisSweep*>(world->m_broadPhase);
        std::vector<std::vector<hkp3AxisSweepEndpoint>> axes(3);
        for (int a = 0; a < 3; ++a) {
            axes[a].assign(sweep->m_axis[a].begin(), sweep->m_axis[a].end());
        }
        if (reference.empty()) {
            reference = axes;
        } else {
            for (int a = 0; a < 3; ++a) {
                ASSERT_EQ(axes[a].size(), reference[a].size());
                EXPECT_EQ(std::memcmp(axes[a].data(), reference[a].data(), axes[a].size() * sizeof(hkp3AxisSweepEndpoint)), 0)
                    << "axis " << a << " on " << threads << " threads";
            }
        }
        EXPECT_EQ(sweep->checkConsistency(), nullptr);
        delete world;
    }
    sphere->removeReference();
}

TEST(MultiThreadedStepping, NarrowPhasesCutIntoPiecesKeepTheIslandsSoundAndMatchTheUncutOnes)
{
    // One sector per piece: the pieces of an island collide in parallel and their constraint
    // changes are applied together after the last one. On one thread that is the uncut narrow
    // phase, bit for bit.
    for (unsigned seed : {11u, 44u}) {
        SteppingScene uncut(seed);
        SteppingScene cut1(seed, 1);
        SteppingScene cut4(seed, 1);
        int cutIslands = 0;
        for (int s = 0; s < 40; ++s) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", step " << s);
            for (hkpSimulationIsland* isl : cut4.world->m_activeSimulationIslands) {
                cutIslands += isl->m_agentTrack.m_sectors.getSize() > 1 ? 1 : 0;
            }
            uncut.step(1);
            cut1.step(1);
            cut4.step(4);
            ASSERT_NO_FATAL_FAILURE(cut1.checkIslands());
            ASSERT_NO_FATAL_FAILURE(cut4.checkIslands());
            const std::vector<float> a = uncut.state(), b = cut1.state();
            ASSERT_EQ(a.size(), b.size());
            ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
            if (s % 4 == 3) {
                uncut.churn();
                cut1.churn();
                cut4.churn();
            }
        }
        EXPECT_GT(cutIslands, 0) << "no island's narrow phase was cut";
        for (const hkpRigidBody* b : cut4.bodies) {
            EXPECT_GT(b->getPosition()(1), -0.5f);
        }
    }
}

TEST(MultiThreadedStepping, ChainedSolverStagesGiveTheSameStepsOnOneAndFourThreads)
{
    // With the configuration at 2 every constrained island is solved by gravity, batch-solve,
    // velocity, motion and export jobs; batches of a group touch disjoint bodies, so the order
    // in which threads take them does not matter.
    SteppingScene one(91), four(91);
    one.sim()->setMultithreadConfig(2);
    four.sim()->setMultithreadConfig(2);
    for (int s = 0; s < 40; ++s) {
        one.step(1);
        four.step(4);
        const std::vector<float> a = one.state(), b = four.state();
        ASSERT_EQ(a.size(), b.size());
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "step " << s;
        if (s % 8 == 7) {
            one.churn();
            four.churn();
        }
    }
}

TEST(MultiThreadedStepping, StepDeltaTimeOnSeveralThreadsMovesTheWorldLikeTheExplicitStages)
{
    // Threads that call stepDeltaTime one step at a time share each step; the result equals
    // the explicit begin, process and finish on one thread when only one thread takes part.
    SteppingScene a(5), b(5);
    for (int s = 0; s < 20; ++s) {
        int token = -1;
        a.sim()->stepDeltaTime(kDt, token);
        ASSERT_EQ(token, 0);
        b.step(1);
    }
    const std::vector<float> sa = a.state(), sb = b.state();
    ASSERT_EQ(sa.size(), sb.size());
    EXPECT_EQ(std::memcmp(sa.data(), sb.data(), sa.size() * sizeof(float)), 0);
}

} // namespace

namespace {

// A chain of links hanging from the fixed body, swinging down under gravity; returns the link
// centres after 60 steps with the given multithread configuration.
std::vector<hkVector4> swingChain(int numLinks, int config, int threads)
{
    Env env;
    hkpWorldCinfo info = discreteInfo();
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
    info.m_minDesiredIslandSize = 0;
    info.m_gravity = hkVector4(0, -9.81f, 0);
    hkpWorld* world = new hkpWorld(info);
    auto* sim = static_cast<hkpMultiThreadedSimulation*>(world->m_simulation);
    sim->setMultithreadConfig(config);
    sim->setMinBodiesForThreads(0);
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.2f);
    BallSocketData* link = hkCreateObject<BallSocketData>(hkVector4(0.25f, 0, 0), hkVector4(-0.25f, 0, 0));
    BallSocketData* hook = hkCreateObject<BallSocketData>(hkVector4(-0.25f, 0, 0), hkVector4(-0.25f, 10, 0));
    std::vector<hkpRigidBody*> links;
    for (int i = 0; i < numLinks; ++i) {
        links.push_back(addBodyAt(world, shape, hkVector4(0.5f * float(i), 10, 0)));
    }
    auto join = [&](hkpEntity* a, hkpEntity* b, BallSocketData* d) {
        hkpConstraintInstance* c = hkCreateObject<hkpConstraintInstance>(a, b, d);
        world->addConstraint(c);
        c->removeReference();
    };
    join(links[0], world->getFixedRigidBody(), hook);
    for (int i = 0; i + 1 < numLinks; ++i) {
        join(links[size_t(i)], links[size_t(i) + 1], link);
    }
    for (int s = 0; s < 60; ++s) {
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
    }
    std::vector<hkVector4> out;
    for (hkpRigidBody* b : links) {
        out.push_back(b->getPosition());
    }
    delete world;
    link->removeReference();
    hook->removeReference();
    shape->removeReference();
    return out;
}

TEST(MultiThreadedStepping, AChainSolvedThroughJacobianTasksSwingsLikeTheOneJobSolve)
{
    // 100 links fit one task in island order: the stream is the one-job solve's, bit for bit.
    // 300 links make tasks of a later sweep, solved in another order: close, not equal.
    struct Case {
        int links;
        float tolerance;
    };
    for (const Case c : {Case{100, 0.0f}, Case{300, 0.05f}}) {
      const std::vector<hkVector4> oneJob = swingChain(c.links, 1000, 1);
      std::vector<hkVector4> oneThread;
      for (int threads : {1, 3}) {
        SCOPED_TRACE(::testing::Message() << c.links << " links, " << threads << " threads");
        const std::vector<hkVector4> tasks = swingChain(c.links, 70, threads);
        // The batch groups solved on three threads repeat the one-thread solve bit for bit.
        if (threads == 1) {
            oneThread = tasks;
        } else {
            ASSERT_EQ(tasks.size(), oneThread.size());
            EXPECT_EQ(std::memcmp(tasks.data(), oneThread.data(), tasks.size() * sizeof(hkVector4)), 0);
        }
        ASSERT_EQ(tasks.size(), oneJob.size());
        float worst = 0.0f;
        for (size_t i = 0; i < tasks.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                worst = std::max(worst, std::fabs(tasks[i](k) - oneJob[i](k)));
            }
        }
        EXPECT_LE(worst, c.tolerance);
        // The chain fell and stayed together.
        EXPECT_LT(tasks.back()(1), 9.0f);
        for (size_t i = 0; i + 1 < tasks.size(); ++i) {
            hkVector4 d;
            d.setSub4(tasks[i + 1], tasks[i]);
            EXPECT_LT(d.length3(), 0.6f) << "link " << i;
        }
      }
    }
}

} // namespace

namespace {

// An export that reports one breach per exported stream (or batch), its record naming the
// segment it came from.
std::atomic<int> g_exports{0};
int exportOneBreachPerSegment(const hkpSolverInfo&, const float*, void* schemas, hkpBodyAccumulator*,
                              const hkpJacobianHeaderTable*)
{
    g_exports.fetch_add(1);
    const uint32_t n = 1;
    hkpImpulseLimitBreach b{};
    b.m_solverId = 7;
    b.m_properties = schemas;
    std::memcpy(schemas, &n, 4);
    std::memcpy(static_cast<uint8_t*>(schemas) + 16, &b, sizeof(b));
    return 1;
}

struct BreachRecorder : hkpContactImpulseLimitBreachedListener {
    std::vector<int> counts;
    std::set<const void*> segments;
    void contactImpulseLimitBreachedCallback(const hkpImpulseLimitBreach* breaches, int count) override
    {
        counts.push_back(count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(breaches[i].m_solverId, 7u);
            segments.insert(breaches[i].m_properties);
        }
    }
};

TEST(MultiThreadedStepping, ABatchChainedIslandReportsEveryBatchsBreachesAtOnceAfterItsLastExport)
{
    Env env;
    hkpWorldCinfo info = discreteInfo();
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
    info.m_minDesiredIslandSize = 0;
    info.m_gravity = hkVector4(0, -9.81f, 0);
    hkpWorld* world = new hkpWorld(info);
    auto* sim = static_cast<hkpMultiThreadedSimulation*>(world->m_simulation);
    sim->setMinBodiesForThreads(0);
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.2f);
    BallSocketData* link = hkCreateObject<BallSocketData>(hkVector4(0.25f, 0, 0), hkVector4(-0.25f, 0, 0));
    std::vector<hkpRigidBody*> links;
    for (int i = 0; i < 300; ++i) {
        links.push_back(addBodyAt(world, shape, hkVector4(0.5f * float(i), 10, 0)));
    }
    for (int i = 0; i + 1 < 300; ++i) {
        hkpConstraintInstance* c = hkCreateObject<hkpConstraintInstance>(links[size_t(i)], links[size_t(i) + 1], link);
        world->addConstraint(c);
        c->removeReference();
    }
    // The island's batches, as its integration will cut them.
    hkpSimulationIsland* island = links[0]->m_simulationIsland;
    int numBatches = 0;
    {
        hkpIslandIntegrateTask task;
        hkpJacobianTasks::TaskList tasks;
        hkpJacobianTasks::BatchList batches;
        hkpJacobianTasks::buildJacobianTasks(island, false, &task, tasks, batches);
        for (const hkpSolverBatch* b = task.m_solverBatches; b; b = b->m_next) {
            ++numBatches;
        }
        hkpJacobianTasks::releaseTasks(&task);
    }
    ASSERT_GT(numBatches, 2);

    BreachRecorder recorder;
    world->addContactImpulseLimitBreachedListener(&recorder);
    const hkpIslandIntegrate::ExportFunc saved = hkpIslandIntegrate::s_exportSolverResults;
    hkpIslandIntegrate::s_exportSolverResults = exportOneBreachPerSegment;
    for (int s = 0; s < 3; ++s) {
        g_exports = 0;
        recorder.counts.clear();
        recorder.segments.clear();
        sim->stepBeginSt(kDt);
        std::vector<std::thread> workers;
        for (int t = 1; t < 3; ++t) {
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
        // One export per batch, one report for the island with all of them.
        EXPECT_EQ(g_exports.load(), numBatches);
        EXPECT_EQ(recorder.counts, std::vector<int>{numBatches}) << "step " << s;
        EXPECT_EQ(int(recorder.segments.size()), numBatches);
    }
    hkpIslandIntegrate::s_exportSolverResults = saved;
    world->removeContactImpulseLimitBreachedListener(&recorder);
    delete world;
    link->removeReference();
    shape->removeReference();
}

} // namespace
