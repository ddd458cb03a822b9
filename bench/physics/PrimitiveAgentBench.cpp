// Primitive agents per step: 1,000 resting pairs of each kind (a sphere on a box, a capsule lying
// across a capsule, a capsule lying on a triangle) are collided once per iteration through their
// agents' collide, with a contact manager that accepts every point. When Bullet is present its
// collision algorithms for the same shapes and poses (sphere-box, its convex-convex algorithm
// with the capsule-capsule shortcut, and its convex-convex algorithm on a triangle) process the
// same pairs in the same program, in alternation, and the counters give each side's microseconds
// per step (bullet/ours above 1 means ours is faster). Bullet also keeps each pair's persistent
// manifold (matching and refreshing its points); ours keeps the contact-point ids in the agents.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/physics/AcceptingContactMgr.h"
#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/agents/agent/hkpCapsuleCapsuleAgent.h"
#include "physics/agents/agent/hkpCapsuleTriangleAgent.h"
#include "physics/agents/agent/hkpSphereBoxAgent.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"

#if NR_BENCH_WITH_BULLET
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <btBulletCollisionCommon.h>

#include "bench/physics/BulletPairSet.h"
#endif

namespace {

using physics_bench::alternateVersusBullet;
using physics_bench::ensureThreadMemory;
using physics_bench::Rng;
constexpr uint32_t kSeed = 0x13579BDFu;
constexpr int kPairs = 1000;

// Shape sizes shared by both sides.
constexpr float kSphereRadius = 0.4f;
constexpr float kBoxHalf[3] = {1.0f, 0.8f, 0.5f};
constexpr float kBoxRadius = 0.02f;
constexpr float kCapsuleHalf = 1.0f;
constexpr float kCapsuleRadius = 0.25f;
constexpr float kTriangleRadius = 0.02f;
const hkVector4 kTriangle[3] = {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}};

enum Kind { SPHERE_BOX, CAPSULE_CAPSULE, CAPSULE_TRIANGLE };

// One pose per pair: A's transform over B at the origin (B turned about z), resting a few
// millimetres into B's surface.
struct Pose {
    float ax, ay, az, aAngle; // A's translation and turn about z
    float bAngle;             // B's turn about z
};

std::vector<Pose> poses(Kind kind)
{
    Rng rng(kSeed + uint32_t(kind));
    std::vector<Pose> out;
    for (int i = 0; i < kPairs; ++i) {
        Pose p;
        p.aAngle = rng.range(-3.14f, 3.14f);
        p.bAngle = rng.range(-3.14f, 3.14f);
        const float sink = rng.range(0.001f, 0.01f);
        switch (kind) {
        case SPHERE_BOX:
            p.ax = rng.range(-0.8f, 0.8f);
            p.ay = rng.range(-0.6f, 0.6f);
            p.az = kBoxHalf[2] + kBoxRadius + kSphereRadius - sink;
            break;
        case CAPSULE_CAPSULE:
            p.ax = rng.range(-0.5f, 0.5f);
            p.ay = rng.range(-0.5f, 0.5f);
            p.az = 2 * kCapsuleRadius - sink;
            break;
        case CAPSULE_TRIANGLE:
            p.ax = rng.range(-0.3f, 0.3f);
            p.ay = rng.range(-0.8f, 0.3f);
            p.az = kCapsuleRadius + kTriangleRadius - sink;
            break;
        }
        out.push_back(p);
    }
    return out;
}

hkTransform ourTransform(float angle, float x, float y, float z)
{
    hkTransform t;
    t.m_rotation.set(hkQuaternion(hkVector4(0, 0, 1), angle));
    t.m_translation.set(x, y, z, 0);
    return t;
}

using AcceptingMgr = physics_bench::AcceptingMgr;

struct Ours {
    hkpSphereShape sphere{kSphereRadius};
    hkpBoxShape box{hkVector4(kBoxHalf[0], kBoxHalf[1], kBoxHalf[2]), kBoxRadius};
    hkpCapsuleShape capsule{hkVector4(-kCapsuleHalf, 0, 0), hkVector4(kCapsuleHalf, 0, 0), kCapsuleRadius};
    hkpTriangleShape triangle{kTriangle[0], kTriangle[1], kTriangle[2], kTriangleRadius};
    std::vector<hkTransform> ta, tb;
    std::vector<hkpCdBody> a, b;
    std::vector<hkpCollisionAgent*> agents;
    AcceptingMgr mgr;
    hkpConstraintOwner owner;
    hkpProcessCollisionInput input;
    std::unique_ptr<hkpProcessCollisionOutput> output = std::make_unique<hkpProcessCollisionOutput>(&owner);

    explicit Ours(Kind kind) : ta(kPairs), tb(kPairs), a(kPairs), b(kPairs)
    {
        input.m_tolerance = 0.1f;
        const std::vector<Pose> ps = poses(kind);
        const hkpShape* sa = kind == SPHERE_BOX ? static_cast<const hkpShape*>(&sphere) : &capsule;
        const hkpShape* sb = kind == SPHERE_BOX ? static_cast<const hkpShape*>(&box)
                                                : (kind == CAPSULE_CAPSULE ? static_cast<const hkpShape*>(&capsule)
                                                                           : &triangle);
        for (int i = 0; i < kPairs; ++i) {
            const Pose& p = ps[size_t(i)];
            ta[size_t(i)] = ourTransform(p.aAngle, p.ax, p.ay, p.az);
            tb[size_t(i)] = ourTransform(kind == CAPSULE_TRIANGLE ? 0.0f : p.bAngle, 0, 0, 0);
            a[size_t(i)] = hkpCdBody(sa, &ta[size_t(i)]);
            b[size_t(i)] = hkpCdBody(sb, &tb[size_t(i)]);
            hkpCollisionAgent* agent = nullptr;
            switch (kind) {
            case SPHERE_BOX: agent = hkpSphereBoxAgent::create(a[size_t(i)], b[size_t(i)], input, &mgr); break;
            case CAPSULE_CAPSULE:
                agent = hkpCapsuleCapsuleAgent::create(a[size_t(i)], b[size_t(i)], input, &mgr);
                break;
            case CAPSULE_TRIANGLE:
                agent = hkpCapsuleTriangleAgent::create(a[size_t(i)], b[size_t(i)], input, &mgr);
                break;
            }
            agents.push_back(agent);
        }
    }
    ~Ours()
    {
        for (hkpCollisionAgent* agent : agents) {
            agent->cleanup(owner);
        }
    }
    int step()
    {
        int points = 0;
        for (int i = 0; i < kPairs; ++i) {
            output->reset();
            agents[size_t(i)]->collide(a[size_t(i)], b[size_t(i)], input, *output);
            points += output->getNumContactPoints();
        }
        return points;
    }
};

void runOurs(benchmark::State& state, Kind kind)
{
    ensureThreadMemory();
    Ours ours(kind);
    int64_t points = 0;
    for (auto _ : state) {
        points += ours.step();
    }
    benchmark::DoNotOptimize(points);
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.counters["points_per_step"] = benchmark::Counter(double(points) / double(state.iterations()));
}

void BM_SphereBoxStep(benchmark::State& state)
{
    runOurs(state, SPHERE_BOX);
}
void BM_CapsuleCapsuleStep(benchmark::State& state)
{
    runOurs(state, CAPSULE_CAPSULE);
}
void BM_CapsuleTriangleStep(benchmark::State& state)
{
    runOurs(state, CAPSULE_TRIANGLE);
}
BENCHMARK(BM_SphereBoxStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CapsuleCapsuleStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CapsuleTriangleStep)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
btTransform peerTransform(float angle, float x, float y, float z)
{
    btTransform t;
    t.setIdentity();
    t.setRotation(btQuaternion(btVector3(0, 0, 1), angle));
    t.setOrigin(btVector3(x, y, z));
    return t;
}

struct Peer {
    btSphereShape sphere{kSphereRadius};
    btBoxShape box{btVector3(kBoxHalf[0] + kBoxRadius, kBoxHalf[1] + kBoxRadius, kBoxHalf[2] + kBoxRadius)};
    btCapsuleShapeX capsule{kCapsuleRadius, 2 * kCapsuleHalf};
    btTriangleShape triangle{btVector3(-2, -2, 0), btVector3(2, -2, 0), btVector3(0, 2, 0)};
    // Bullet's default configuration gives a sphere and a box its general convex-convex
    // algorithm (GJK); the pair set is told to use the sphere-box algorithm instead, the one that
    // answers the same question as our sphere-box agent.
    btSphereBoxCollisionAlgorithm::CreateFunc sphereBox;
    physics_bench::BulletPairSet pairs;

    explicit Peer(Kind kind)
    {
        pairs.useAlgorithm(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
        box.setMargin(kBoxRadius);
        triangle.setMargin(kTriangleRadius);
        const std::vector<Pose> ps = poses(kind);
        btCollisionShape* sa = kind == SPHERE_BOX ? static_cast<btCollisionShape*>(&sphere) : &capsule;
        btCollisionShape* sb = kind == SPHERE_BOX ? static_cast<btCollisionShape*>(&box)
                                                  : (kind == CAPSULE_CAPSULE ? static_cast<btCollisionShape*>(&capsule)
                                                                             : &triangle);
        for (const Pose& p : ps) {
            pairs.add(sa, peerTransform(p.aAngle, p.ax, p.ay, p.az), sb,
                      peerTransform(kind == CAPSULE_TRIANGLE ? 0.0f : p.bAngle, 0, 0, 0));
        }
    }
    int step() { return pairs.step(); }
};

// Ours and Bullet's on the same poses in alternation; the counters give each one's microseconds
// per step of 1,000 pairs and the points each side keeps per step.
void runVersus(benchmark::State& state, Kind kind)
{
    ensureThreadMemory();
    Ours ours(kind);
    Peer peer(kind);
    if (kind == SPHERE_BOX && dynamic_cast<const btSphereBoxCollisionAlgorithm*>(peer.pairs.algorithm(0)) == nullptr) {
        state.SkipWithError("Bullet's dispatcher did not pick its sphere-box algorithm");
        return;
    }
    alternateVersusBullet(state, ours, peer, false);
}

void BM_SphereBoxVersusBullet(benchmark::State& state)
{
    runVersus(state, SPHERE_BOX);
}
void BM_CapsuleCapsuleVersusBullet(benchmark::State& state)
{
    runVersus(state, CAPSULE_CAPSULE);
}
void BM_CapsuleTriangleVersusBullet(benchmark::State& state)
{
    runVersus(state, CAPSULE_TRIANGLE);
}
BENCHMARK(BM_SphereBoxVersusBullet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CapsuleCapsuleVersusBullet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CapsuleTriangleVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
