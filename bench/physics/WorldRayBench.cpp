// World ray casts: 10,000 spheres (radius 0.5, 2 m apart on a 22 x 22 x 22 grid) and 10,000 fixed
// random rays crossing the scene. Ours casts each through the world's nearest-hit ray cast (the
// 3-axis sweep walk, then the sphere's ray test); when Bullet is present, its
// btCollisionWorld::rayTest with a closest-hit callback casts the same rays at the same spheres
// (dbvt broadphase) in the same program, in alternation. Counters give each side's rays per second
// and the ratio (ours/bullet above 1: ours faster); both sides' hit counts are reported as a check.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldCasters.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

using physics_bench::ensureThreadMemory;

constexpr int kBodies = 10000;
constexpr int kSide = 22;
constexpr int kRays = 10000;

float coord(int i)
{
    return float(i) * 2.0f - float(kSide);
}

struct Ray {
    float from[3];
    float to[3];
};

const std::vector<Ray>& rays()
{
    static const std::vector<Ray> r = [] {
        std::mt19937 rng(34);
        std::uniform_real_distribution<float> u(-float(kSide) - 2.0f, float(kSide) + 2.0f);
        std::vector<Ray> v(kRays);
        for (Ray& ray : v) {
            for (int k = 0; k < 3; ++k) {
                ray.from[k] = u(rng);
                ray.to[k] = u(rng);
            }
        }
        return v;
    }();
    return r;
}

struct Ours {
    hkpSphereShape* shape;
    hkpWorld* world;
    std::vector<hkpWorldRayCastInput> requests;

    Ours()
    {
        shape = hkCreateObject<hkpSphereShape>(0.5f);
        hkpWorldCinfo info;
        info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_DISCRETE;
        info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
        world = new hkpWorld(info);
        for (int i = 0; i < kBodies; ++i) {
            hkpRigidBodyCinfo b;
            b.m_shape = shape;
            b.m_motionType = hkpMotion::MOTION_FIXED;
            b.m_mass = 0.0f;
            b.m_position.set(coord(i % kSide), coord((i / kSide) % kSide), coord(i / (kSide * kSide)), 0.0f);
            hkpRigidBody* body = hkCreateObject<hkpRigidBody>(b);
            world->addEntity(body);
            body->removeReference();
        }
        for (const Ray& r : rays()) {
            hkpWorldRayCastInput in;
            in.m_from.set(r.from[0], r.from[1], r.from[2], 0.0f);
            in.m_to.set(r.to[0], r.to[1], r.to[2], 0.0f);
            requests.push_back(in);
        }
    }
    ~Ours()
    {
        delete world;
        shape->removeReference();
    }
    int castAll() const
    {
        int hits = 0;
        for (const hkpWorldRayCastInput& in : requests) {
            hkpRayCastOutput out;
            world->castRay(in, out);
            hits += out.m_rootCollidable != nullptr;
        }
        return hits;
    }
};

void BM_WorldRayCast(benchmark::State& state)
{
    ensureThreadMemory();
    static Ours ours;
    int hits = 0;
    for (auto _ : state) {
        hits = ours.castAll();
    }
    state.counters["rays_per_s"] =
        benchmark::Counter(double(state.iterations()) * kRays, benchmark::Counter::kIsRate);
    state.counters["hits"] = hits;
}
BENCHMARK(BM_WorldRayCast)->Unit(benchmark::kMillisecond);

#if NR_BENCH_WITH_BULLET
struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btSphereShape shape{0.5f};
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    Peer()
    {
        for (int i = 0; i < kBodies; ++i) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(coord(i % kSide), coord((i / kSide) % kSide), coord(i / (kSide * kSide))));
            objects.push_back(std::make_unique<btCollisionObject>());
            objects.back()->setWorldTransform(t);
            objects.back()->setCollisionShape(&shape);
            world.addCollisionObject(objects.back().get());
        }
        world.updateAabbs();
    }
    ~Peer()
    {
        for (auto& o : objects) {
            world.removeCollisionObject(o.get());
        }
    }
    int castAll()
    {
        int hits = 0;
        for (const Ray& r : rays()) {
            const btVector3 from(r.from[0], r.from[1], r.from[2]);
            const btVector3 to(r.to[0], r.to[1], r.to[2]);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            world.rayTest(from, to, cb);
            hits += cb.hasHit();
        }
        return hits;
    }
};

void BM_WorldRayCastVersusBullet(benchmark::State& state)
{
    ensureThreadMemory();
    static Ours ours;
    static Peer peer;
    double oursSeconds = 0, peerSeconds = 0;
    int oursHits = 0, peerHits = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        oursHits = ours.castAll();
        auto t1 = std::chrono::steady_clock::now();
        peerHits = peer.castAll();
        auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations()) * kRays;
    state.counters["ours_rays_per_s"] = benchmark::Counter(n / oursSeconds);
    state.counters["bullet_rays_per_s"] = benchmark::Counter(n / peerSeconds);
    state.counters["ours/bullet"] = benchmark::Counter((n / oursSeconds) / (n / peerSeconds));
    state.counters["ours_hits"] = oursHits;
    state.counters["bullet_hits"] = peerHits;
    // The same rays into the same spheres: both sides must hit with nearly every same ray (a
    // ray that grazes a sphere may count on one side alone; they differ by 9 of 8,717).
    if (oursHits == 0 || peerHits == 0 || std::abs(oursHits - peerHits) * 100 > std::max(oursHits, peerHits)) {
        state.SkipWithError("ours and Bullet hit with different rays");
    }
}
BENCHMARK(BM_WorldRayCastVersusBullet)->Unit(benchmark::kMillisecond);
#endif

} // namespace
