// The ray, box-cast and box-query walks over a built MOPP visit the same triangles in the same
// order, and report the same hits with the same fractions, as the walks they were measured
// against: each row of the table casts a set of rays (ground probes straight down, long slanted
// rays toward lower and higher values on every axis, rays that start or end inside the mesh's
// bounds) and sums up every hit (its key and the bits of its fraction, in the order reported),
// every triangle the box cast reaches and every key the box around the ray finds, in one number
// per row. The numbers were taken from the walks with a jump-table dispatch; a change of how a
// walk is dispatched or how it keeps its state must leave every one of them as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/MeshTestSupport.h"
#include "physics/collide/mopp/hkpMoppAabbCastVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppCode.h"
#include "physics/collide/mopp/hkpMoppObbVirtualMachine.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "tools/mopp/MoppBuilder.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace segment_walk_order_test {

// FNV-1a over 32-bit words.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    uint32_t count = 0;
    void add(uint32_t w)
    {
        for (int i = 0; i < 4; ++i) {
            h ^= (w >> (8 * i)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    void addHit(uint32_t key, float fraction)
    {
        uint32_t bits;
        std::memcpy(&bits, &fraction, 4);
        add(key);
        add(bits);
        ++count;
    }
};

// Every hit in the order reported; with shorten, the ray ends at each hit (a closest-hit walk).
struct RecordingCollector : hkpRayHitCollector {
    Digest* digest = nullptr;
    bool shorten = false;
    void addRayHit(const hkpCdBody& body, const hkpShapeRayCastOutput& hit) override
    {
        digest->addHit(body.m_shapeKey, hit.m_hitFraction);
        if (shorten) {
            m_earlyOutHitFraction = hit.m_hitFraction;
        }
    }
};

Digest* g_castDigest = nullptr;
void recordingCast(const hkpCdBody&, const hkpCdBody& b, const hkpLinearCastCollisionInput&, hkpCdPointCollector&,
                   hkpCdPointCollector*)
{
    g_castDigest->add(b.m_shapeKey);
    ++g_castDigest->count;
}

enum Kind { PROBES_DOWN, SLANTED, INSIDE };
enum Query { ALL_HITS, CLOSEST_COLLECTOR, CLOSEST_OUTPUT, BOX_CAST, BOX_QUERY };

struct Row {
    const char* name;
    Kind kind;
    Query query;
    uint32_t count;  // hits (or triangles reached by the box cast, or keys found in the box) over the row's rays
    uint64_t digest; // of every key and fraction, in order
};

// A point with x and z in [lo, hi) and y in [ylo, yhi). The draws are made one statement at a
// time, z first, then y, then x (the order the recorded rows were made in), since the order in
// which a call's arguments are evaluated is the compiler's choice.
void corners(Random& rnd, float lo, float hi, float ylo, float yhi, hkVector4& out)
{
    const float z = rnd.uniform(lo, hi);
    const float y = rnd.uniform(ylo, yhi);
    const float x = rnd.uniform(lo, hi);
    out = hkVector4(x, y, z);
}

// Ray i of a kind over the 40 x 40 grid (heights 0 to 1).
void rayOf(Kind kind, Random& rnd, hkVector4& from, hkVector4& to)
{
    switch (kind) {
    case PROBES_DOWN: {
        const float x = rnd.uniform(-1, 41), z = rnd.uniform(-1, 41);
        from = hkVector4(x, 1.3f, z);
        to = hkVector4(x, 1.3f - 750.0f, z);
        return;
    }
    case SLANTED:
        corners(rnd, -5, 45, -1, 3, from);
        corners(rnd, -5, 45, -2, 2, to);
        return;
    case INSIDE:
        corners(rnd, 0, 40, 0, 1, from);
        corners(rnd, 0, 40, 0, 1, to);
        return;
    }
}

Digest run(const hkpMoppBvTreeShape& tree, Kind kind, Query query)
{
    Digest d;
    Random rnd(0x5E6 + uint32_t(kind));
    hkpCdBody body(&tree, nullptr);
    hkpCollisionDispatcher dispatcher;
    hkpCollisionDispatcher::AgentFuncs f;
    f.m_linearCastFunc = &recordingCast;
    dispatcher.registerCollisionAgent(f, HK_SHAPE_BOX, HK_SHAPE_TRIANGLE);
    g_castDigest = &d;
    for (int i = 0; i < 300; ++i) {
        hkVector4 from, to;
        rayOf(kind, rnd, from, to);
        switch (query) {
        case ALL_HITS:
        case CLOSEST_COLLECTOR: {
            RecordingCollector c;
            c.digest = &d;
            c.shorten = query == CLOSEST_COLLECTOR;
            tree.castRayWithCollector(ray(from, to), body, c);
            break;
        }
        case CLOSEST_OUTPUT: {
            hkpShapeRayCastOutput out;
            if (tree.castRay(ray(from, to), out)) {
                d.addHit(out.m_shapeKeys[1], out.m_hitFraction);
            }
            break;
        }
        case BOX_QUERY: { // the box around the ray, its keys in the order the walk finds them
            hkAabb box;
            box.m_min = hkVector4(std::min(from.v[0], to.v[0]), std::min(from.v[1], to.v[1]), std::min(from.v[2], to.v[2]));
            box.m_max = hkVector4(std::max(from.v[0], to.v[0]), std::max(from.v[1], to.v[1]), std::max(from.v[2], to.v[2]));
            hkArray<uint32_t> keys;
            collectKeysInAabbOnce(tree.getMoppCode(), box, keys);
            for (const uint32_t k : keys) {
                d.add(k);
                ++d.count;
            }
            break;
        }
        case BOX_CAST: {
            const hkVector4 half(0.3f, 0.2f, 0.45f);
            hkpBoxShape moving(half, 0.0f);
            hkpCdBody bodyA(&moving, nullptr), bodyB(&tree, nullptr);
            hkpLinearCastCollisionInput input;
            input.m_dispatcher = &dispatcher;
            input.m_path.setSub4(to, from);
            hkpMoppAabbCastVirtualMachine::hkpAabbCastInput cast;
            cast.m_from = from;
            cast.m_to = to;
            cast.m_halfExtents = half;
            cast.m_collisionInput = &input;
            cast.m_bodyA = &bodyA;
            cast.m_bodyB = &bodyB;
            hkpClosestCdPointCollector collector;
            hkpMoppAabbCastVirtualMachine machine;
            machine.aabbCast(cast, collector, nullptr);
            break;
        }
        }
    }
    g_castDigest = nullptr;
    return d;
}

TEST(MoppSegmentWalkOrder, HitsAndOrderMatchTheMeasuredWalk)
{
    ThreadMemoryScope scope;
    TriangleGrid grid(40, 23);
    hkpMeshShape mesh(0.0f, 12);
    mesh.addSubpart(grid.subpart());
    hkpMoppCode* code = hkpBuildMoppCode(mesh);
    ASSERT_NE(code, nullptr);
    hkpMoppBvTreeShape tree(&mesh, code);

    const Row rows[] = {
        {"probes down, every hit", PROBES_DOWN, ALL_HITS, 279u, 0x1ca0535312951c5aull},
        {"probes down, closest by collector", PROBES_DOWN, CLOSEST_COLLECTOR, 279u, 0x1ca0535312951c5aull},
        {"probes down, closest output", PROBES_DOWN, CLOSEST_OUTPUT, 279u, 0x1ca0535312951c5aull},
        {"probes down, box cast", PROBES_DOWN, BOX_CAST, 1823u, 0x43e8f32e0b8d030eull},
        {"probes down, box query", PROBES_DOWN, BOX_QUERY, 628u, 0x39149685a977f46aull},
        {"slanted, every hit", SLANTED, ALL_HITS, 814u, 0x12729a8090fcb37eull},
        {"slanted, closest by collector", SLANTED, CLOSEST_COLLECTOR, 192u, 0x27ac05df53dc57b8ull},
        {"slanted, closest output", SLANTED, CLOSEST_OUTPUT, 182u, 0x33a7d8c40c9d7142ull},
        {"slanted, box cast", SLANTED, BOX_CAST, 13071u, 0x1861922e0fc3e41bull},
        {"slanted, box query", SLANTED, BOX_QUERY, 114054u, 0x0b85b5b6a09119afull},
        {"inside, every hit", INSIDE, ALL_HITS, 2445u, 0x94f5d605cd3d8258ull},
        {"inside, closest by collector", INSIDE, CLOSEST_COLLECTOR, 310u, 0x0a4b0806a67904c1ull},
        {"inside, closest output", INSIDE, CLOSEST_OUTPUT, 283u, 0x6dcedec304bac067ull},
        {"inside, box cast", INSIDE, BOX_CAST, 26174u, 0x7d7fa81c8d1781b0ull},
        {"inside, box query", INSIDE, BOX_QUERY, 98654u, 0xa0ebe5442e5f0107ull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Digest d = run(tree, row.kind, row.query);
        EXPECT_EQ(d.count, row.count);
        EXPECT_EQ(d.h, row.digest);
    }
    code->removeReference();
}

} // namespace segment_walk_order_test
