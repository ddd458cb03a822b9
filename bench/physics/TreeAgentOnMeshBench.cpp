// Convex bodies on a 100,000-triangle mesh through the tree agent, per step: 100 hulls (twelve
// points each) and, separately, 100 capsules resting on rolling terrain (224 x 224 cells, two
// triangles a cell, under MOPP code from our builder). Each body keeps one tree agent whose child
// agents (one per triangle its box reaches, cached box between steps) are the dispatcher's
// convex agents. When Bullet is present, its convex-concave algorithm on btBvhTriangleMeshShape
// over the same triangles processes the same shapes on the same poses, in alternation; the
// counters give each side's microseconds per step (bullet/ours above 1: ours is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/physics/AcceptingContactMgr.h"
#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/agents/agent/hkpBvTreeAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/util/hkConvexHullBuilder.h"
#include "tools/mopp/MoppBuilder.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletCollisionCommon.h>

#include "bench/physics/BulletPairSet.h"
#endif

namespace {

using physics_bench::alternateVersusBullet;
using physics_bench::stepOurs;
using physics_bench::ensureThreadMemory;
using physics_bench::Rng;
constexpr uint32_t kSeed = 0x7EA6E7u;
constexpr int kCells = 224;
constexpr int kBodies = 100;
constexpr int kHullPoints = 12;
constexpr float kCapsuleHalf = 0.4f, kCapsuleRadius = 0.2f;
constexpr float kDt = 1.0f / 60.0f;

// Gives the ground height at any point, not just at grid vertices. Body placement uses it too, so
// a body's depth in the flat triangles differs slightly from its depth in this smooth surface.
float height(float x, float z)
{
    return 2.0f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 0.5f * std::sin((x + z) * 0.5f);
}

enum Kind { HULL, CAPSULE };

// Geometry and poses shared by both sides. Ours and Peer keep pointers into these vectors, so a
// scene must outlive them and must not change once they are built.
struct Scene {
    std::vector<float> vertices; // x, y, z
    std::vector<int32_t> indices;
    int numTriangles = 0;
    std::vector<hkVector4> hull;      // twelve points in an ellipsoid
    std::vector<hkVector4> positions; // body origins, resting slightly into the ground
    Scene(Kind kind)
    {
        // One more vertex than cells along each axis: 225 x 225 = 50,625 vertices, stored row by
        // row with x running fastest.
        for (int z = 0; z <= kCells; ++z) {
            for (int x = 0; x <= kCells; ++x) {
                vertices.insert(vertices.end(), {float(x), height(float(x), float(z)), float(z)});
            }
        }
        for (int z = 0; z < kCells; ++z) {
            for (int x = 0; x < kCells; ++x) {
                // The cell's corners: a, b along x, and c, d one row further in z. Cell (0, 0) has
                // a = 0, b = 1, c = 225, d = 226 and gives triangles (0, 225, 1) and (1, 225,
                // 226). Both wind so that their normals point up (+y).
                const int a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        }
        numTriangles = int(indices.size() / 3);
        Rng rng(kSeed);
        float lowest = 0.0f;
        // Draws points in the cube and keeps those inside the unit sphere, then scales them to
        // half-axes 0.6, 0.4 and 0.5. This runs for capsules too, so the generator reaches the
        // positions in the same state and both kinds get the same x and z.
        while (int(hull.size()) < kHullPoints) {
            hkVector4 p(rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1));
            if (p.lengthSquared3() <= 1.0f) {
                hull.emplace_back(0.6f * p.v[0], 0.4f * p.v[1], 0.5f * p.v[2]);
                lowest = std::min(lowest, hull.back().v[1]);
            }
        }
        // Distance from the body's origin down to its lowest point. A lowest hull vertex at y =
        // -0.35 gives 0.35; the capsule lies along x, so its radius is the distance.
        const float rest = kind == HULL ? -lowest : kCapsuleRadius;
        for (int i = 0; i < kBodies; ++i) {
            // Keeps origins between 5 and 219 on a grid that spans 0 to 224, so no body hangs over
            // the edge.
            const float x = rng.range(5, kCells - 5), z = rng.range(5, kCells - 5);
            // The 0.02 sinks the body into the ground so that it starts in contact. A capsule's
            // origin ends up 0.18 above the surface.
            positions.emplace_back(x, height(x, z) + rest - 0.02f, z);
        }
    }
};

using AcceptingMgr = physics_bench::AcceptingMgr;

// Our side of the comparison: one mesh tree and one body shape shared by 100 collidables, each
// with its own motion and tree agent. Agents, collidables and input hold pointers to other
// members, so an object of this type must not be copied or moved.
struct Ours {
    const Scene& scene;
    hkpMeshShape mesh{0.0f, 12};
    hkpMoppCode* code = nullptr;
    std::unique_ptr<hkpMoppBvTreeShape> tree;
    std::unique_ptr<hkpShape> body;
    hkpCollisionDispatcher dispatcher;
    hkMotionState groundMotion;
    hkpCollidable ground;
    // Sized once in the constructor and never resized, because collidables point at motions and
    // the agents are created from the collidables.
    std::vector<hkMotionState> motions;
    std::vector<hkpCollidable> bodies;
    std::vector<hkpCollisionAgent*> agents;
    AcceptingMgr mgr;
    hkpConstraintOwner owner;
    hkpProcessCollisionInput input;
    std::unique_ptr<hkpProcessCollisionOutput> output = std::make_unique<hkpProcessCollisionOutput>(&owner);
    float time = 0.0f;

    Ours(Kind kind, const Scene& s) : scene(s), motions(kBodies), bodies(kBodies)
    {
        hkpMeshShapeSubpart p;
        p.m_vertexBase = scene.vertices.data();
        // Strides are in bytes: three 4-byte floats to a vertex here, and three 4-byte indices to
        // a triangle below.
        p.m_vertexStriding = 12;
        p.m_numVertices = int(scene.vertices.size() / 3);
        p.m_indexBase = scene.indices.data();
        p.m_stridingType = hkpMeshShapeSubpart::INDICES_INT32;
        p.m_indexStriding = 12;
        p.m_numTriangles = scene.numTriangles;
        mesh.addSubpart(p);
        // The code is built from the mesh's triangles, so the subpart has to be added first; the
        // tree then needs both mesh and code.
        code = hkpBuildMoppCode(mesh);
        tree = std::make_unique<hkpMoppBvTreeShape>(&mesh, code);
        if (kind == HULL) {
            hkHullGeometry g;
            hkArray<hkVector4> planes;
            // The 16-byte stride steps over the unused fourth component of each hkVector4.
            const hkStridedVertices v(&scene.hull[0].v[0], int(scene.hull.size()), 16);
            buildConvexHullWithPlanes(v, g, planes, 1);
            // Takes the scene's points with the planes the hull builder derived from them. The
            // zero radius matches the zero margin set on Bullet's hull.
            body = std::make_unique<hkpConvexVerticesShape>(v, planes, 0.0f);
        } else {
            body = std::make_unique<hkpCapsuleShape>(hkVector4(-kCapsuleHalf, 0, 0), hkVector4(kCapsuleHalf, 0, 0),
                                                     kCapsuleRadius);
        }

        // The agents must be registered before any tree agent is created, since the tree agents
        // reach their child agents through this dispatcher.
        hkpAgentRegisterUtil::registerAllAgents(&dispatcher);
        hkpCollisionDispatcherInitInfo info;
        info.m_collisionTolerance = 0.1f;
        dispatcher.initCollisionQualityInfo(info);
        input.m_dispatcher = &dispatcher;
        input.m_tolerance = 0.1f;
        // Points into the dispatcher's own table, which initCollisionQualityInfo has to set up
        // first.
        input.m_collisionQualityInfo = &dispatcher.m_qualityInfo[1];
        // Gives the input a valid step before the agents are created with it.
        setStep();

        groundMotion.initMotionState(hkVector4(0, 0, 0), hkQuaternion(0, 0, 0, 1));
        ground.m_shape = tree.get();
        ground.m_motion = &groundMotion;
        for (int i = 0; i < kBodies; ++i) {
            motions[size_t(i)].initMotionState(scene.positions[size_t(i)], hkQuaternion(0, 0, 0, 1));
            bodies[size_t(i)].m_shape = body.get();
            bodies[size_t(i)].m_motion = &motions[size_t(i)];
            bodies[size_t(i)].m_allowedPenetrationDepth = 0.1f;
            // The body goes first and the ground second, the same order step passes to collide.
            agents.push_back(hkpBvTreeAgent::create(bodies[size_t(i)], ground, input, &mgr));
        }
    }
    // The agents are cleaned up while the shapes they collide still exist. The tree is destroyed
    // next, and the reference to the code it was built on is dropped last.
    ~Ours()
    {
        for (hkpCollisionAgent* agent : agents) {
            agent->cleanup(owner);
        }
        tree.reset();
        code->removeReference();
    }
    // Start time, end time, length and inverse length of the step. The first step runs from 0 to
    // 1/60 s with an inverse of 60.
    void setStep() { input.m_stepInfo = {time, time + kDt, kDt, 1.0f / kDt}; }
    // Collides each body with the ground once and returns the points kept. Time advances, but
    // nothing moves the bodies, so each step repeats the same poses and the agents can reuse what
    // they cached.
    int step()
    {
        int points = 0;
        for (int i = 0; i < kBodies; ++i) {
            // Emptied for each body so that the count added below covers that body alone.
            output->reset();
            agents[size_t(i)]->collide(bodies[size_t(i)], ground, input, *output);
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
    const Scene scene(kind);
    // Declared after the scene it refers to, so it is destroyed before it.
    Ours ours(kind, scene);
    stepOurs(state, ours);
}

void BM_HullsOnMeshStep(benchmark::State& state)
{
    runOurs(state, HULL);
}
void BM_CapsulesOnMeshStep(benchmark::State& state)
{
    runOurs(state, CAPSULE);
}
BENCHMARK(BM_HullsOnMeshStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CapsulesOnMeshStep)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
// Bullet's side. The mesh refers to the array and the pairs refer to the shapes, so the
// declaration order matters: members are destroyed in reverse, which takes the pairs down first
// and the array last.
struct Peer {
    btTriangleIndexVertexArray array;
    std::unique_ptr<btBvhTriangleMeshShape> mesh;
    std::unique_ptr<btConvexShape> body;
    physics_bench::BulletPairSet pairs;

    // Bullet reads the scene's buffers in place, with the same 12-byte strides as ours. Its
    // constructor takes non-const pointers, hence the casts; the vertex cast compiles only where
    // btScalar is float.
    Peer(Kind kind, const Scene& scene)
        : array(scene.numTriangles, const_cast<int*>(scene.indices.data()), 12, int(scene.vertices.size() / 3),
                const_cast<btScalar*>(scene.vertices.data()), 12)
    {
        mesh = std::make_unique<btBvhTriangleMeshShape>(&array, true);
        if (kind == HULL) {
            auto hull = std::make_unique<btConvexHullShape>(&scene.hull[0].v[0], int(scene.hull.size()),
                                                            int(sizeof(hkVector4)));
            // Replaces Bullet's default margin, which would make its hull larger than ours.
            hull->setMargin(0.0f);
            body = std::move(hull);
        } else {
            // Bullet takes the full distance between the cap centres: 0.8, matching our end points
            // at -0.4 and 0.4.
            body = std::make_unique<btCapsuleShapeX>(kCapsuleRadius, 2.0f * kCapsuleHalf);
        }
        for (const hkVector4& p : scene.positions) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(p.v[0], p.v[1], p.v[2]));
            pairs.add(body.get(), t, mesh.get(), btTransform::getIdentity());
        }
    }
    int step() { return pairs.step(); }
};

// Ours and Bullet's on the same poses in alternation.
void runVersus(benchmark::State& state, Kind kind)
{
    ensureThreadMemory();
    const Scene scene(kind);
    Ours ours(kind, scene);
    Peer peer(kind, scene);
    // Keeps the default warm-up, so the first step of each side, which has child agents and
    // manifolds to set up, is not timed.
    alternateVersusBullet(state, ours, peer);
}

void BM_HullsOnMeshVersusBullet(benchmark::State& state)
{
    runVersus(state, HULL);
}
void BM_CapsulesOnMeshVersusBullet(benchmark::State& state)
{
    runVersus(state, CAPSULE);
}
BENCHMARK(BM_HullsOnMeshVersusBullet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CapsulesOnMeshVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
