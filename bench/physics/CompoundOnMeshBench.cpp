// Bodies with children on a 100,000-triangle mesh, per step: 100 list bodies (30 small boxes in
// a 6 x 5 block) and 100 convex-list bodies (the same 30 boxes as one convex list) resting on
// rolling terrain (224 x 224 cells, two triangles a cell, under MOPP code from our builder). Each
// body is one stream entry of the standard registration: a list against the tree is served by
// the collection-collection agent (child boxes swept against the tree's hits), a convex list by
// the tree agent (its hull, or its children once close, against the triangles found). When Bullet
// is present, a compound shape of the same 30 boxes on btBvhTriangleMeshShape over the same
// triangles is processed by Bullet's compound algorithm on the same poses, in alternation; the
// counters give each side's microseconds per step (bullet/ours above 1: ours is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/physics/AcceptingContactMgr.h"
#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/stream/hkpAgent3.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexListShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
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
constexpr uint32_t kSeed = 0x5EEDC0DEu;
constexpr int kCells = 224;
constexpr int kBodies = 100;
constexpr int kChildrenX = 6, kChildrenZ = 5;
constexpr float kHalf = 0.2f;
constexpr float kSpacing = 0.5f;
constexpr float kDt = 1.0f / 60.0f;

// Both the mesh vertices and the body placement sample this function, so the two agree exactly at
// grid vertices; between them the mesh is flat per triangle and the function still curves.
float height(float x, float z)
{
    return 2.0f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 0.5f * std::sin((x + z) * 0.5f);
}

struct Grid {
    std::vector<float> vertices; // x, y, z
    std::vector<int32_t> indices;
    int numTriangles = 0;
    std::vector<hkVector4> positions; // body centres, resting about a box half into the ground
    Grid()
    {
        // The bounds are inclusive because 224 cells need 225 vertices per axis; the index
        // arithmetic below relies on rows of kCells + 1 vertices.
        for (int z = 0; z <= kCells; ++z) {
            for (int x = 0; x <= kCells; ++x) {
                vertices.insert(vertices.end(), {float(x), height(float(x), float(z)), float(z)});
            }
        }
        for (int z = 0; z < kCells; ++z) {
            for (int x = 0; x < kCells; ++x) {
                // Vertices are stored row by row along x. Cell x = 2, z = 1 gives a = 1 * 225 + 2
                // = 227, b = 228, c = 452, d = 453, hence triangles (227, 452, 228) and (228, 452,
                // 453). Both wind so that (second - first) x (third - first) points up, towards
                // the bodies.
                const int a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        }
        numTriangles = int(indices.size() / 3);
        Rng rng(kSeed);
        for (int i = 0; i < kBodies; ++i) {
            // A body reaches 2.5 * 0.5 + 0.2 = 1.45 from its centre in x and 1.2 in z, so the
            // margin of 5 keeps every child box over the mesh.
            const float x = rng.range(5, kCells - 5), z = rng.range(5, kCells - 5);
            // The centre is 0.1 above the terrain and a box reaches 0.2 below its centre, so at
            // the body's centre the bottom lies 0.1 under the surface. Children further out sit
            // higher or deeper with the slope.
            positions.emplace_back(x, height(x, z) + 0.5f * kHalf, z);
        }
    }
};

const Grid& grid()
{
    // Built on the first call and kept until the program ends, so both sides can hold raw pointers
    // into its vectors instead of copies.
    static Grid g;
    return g;
}

// The child offsets of a body (a 6 x 5 block of boxes in the x-z plane).
std::vector<hkVector4> childOffsets()
{
    std::vector<hkVector4> out;
    for (int i = 0; i < kChildrenX; ++i) {
        for (int k = 0; k < kChildrenZ; ++k) {
            // 2.5 and 2.0 are (count - 1) / 2 for 6 and 5 children, which centres the block: x
            // runs from -1.25 to 1.25 and z from -1 to 1. They must change along with kChildrenX
            // and kChildrenZ.
            out.emplace_back((float(i) - 2.5f) * kSpacing, 0.0f, (float(k) - 2.0f) * kSpacing);
        }
    }
    return out;
}

using AcceptingMgr = physics_bench::AcceptingMgr;

enum Kind { LIST_BODY, CONVEX_LIST_BODY };

// Member order matters: shapes are declared before whatever points at them (box, then placed, then
// body), so destruction in reverse order removes the users first.
struct Ours {
    hkpMeshShape mesh{0.0f, 12};
    hkpMoppCode* code = nullptr;
    std::unique_ptr<hkpMoppBvTreeShape> tree;
    hkpBoxShape box{hkVector4(kHalf, kHalf, kHalf), 0.0f};
    std::vector<std::unique_ptr<hkpConvexTransformShape>> placed;
    std::unique_ptr<hkpShape> body;
    hkpCollisionDispatcher dispatcher;
    hkMotionState groundMotion;
    hkpCollidable ground;
    std::vector<hkMotionState> motions;
    std::vector<hkpCollidable> bodies;
    // One entry holds the hkpAgentEntry header and, from the offset data() gives, the agent's own
    // data. Together they must fit in the 256 bytes.
    struct alignas(16) Entry {
        unsigned char bytes[256];
    };
    std::vector<Entry> entries;
    hkpCollisionDispatcher::Agent3Funcs funcs;
    AcceptingMgr mgr;
    hkpConstraintOwner owner;
    hkpProcessCollisionInput input;
    std::unique_ptr<hkpProcessCollisionOutput> output = std::make_unique<hkpProcessCollisionOutput>(&owner);
    float time = 0.0f;

    // The vectors get their final size here and must not be resized later, since each collidable
    // keeps the address of its element in motions.
    explicit Ours(Kind kind) : motions(kBodies), bodies(kBodies), entries(kBodies)
    {
        const Grid& g = grid();
        hkpMeshShapeSubpart p;
        // The subpart refers to the grid's arrays directly. Both strides are 12 bytes: three
        // floats per vertex, three 32-bit indices per triangle.
        p.m_vertexBase = g.vertices.data();
        p.m_vertexStriding = 12;
        p.m_numVertices = int(g.vertices.size() / 3);
        p.m_indexBase = g.indices.data();
        p.m_stridingType = hkpMeshShapeSubpart::INDICES_INT32;
        p.m_indexStriding = 12;
        p.m_numTriangles = g.numTriangles;
        mesh.addSubpart(p);
        code = hkpBuildMoppCode(mesh);
        tree = std::make_unique<hkpMoppBvTreeShape>(&mesh, code);

        std::vector<const hkpConvexShape*> children;
        for (const hkVector4& o : childOffsets()) {
            hkTransform t;
            t.setIdentity();
            t.m_translation = o;
            // All 30 children wrap the same box and differ only in their translation; placed owns
            // the wrappers, children merely lists them.
            placed.push_back(std::make_unique<hkpConvexTransformShape>(&box, t));
            children.push_back(placed.back().get());
        }
        if (kind == LIST_BODY) {
            // An array of hkpConvexShape pointers can't be passed as an array of hkpShape
            // pointers, so the pointers are converted one by one into a new array.
            std::vector<const hkpShape*> shapes(children.begin(), children.end());
            body = std::make_unique<hkpListShape>(shapes.data(), int(shapes.size()));
        } else {
            body = std::make_unique<hkpConvexListShape>(children.data(), int(children.size()));
        }

        hkpAgentRegisterUtil::registerAllAgents(&dispatcher);
        hkpCollisionDispatcherInitInfo info;
        info.m_collisionTolerance = 0.1f;
        dispatcher.initCollisionQualityInfo(info);
        input.m_dispatcher = &dispatcher;
        input.m_tolerance = 0.1f;
        input.m_collisionQualityInfo = &dispatcher.m_qualityInfo[1];
        input.m_aabb32Info.m_bitOffsetLow.setAll(1000.0f);
        input.m_aabb32Info.m_bitOffsetHigh.setAll(1000.0f);
        input.m_aabb32Info.m_bitScale.setAll(1000.0f);
        setStep();

        groundMotion.initMotionState(hkVector4(0, 0, 0), hkQuaternion(0, 0, 0, 1));
        ground.m_shape = tree.get();
        ground.m_motion = &groundMotion;
        // One lookup serves all entries because every body has the same shape. It needs the agents
        // registered and body built, and it must precede data(), which reads funcs.
        funcs = dispatcher.getAgent3Funcs(dispatcher.getAgent3Index(body->getType(), HK_SHAPE_MOPP, false));
        for (int i = 0; i < kBodies; ++i) {
            motions[size_t(i)].initMotionState(g.positions[size_t(i)], hkQuaternion(0, 0, 0, 1));
            bodies[size_t(i)].m_shape = body.get();
            bodies[size_t(i)].m_motion = &motions[size_t(i)];
            bodies[size_t(i)].m_allowedPenetrationDepth = 0.1f;
            // Reads the transform of body i, so its motion state has to be initialised first.
            hkpAgent3ProcessInput in = processInput(i);
            auto* e = reinterpret_cast<hkpAgentEntry*>(entries[size_t(i)].bytes);
            std::memset(e, 0, sizeof(Entry));
            // Uses the same test as data(), so that the command and the place of the agent's data
            // agree; change the two together.
            e->m_streamCommand = funcs.m_sepNormalFunc ? COMMAND_AGENT_TIM : COMMAND_AGENT;
            funcs.m_createFunc(in, e, data(i));
        }
    }
    // Agents go first, while the manager, owner and dispatcher they are handed still exist. The
    // tree goes before the reference to the code it was built with is dropped; code is a raw
    // pointer, so no member destructor does that.
    ~Ours()
    {
        for (int i = 0; i < kBodies; ++i) {
            funcs.m_destroyFunc(reinterpret_cast<hkpAgentEntry*>(entries[size_t(i)].bytes), data(i), &mgr, owner,
                                &dispatcher);
        }
        tree.reset();
        code->removeReference();
    }
    hkpAgentData* data(int i) { return entries[size_t(i)].bytes + (funcs.m_sepNormalFunc ? 32 : 16); }
    // Called once in the constructor and again whenever time advances, so input describes the
    // coming step: 0 to 1/60 s at first, then 1/60 to 2/60 s.
    void setStep() { input.m_stepInfo = {time, time + kDt, kDt, 1.0f / kDt}; }
    hkpAgent3ProcessInput processInput(int i)
    {
        hkpAgent3ProcessInput in;
        in.m_bodyA = &bodies[size_t(i)];
        in.m_bodyB = &ground;
        in.m_input = &input;
        in.m_contactMgr = &mgr;
        // This is inverse(A) * B, the ground's pose in the body's space. With the ground at the
        // origin and no rotations, a body at (10, 2, 30) gives a translation of (-10, -2, -30).
        in.m_aTb.setMulInverseMul(motions[size_t(i)].m_transform, groundMotion.m_transform);
        return in;
    }
    // Nothing is integrated: time moves on but the poses stay, so every step works on the same
    // configuration while the agents keep their entries from one step to the next.
    int step()
    {
        int points = 0;
        for (int i = 0; i < kBodies; ++i) {
            // Without the reset, the count read below would include the points of earlier bodies.
            output->reset();
            const hkpAgent3ProcessInput in = processInput(i);
            hkVector4 normal(0, 0, 0, 0);
            auto* e = reinterpret_cast<hkpAgentEntry*>(entries[size_t(i)].bytes);
            // The entry's size is set anew from the result of each process call.
            hkAgent3::setEntrySize(e, funcs.m_processFunc(in, e, data(i), &normal, *output));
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
    // The scene, MOPP code included, is built before stepOurs receives it.
    Ours ours(kind);
    stepOurs(state, ours);
}

void BM_ListBodiesOnMeshStep(benchmark::State& state)
{
    runOurs(state, LIST_BODY);
}
void BM_ConvexListBodiesOnMeshStep(benchmark::State& state)
{
    runOurs(state, CONVEX_LIST_BODY);
}
BENCHMARK(BM_ListBodiesOnMeshStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvexListBodiesOnMeshStep)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
// pairs is declared last and so destroyed first, which keeps its promise that the shapes outlive
// the set.
struct Peer {
    btTriangleIndexVertexArray array;
    std::unique_ptr<btBvhTriangleMeshShape> mesh;
    btBoxShape box{btVector3(kHalf, kHalf, kHalf)};
    btCompoundShape compound;
    physics_bench::BulletPairSet pairs;

    // Bullet takes non-const pointers, hence the casts. They compile only where btScalar is float,
    // as the vertices are handed over without conversion.
    Peer()
        : array(grid().numTriangles, const_cast<int*>(grid().indices.data()), 12,
                int(grid().vertices.size() / 3), const_cast<btScalar*>(grid().vertices.data()), 12)
    {
        mesh = std::make_unique<btBvhTriangleMeshShape>(&array, true);
        for (const hkVector4& o : childOffsets()) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(o.v[0], o.v[1], o.v[2]));
            compound.addChildShape(t, &box);
        }
        for (const hkVector4& p : grid().positions) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(p.v[0], p.v[1], p.v[2]));
            // The mesh gets the identity pose because its vertices are already in world
            // coordinates. All 100 pairs share one compound and one mesh.
            pairs.add(&compound, t, mesh.get(), btTransform::getIdentity());
        }
    }
    int step() { return pairs.step(); }
};

// Ours and Bullet's on the same poses in alternation.
void runVersus(benchmark::State& state, Kind kind)
{
    ensureThreadMemory();
    Ours ours(kind);
    // Peer doesn't depend on kind: both of our body types are measured against the same compound
    // shape.
    Peer peer;
    alternateVersusBullet(state, ours, peer);
}

void BM_ListBodiesOnMeshVersusBullet(benchmark::State& state)
{
    runVersus(state, LIST_BODY);
}
void BM_ConvexListBodiesOnMeshVersusBullet(benchmark::State& state)
{
    runVersus(state, CONVEX_LIST_BODY);
}
BENCHMARK(BM_ListBodiesOnMeshVersusBullet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvexListBodiesOnMeshVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
