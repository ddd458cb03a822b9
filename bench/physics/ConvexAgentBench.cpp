// Convex agents per step: 1,000 resting box pairs through the box-box agent, and 1,000 resting hull
// pairs (twelve random points each) through the predictive convex agent, collided once per
// iteration with a contact manager that accepts every point; simulation time advances one step
// per iteration, so the predictive agent works as it does between two steps of a world (its
// separating normal carried over, then its manifold step). When Bullet is present its box-box
// algorithm and its convex-convex algorithm (on hull shapes of the same points) process the same
// pairs on the same poses in the same program, in alternation, and the counters give each side's
// microseconds per step (bullet/ours above 1 means ours is faster). Bullet keeps each pair's
// persistent manifold; ours keeps the box manifold and the convex agent's point manifold.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/physics/AcceptingContactMgr.h"
#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/agents/agent/hkpBoxBoxAgent.h"
#include "physics/agents/agent/hkpGskfAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/util/hkConvexHullBuilder.h"

#if NR_BENCH_WITH_BULLET
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <btBulletCollisionCommon.h>

#include "bench/physics/BulletPairSet.h"
#endif

namespace {

using physics_bench::alternateVersusBullet;
using physics_bench::ensureThreadMemory;
using physics_bench::Rng;
constexpr uint32_t kSeed = 0x2468ACE1u;
constexpr int kPairs = 1000;
constexpr int kHullPoints = 12;
constexpr int kHullShapes = 16;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kTolerance = 0.1f;
constexpr float kHullRadius = 0.04f; // our convex radius and Bullet's margin

// Box sizes shared by both sides (no convex radius: Bullet's box includes its margin).
constexpr float kBoxA[3] = {1.0f, 0.8f, 0.5f};
constexpr float kBoxB[3] = {0.6f, 0.5f, 0.4f};

enum Kind { BOX_BOX, HULL_HULL };

// One pose per pair: rotations as quaternions (x, y, z, w) and translations.
struct Pose {
    float qa[4], pa[3];
    float qb[4], pb[3];
    int hullA, hullB;
};

void randomQuaternion(Rng& rng, float out[4])
{
    hkVector4 axis(rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1));
    if (axis.lengthSquared3() < 1e-4f) {
        axis.set(0, 0, 1);
    }
    axis.normalize3();
    const hkQuaternion q(axis, rng.range(-3.14f, 3.14f));
    for (int i = 0; i < 4; ++i) {
        out[i] = q.m_vec.v[i];
    }
}

void zQuaternion(float angle, float out[4])
{
    const hkQuaternion q(hkVector4(0, 0, 1), angle);
    for (int i = 0; i < 4; ++i) {
        out[i] = q.m_vec.v[i];
    }
}

hkQuaternion ourQuaternion(const float q[4])
{
    hkQuaternion out;
    out.m_vec.set(q[0], q[1], q[2], q[3]);
    return out;
}

// Twelve points in the unit ball per hull, scaled per axis.
std::vector<std::vector<hkVector4>> hullPoints()
{
    Rng rng(kSeed ^ 0x5A5A);
    std::vector<std::vector<hkVector4>> out;
    for (int h = 0; h < kHullShapes; ++h) {
        const float sx = rng.range(0.3f, 0.8f), sy = rng.range(0.3f, 0.8f), sz = rng.range(0.3f, 0.8f);
        std::vector<hkVector4> pts;
        while (int(pts.size()) < kHullPoints) {
            hkVector4 p(rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1));
            if (p.lengthSquared3() > 1.0f) {
                continue;
            }
            pts.emplace_back(p.v[0] * sx, p.v[1] * sy, p.v[2] * sz);
        }
        out.push_back(pts);
    }
    return out;
}

// The point of a hull with the highest (lowest) z under a rotation.
hkVector4 extremePoint(const std::vector<hkVector4>& pts, const hkQuaternion& q, bool highest)
{
    hkRotation r;
    r.set(q);
    hkVector4 best;
    for (size_t i = 0; i < pts.size(); ++i) {
        hkVector4 w;
        w.setRotatedDir(r, pts[i]);
        if (i == 0 || (highest ? w.v[2] > best.v[2] : w.v[2] < best.v[2])) {
            best = w;
        }
    }
    return best;
}

// Boxes: A turned about z at the origin, B resting on A's top face (any twist, its centre over
// the face) a few millimetres deep. Hulls: A turned at random at the origin, B turned at random
// with its lowest point over A's highest (a few centimetres off to the side), a few millimetres
// into A (grown by both radii).
std::vector<Pose> poses(Kind kind, const std::vector<std::vector<hkVector4>>& hulls)
{
    Rng rng(kSeed + uint32_t(kind));
    std::vector<Pose> out;
    for (int i = 0; i < kPairs; ++i) {
        Pose p{};
        const float sink = rng.range(0.001f, 0.01f);
        if (kind == BOX_BOX) {
            const float angleA = rng.range(-3.14f, 3.14f);
            zQuaternion(angleA, p.qa);
            zQuaternion(angleA + rng.range(-3.14f, 3.14f), p.qb);
            hkRotation r;
            r.set(ourQuaternion(p.qa));
            hkVector4 local(rng.range(-0.8f, 0.8f), rng.range(-0.6f, 0.6f), kBoxA[2] + kBoxB[2] - sink), world;
            world.setRotatedDir(r, local);
            for (int k = 0; k < 3; ++k) {
                p.pb[k] = world.v[k];
            }
        } else {
            p.hullA = int(rng.bits() % kHullShapes);
            p.hullB = int(rng.bits() % kHullShapes);
            randomQuaternion(rng, p.qa);
            randomQuaternion(rng, p.qb);
            // B's lowest point over A's highest, a little off to the side
            const hkVector4 top = extremePoint(hulls[size_t(p.hullA)], ourQuaternion(p.qa), true);
            const hkVector4 bottom = extremePoint(hulls[size_t(p.hullB)], ourQuaternion(p.qb), false);
            p.pb[0] = top.v[0] - bottom.v[0] + rng.range(-0.05f, 0.05f);
            p.pb[1] = top.v[1] - bottom.v[1] + rng.range(-0.05f, 0.05f);
            p.pb[2] = top.v[2] - bottom.v[2] + 2 * kHullRadius - sink;
        }
        out.push_back(p);
    }
    return out;
}

using AcceptingMgr = physics_bench::AcceptingMgr;

struct Ours {
    hkpBoxShape boxA{hkVector4(kBoxA[0], kBoxA[1], kBoxA[2]), 0.0f};
    hkpBoxShape boxB{hkVector4(kBoxB[0], kBoxB[1], kBoxB[2]), 0.0f};
    std::vector<std::unique_ptr<hkpConvexVerticesShape>> hulls;
    std::vector<hkMotionState> ma, mb;
    std::vector<hkpCollidable> a, b;
    std::vector<hkpCollisionAgent*> agents;
    hkpCollisionDispatcher dispatcher;
    AcceptingMgr mgr;
    hkpConstraintOwner owner;
    hkpProcessCollisionInput input;
    std::unique_ptr<hkpProcessCollisionOutput> output = std::make_unique<hkpProcessCollisionOutput>(&owner);
    float time = 0.0f;

    Ours(Kind kind, const std::vector<std::vector<hkVector4>>& points) : ma(kPairs), mb(kPairs), a(kPairs), b(kPairs)
    {
        hkpCollisionDispatcherInitInfo info;
        info.m_collisionTolerance = kTolerance;
        info.m_wantContinuousCollisionDetection = 1;
        dispatcher.initCollisionQualityInfo(info);
        input.m_dispatcher = &dispatcher;
        input.m_tolerance = kTolerance;
        input.m_collisionQualityInfo = &dispatcher.m_qualityInfo[2]; // the continuous row
        setStep();
        for (const auto& pts : points) {
            hkHullGeometry g;
            hkArray<hkVector4> planes;
            buildConvexHullWithPlanes(hkStridedVertices(&pts[0].v[0], int(pts.size()), 16), g, planes, 1);
            hulls.push_back(std::make_unique<hkpConvexVerticesShape>(
                hkStridedVertices(&pts[0].v[0], int(pts.size()), 16), planes, kHullRadius));
        }
        const std::vector<Pose> ps = poses(kind, points);
        for (int i = 0; i < kPairs; ++i) {
            const Pose& p = ps[size_t(i)];
            place(ma[size_t(i)], p.qa, p.pa);
            place(mb[size_t(i)], p.qb, p.pb);
            const hkpShape* sa = kind == BOX_BOX ? static_cast<const hkpShape*>(&boxA) : hulls[size_t(p.hullA)].get();
            const hkpShape* sb = kind == BOX_BOX ? static_cast<const hkpShape*>(&boxB) : hulls[size_t(p.hullB)].get();
            a[size_t(i)].m_shape = sa;
            a[size_t(i)].m_motion = &ma[size_t(i)];
            a[size_t(i)].m_allowedPenetrationDepth = 0.1f;
            b[size_t(i)].m_shape = sb;
            b[size_t(i)].m_motion = &mb[size_t(i)];
            b[size_t(i)].m_allowedPenetrationDepth = 0.1f;
            agents.push_back(kind == BOX_BOX
                                 ? hkpBoxBoxAgent::create(a[size_t(i)], b[size_t(i)], input, &mgr)
                                 : hkpPredGskfAgent::createPredGskfAgent(a[size_t(i)], b[size_t(i)], input, &mgr));
        }
    }
    ~Ours()
    {
        for (hkpCollisionAgent* agent : agents) {
            agent->cleanup(owner);
        }
    }
    void place(hkMotionState& m, const float q[4], const float p[3]) const
    {
        const hkVector4 position(p[0], p[1], p[2]);
        m.initMotionState(position, ourQuaternion(q));
        m.m_sweptTransform.m_centerOfMass0.set(p[0], p[1], p[2], time);
        m.m_sweptTransform.m_centerOfMass1.set(p[0], p[1], p[2], 1.0f / kDt);
        m.m_objectRadius = 1.0f;
    }
    void setStep() { input.m_stepInfo = {time, time + kDt, kDt, 1.0f / kDt}; }
    int step()
    {
        int points = 0;
        for (int i = 0; i < kPairs; ++i) {
            output->reset();
            agents[size_t(i)]->collide(a[size_t(i)], b[size_t(i)], input, *output);
            points += output->getNumContactPoints();
        }
        time += kDt;
        setStep();
        return points;
    }
};

void runOurs(benchmark::State& state, Kind kind)
{
    ensureThreadMemory();
    Ours ours(kind, hullPoints());
    ours.step();
    int64_t points = 0;
    for (auto _ : state) {
        points += ours.step();
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.counters["points_per_step"] = benchmark::Counter(double(points) / double(state.iterations()));
}

void BM_BoxBoxStep(benchmark::State& state)
{
    runOurs(state, BOX_BOX);
}
void BM_PredGskHullStep(benchmark::State& state)
{
    runOurs(state, HULL_HULL);
}
BENCHMARK(BM_BoxBoxStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PredGskHullStep)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
btTransform peerTransform(const float q[4], const float p[3])
{
    btTransform t;
    t.setIdentity();
    t.setRotation(btQuaternion(q[0], q[1], q[2], q[3]));
    t.setOrigin(btVector3(p[0], p[1], p[2]));
    return t;
}

struct Peer {
    btBoxShape boxA{btVector3(kBoxA[0], kBoxA[1], kBoxA[2])};
    btBoxShape boxB{btVector3(kBoxB[0], kBoxB[1], kBoxB[2])};
    std::vector<std::unique_ptr<btConvexHullShape>> hulls;
    physics_bench::BulletPairSet pairs;

    Peer(Kind kind, const std::vector<std::vector<hkVector4>>& points)
    {
        for (const auto& pts : points) {
            auto hull = std::make_unique<btConvexHullShape>(&pts[0].v[0], int(pts.size()), int(sizeof(hkVector4)));
            hull->setMargin(kHullRadius);
            hulls.push_back(std::move(hull));
        }
        const std::vector<Pose> ps = poses(kind, points);
        for (const Pose& p : ps) {
            btCollisionShape* sa = kind == BOX_BOX ? static_cast<btCollisionShape*>(&boxA) : hulls[size_t(p.hullA)].get();
            btCollisionShape* sb = kind == BOX_BOX ? static_cast<btCollisionShape*>(&boxB) : hulls[size_t(p.hullB)].get();
            pairs.add(sa, peerTransform(p.qa, p.pa), sb, peerTransform(p.qb, p.pb));
        }
    }
    int step() { return pairs.step(); }
};

// Ours and Bullet's on the same poses in alternation; the counters give each one's microseconds
// per step of 1,000 pairs and the points each side keeps per step.
void runVersus(benchmark::State& state, Kind kind)
{
    ensureThreadMemory();
    const auto points = hullPoints();
    Ours ours(kind, points);
    Peer peer(kind, points);
    alternateVersusBullet(state, ours, peer);
}

void BM_BoxBoxVersusBullet(benchmark::State& state)
{
    runVersus(state, BOX_BOX);
}
void BM_PredGskHullVersusBullet(benchmark::State& state)
{
    runVersus(state, HULL_HULL);
}
BENCHMARK(BM_BoxBoxVersusBullet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PredGskHullVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
