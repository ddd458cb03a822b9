// Fast bodies against thin walls: 100 spheres (radius 0.25) in a 10 x 10 grid start 3 m in front
// of four thin boxes (0.1 m thick) and fly at them at 200 m/s, 3.3 m per 1/60 s step, so without
// continuous handling they would pass through in one step. Each round places the spheres again
// and takes four steps. Ours is a continuous world (swept broadphase boxes, predictive agents,
// the time-of-impact queue and the single-contact response); Bullet's btDiscreteDynamicsWorld
// steps the same scene with its continuous collision (motion threshold and swept sphere per
// body). Reported: milliseconds per step of each, their ratio, and how many spheres ended a
// round on the far side of the walls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

using physics_bench::ensureThreadMemory;

constexpr int kGrid = 10;
constexpr int kStepsPerRound = 4;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kRadius = 0.25f;
constexpr float kSpeed = 200.0f;
constexpr float kStartX = -3.0f;

float gridCoord(int i)
{
    return (float(i) - 4.5f) * 1.2f;
}

// The four walls: quadrants of the plane x = 0.
float wallCentre(int i, int axis)
{
    return ((i >> axis) & 1) ? 3.0f : -3.0f;
}

struct Ours {
    hkpSphereShape* sphere = hkCreateObject<hkpSphereShape>(kRadius);
    hkpBoxShape* wall = hkCreateObject<hkpBoxShape>(hkVector4(0.05f, 3.0f, 3.0f), 0.0f);
    hkpWorld* world;
    std::vector<hkpRigidBody*> bodies;

    Ours()
    {
        hkpWorldCinfo info;
        info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
        info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
        info.m_gravity.set(0, 0, 0, 0);
        // The spheres are put back at their start every four steps, so a deactivation check
        // that samples their positions would find them where they were and put them to sleep
        // in flight; Bullet's spheres have deactivation disabled as well.
        info.m_enableDeactivation = false;
        world = new hkpWorld(info);
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        for (int i = 0; i < 4; ++i) {
            hkpRigidBodyCinfo w;
            w.m_shape = wall;
            w.m_motionType = hkpMotion::MOTION_FIXED;
            w.m_mass = 0.0f;
            w.m_position.set(0.0f, wallCentre(i, 0), wallCentre(i, 1), 0.0f);
            hkpRigidBody* b = hkCreateObject<hkpRigidBody>(w);
            world->addEntity(b);
            b->removeReference();
        }
        for (int i = 0; i < kGrid * kGrid; ++i) {
            hkpRigidBodyCinfo b;
            b.m_shape = sphere;
            b.m_motionType = hkpMotion::MOTION_SPHERE_INERTIA;
            b.m_mass = 1.0f;
            b.m_inertiaTensor.setDiagonal(0.025f, 0.025f, 0.025f);
            b.m_position.set(kStartX, gridCoord(i % kGrid), gridCoord(i / kGrid), 0.0f);
            b.m_qualityType = 6; // bullet
            b.m_maxLinearVelocity = 400.0f;
            hkpRigidBody* body = hkCreateObject<hkpRigidBody>(b);
            world->addEntity(body);
            body->removeReference();
            bodies.push_back(body);
        }
        place();
    }
    ~Ours()
    {
        delete world;
        sphere->removeReference();
        wall->removeReference();
    }
    void place()
    {
        for (int i = 0; i < kGrid * kGrid; ++i) {
            hkpRigidBody* b = bodies[size_t(i)];
            b->setPositionAndRotation(hkVector4(kStartX, gridCoord(i % kGrid), gridCoord(i / kGrid)),
                                      hkQuaternion(0, 0, 0, 1));
            b->setLinearVelocity(hkVector4(kSpeed, 0, 0));
            b->setAngularVelocity(hkVector4(0, 0, 0));
        }
    }
    int step() { return int(world->stepDeltaTime(kDt)); }
    int passed() const
    {
        int n = 0;
        for (const hkpRigidBody* b : bodies) {
            n += b->getPosition().v[0] > 0.0f;
        }
        return n;
    }
    // Spheres that hit the walls and came back: in front of the walls, moving away from them (a
    // sphere that never moved or never met a wall still flies at +200 m/s).
    int bounced() const
    {
        int n = 0;
        for (const hkpRigidBody* b : bodies) {
            n += b->getPosition().v[0] <= 0.0f && b->getLinearVelocity().v[0] < 0.0f;
        }
        return n;
    }
};

void BM_ContinuousImpact(benchmark::State& state)
{
    ensureThreadMemory();
    static Ours ours;
    int failures = 0, passed = 0, rounds = 0;
    double seconds = 0;
    for (auto _ : state) {
        ours.place();
        auto t0 = std::chrono::steady_clock::now();
        for (int s = 0; s < kStepsPerRound; ++s) {
            failures += ours.step();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        passed += ours.passed();
        ++rounds;
    }
    if (failures != 0) {
        state.SkipWithError("a step failed");
    }
    state.counters["step_ms"] = benchmark::Counter(1000.0 * seconds / (double(rounds) * kStepsPerRound));
    state.counters["passed_per_round"] = benchmark::Counter(rounds ? double(passed) / rounds : 0.0);
}
BENCHMARK(BM_ContinuousImpact)->Unit(benchmark::kMillisecond);

#if NR_BENCH_WITH_BULLET
struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btSphereShape sphere{kRadius};
    btBoxShape wall{btVector3(0.05f, 3.0f, 3.0f)};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> walls, bodies;

    Peer()
    {
        world.setGravity(btVector3(0, 0, 0));
        // Our world solves its contacts in four iterations a step: the peer does as many.
        world.getSolverInfo().m_numIterations = 4;
        for (int i = 0; i < 4; ++i) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(0.0f, wallCentre(i, 0), wallCentre(i, 1)));
            states.push_back(std::make_unique<btDefaultMotionState>(t));
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, states.back().get(), &wall);
            walls.push_back(std::make_unique<btRigidBody>(info));
            // Our bodies bounce with the restitution of 0.4 they are made with; Bullet's start at
            // 0 and combine by the product, so its walls take 0.4 and its spheres 1.
            walls.back()->setRestitution(0.4f);
            world.addRigidBody(walls.back().get());
        }
        btVector3 inertia;
        sphere.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < kGrid * kGrid; ++i) {
            btTransform t;
            t.setIdentity();
            states.push_back(std::make_unique<btDefaultMotionState>(t));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, states.back().get(), &sphere, inertia);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            bodies.back()->setRestitution(1.0f);
            bodies.back()->setCcdMotionThreshold(kRadius * 0.5f);
            bodies.back()->setCcdSweptSphereRadius(kRadius * 0.8f);
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(bodies.back().get());
        }
        place();
    }
    ~Peer()
    {
        for (auto& b : bodies) {
            world.removeRigidBody(b.get());
        }
        for (auto& b : walls) {
            world.removeRigidBody(b.get());
        }
    }
    void place()
    {
        for (int i = 0; i < kGrid * kGrid; ++i) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(kStartX, gridCoord(i % kGrid), gridCoord(i / kGrid)));
            btRigidBody* b = bodies[size_t(i)].get();
            b->setWorldTransform(t);
            b->getMotionState()->setWorldTransform(t);
            b->setInterpolationWorldTransform(t);
            b->setLinearVelocity(btVector3(kSpeed, 0, 0));
            b->setAngularVelocity(btVector3(0, 0, 0));
        }
    }
    int step() { return world.stepSimulation(kDt, 0); }
    int passed() const
    {
        int n = 0;
        for (const auto& b : bodies) {
            n += b->getWorldTransform().getOrigin().x() > 0.0f;
        }
        return n;
    }
    int bounced() const
    {
        int n = 0;
        for (const auto& b : bodies) {
            n += b->getWorldTransform().getOrigin().x() <= 0.0f && b->getLinearVelocity().x() < 0.0f;
        }
        return n;
    }
};

// Ours and Bullet's on the same rounds in alternation.
void BM_ContinuousImpactVersusBullet(benchmark::State& state)
{
    ensureThreadMemory();
    static Ours ours;
    Peer peer;
    double oursSeconds = 0, peerSeconds = 0;
    int check = 0, oursPassed = 0, peerPassed = 0, oursBounced = 0, peerBounced = 0, rounds = 0;
    for (auto _ : state) {
        ours.place();
        peer.place();
        auto t0 = std::chrono::steady_clock::now();
        for (int s = 0; s < kStepsPerRound; ++s) {
            check += ours.step();
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int s = 0; s < kStepsPerRound; ++s) {
            check += peer.step();
        }
        auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
        oursPassed += ours.passed();
        peerPassed += peer.passed();
        oursBounced += ours.bounced();
        peerBounced += peer.bounced();
        ++rounds;
    }
    benchmark::DoNotOptimize(check);
    // Every sphere of every round must have hit a wall and come back on both sides: a world
    // that let spheres through, never moved them or never met the walls did other work.
    state.counters["ours_bounced_per_round"] = benchmark::Counter(rounds ? double(oursBounced) / rounds : 0.0);
    state.counters["bullet_bounced_per_round"] = benchmark::Counter(rounds ? double(peerBounced) / rounds : 0.0);
    const int all = rounds * kGrid * kGrid;
    if (oursBounced != all || peerBounced != all) {
        state.SkipWithError(oursBounced != all ? "our spheres did not all come back from the walls"
                                               : "Bullet's spheres did not all come back from the walls");
        return;
    }
    const double steps = double(state.iterations()) * kStepsPerRound;
    state.counters["ours_step_ms"] = benchmark::Counter(1000.0 * oursSeconds / steps);
    state.counters["bullet_step_ms"] = benchmark::Counter(1000.0 * peerSeconds / steps);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["ours_passed_per_round"] = benchmark::Counter(rounds ? double(oursPassed) / rounds : 0.0);
    state.counters["bullet_passed_per_round"] = benchmark::Counter(rounds ? double(peerPassed) / rounds : 0.0);
}
BENCHMARK(BM_ContinuousImpactVersusBullet)->Unit(benchmark::kMillisecond);
#endif

} // namespace
