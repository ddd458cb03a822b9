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

#include "bench/physics/FreeSpheresScene.h"
#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace {

using free_spheres::kDt;
using physics_bench::ensureThreadMemory;

struct Ours {
    hkpSphereShape* shape;
    hkpWorld* world;

    Ours()
    {
        world = free_spheres::createWorld(hkpWorldCinfo::SIMULATION_TYPE_DISCRETE, &shape);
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
using free_spheres::Peer;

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
    // Every sphere must still be awake and flying on both sides: a world that put its bodies to
    // sleep, or left them out of its steps, would time less than the scene asks.
    const int oursMoving = free_spheres::movingBodies(ours.world), peerMoving = peer.movingBodies();
    state.counters["ours_moving"] = benchmark::Counter(oursMoving);
    state.counters["bullet_moving"] = benchmark::Counter(peerMoving);
    if (oursMoving != free_spheres::kBodies || peerMoving != free_spheres::kBodies) {
        state.SkipWithError(oursMoving != free_spheres::kBodies ? "our spheres are not all flying"
                                                                : "Bullet's spheres are not all flying");
        return;
    }
    const double n = double(state.iterations());
    state.counters["ours_steps_per_s"] = benchmark::Counter(n / oursSeconds);
    state.counters["bullet_steps_per_s"] = benchmark::Counter(n / peerSeconds);
    state.counters["ours/bullet"] = benchmark::Counter((n / oursSeconds) / (n / peerSeconds));
}
BENCHMARK(BM_FreeBodyStepVersusBullet)->Unit(benchmark::kMillisecond);
#endif

} // namespace
