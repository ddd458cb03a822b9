// Free bodies: 10,000 spheres 2 m apart, all moving at 1 m/s the same way, so they never touch,
// stepped at 1/60 s without gravity. Ours steps its world (integrate, collide, advance time: the
// maintenance, the per-island motion integration with deactivation sampling, the broadphase
// update of every body); when Bullet is present its btDiscreteDynamicsWorld steps the same
// spheres in the same program, in alternation, and the ratio is reported (bullet/ours above 1
// means ours is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

using physics_bench::ensureThreadMemory;

constexpr int kBodies = 10000;
constexpr int kSide = 22; // 22^3 places for the 10,000 spheres
constexpr float kDt = 1.0f / 60.0f;

float coord(int i)
{
    return float(i) * 2.0f - float(kSide);
}

struct Ours {
    hkpSphereShape* shape;
    hkpWorld* world;

    Ours()
    {
        shape = hkCreateObject<hkpSphereShape>(0.5f);
        hkpWorldCinfo info;
        info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_DISCRETE;
        info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
        info.m_gravity.set(0, 0, 0, 0);
        world = new hkpWorld(info);
        std::vector<hkpEntity*> bodies;
        for (int i = 0; i < kBodies; ++i) {
            hkpRigidBodyCinfo b;
            b.m_shape = shape;
            b.m_position.set(coord(i % kSide), coord((i / kSide) % kSide), coord(i / (kSide * kSide)), 0.0f);
            b.m_linearVelocity.set(1.0f, 0.0f, 0.0f, 0.0f);
            b.m_angularDamping = 0.0f;
            bodies.push_back(hkCreateObject<hkpRigidBody>(b));
        }
        for (hkpEntity* e : bodies) {
            world->addEntity(e);
            e->removeReference();
        }
    }
    ~Ours()
    {
        delete world;
        shape->removeReference();
    }
    int step() { return int(world->stepDeltaTime(kDt)); }
};

void BM_FreeBodyStep(benchmark::State& state)
{
    ensureThreadMemory();
    static Ours ours;
    int failures = 0;
    for (auto _ : state) {
        failures += ours.step();
    }
    if (failures != 0) {
        state.SkipWithError("a step failed");
    }
    state.counters["steps_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FreeBodyStep)->Unit(benchmark::kMillisecond);

#if NR_BENCH_WITH_BULLET
struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btSphereShape shape{0.5f};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    Peer()
    {
        world.setGravity(btVector3(0, 0, 0));
        btVector3 inertia;
        shape.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < kBodies; ++i) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(coord(i % kSide), coord((i / kSide) % kSide), coord(i / (kSide * kSide))));
            states.push_back(std::make_unique<btDefaultMotionState>(t));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, states.back().get(), &shape, inertia);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            bodies.back()->setLinearVelocity(btVector3(1, 0, 0));
            world.addRigidBody(bodies.back().get());
        }
    }
    ~Peer()
    {
        for (auto& b : bodies) {
            world.removeRigidBody(b.get());
        }
    }
    int step() { return world.stepSimulation(kDt, 0); }
};

// Ours and Bullet's on the same spheres in alternation; the counters give each one's steps per
// second.
void BM_FreeBodyStepVersusBullet(benchmark::State& state)
{
    ensureThreadMemory();
    static Ours ours;
    Peer peer;
    double oursSeconds = 0, peerSeconds = 0;
    int check = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        check += ours.step();
        auto t1 = std::chrono::steady_clock::now();
        check += peer.step();
        auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(check);
    const double n = double(state.iterations());
    state.counters["ours_steps_per_s"] = benchmark::Counter(n / oursSeconds);
    state.counters["bullet_steps_per_s"] = benchmark::Counter(n / peerSeconds);
    state.counters["ours/bullet"] = benchmark::Counter((n / oursSeconds) / (n / peerSeconds));
}
BENCHMARK(BM_FreeBodyStepVersusBullet)->Unit(benchmark::kMillisecond);
#endif

} // namespace
