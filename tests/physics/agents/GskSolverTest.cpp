/*
 * Runs the GSK solver on convex pairs and compares what it returns with hand-worked cases and with
 * a reference distance computed in double precision from the same points. A solve takes B's
 * transform in A's space and a vertex cache, and yields the direction from B towards A in xyz and
 * the distance between the cores, radii not subtracted, in w. The cache is the state shared
 * between solves: solve() writes the final features back into it, so a second call with the same
 * cache is a warm start. The cache layout, the order of exported ids and the contact built from
 * each pair of features are tested on their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "physics/agents/convex/hkpGskSolver.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/agents/GeometryReference.h"
#include "physics/agents/HullReference.h"
#include "physics/agents/PointCloudShape.h"
#include "physics/agents/PrimitiveAgentTestSupport.h"

using namespace agents_test;

namespace {
// Computes inverse(ta) * tb, which takes points from B's space into A's. Without rotation, ta at
// (1, 2, 3) and tb at (1, 5, 7) give the translation (0, 3, 4).
hkTransform bInAOf(const hkTransform& ta, const hkTransform& tb)
{
    hkTransform t;
    t.setMulInverseMul(ta, tb);
    return t;
}

// The cache is both input and output: it seeds the solver and receives the final features. The
// return value is the solver's own code; the tests below expect 0 for separated cores and 4 for
// touching ones with defer set, where out is not written.
int solve(const hkpConvexShape* a, const hkpConvexShape* b, const hkTransform& bInA, hkpGskVertexCache& cache,
          hkVector4& out, int defer = 1, int* changed = nullptr)
{
    hkpGskSolver solver;
    solver.init(cache, a, b, defer);
    const int r = solver.findClosestFeatures(a, b, bInA, out);
    if (changed) {
        *changed = solver.m_cacheChanged;
    }
    // An unchanged solve leaves the caller's cache as it was, so it can be passed straight to the
    // next call.
    if (solver.m_cacheChanged) {
        solver.exportCache(cache);
    }
    return r;
}
} // namespace

TEST(GskVertexCache, ByteLayoutAndIdsCarryTheMarkInW)
{
    // The struct starts uninitialised and is compared as raw bytes, so each field has to be
    // assigned first.
    hkpGskVertexCache c;
    c.m_vertexIds[0] = 0x0102;
    c.m_vertexIds[1] = 0x0304;
    c.m_vertexIds[2] = 0;
    c.m_vertexIds[3] = 0;
    c.m_numVerticesA = 1;
    c.m_numVerticesB = 1;
    c.m_maxVertices = 0xF1;
    c.m_gskFlags = 0;
    unsigned char bytes[12];
    std::memcpy(bytes, &c, 12);
    // Ids are 16 bits wide and stored low byte first, so 0x0102 reads 02 01. Four ids fill bytes 0
    // to 7, and the counts, m_maxVertices and the flags take one byte each after them.
    const unsigned char want[12] = {0x02, 0x01, 0x04, 0x03, 0, 0, 0, 0, 1, 1, 0xF1, 0};
    EXPECT_EQ(0, std::memcmp(bytes, want, 12));
    EXPECT_EQ(offsetof(hkpGskVertexCache, m_numVerticesA), 8u);
    EXPECT_EQ(offsetof(hkpGskVertexCache, m_maxVertices), 10u);

    // a supporting vertex's w: 0x3f000000 | id; ids compare under 0xc0ffffff
    hkpBoxShape box(hkVector4(1, 2, 3), 0.0f);
    hkVector4 s;
    box.getSupportingVertex(hkVector4(-1, 1, -1), s);
    EXPECT_EQ(hkMath::floatBits(s.v[3]), 0x3f000000u | 10u);
    // The mask clears bits 24 to 29, which hold all of the 0x3f mark, so both sides reduce to the
    // plain id 10.
    EXPECT_EQ(hkMath::floatBits(s.v[3]) & HK_GSK_VERTEX_ID_MASK, 0x3f00000au & HK_GSK_VERTEX_ID_MASK);
}

TEST(GskSolver, ExportOrdersIdsPerSide)
{
    // A point's index in this list is the id that at() carries in w, so the expected ids below can
    // be read off the indices.
    PointCloudShape cloud({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2},
                           {2, 2, 2}, {3, 3, 3}});
    // No solve runs here: the counts and vertices are filled in by hand, and they are what the
    // export has to work from.
    hkpGskSolver s{};
    s.m_numVerticesA = 1;
    s.m_numVerticesB = 3;
    s.m_verticesA[0] = cloud.at(4);
    s.m_verticesBLocal[0] = cloud.at(7);
    s.m_verticesBLocal[1] = cloud.at(3);
    s.m_verticesBLocal[2] = cloud.at(9);
    hkpGskVertexCache c{};
    c.m_maxVertices = 0x5A;
    c.m_gskFlags = 7;
    s.exportCache(c);
    EXPECT_EQ(c.m_vertexIds[0], 4);
    // The result is also a cyclic turn of 7, 3, 9, so the triangle keeps its winding.
    EXPECT_EQ(c.m_vertexIds[1], 9); // 7, 3, 9 -> 9, 7, 3
    EXPECT_EQ(c.m_vertexIds[2], 7);
    EXPECT_EQ(c.m_vertexIds[3], 3);
    EXPECT_EQ(c.m_maxVertices, 0x5A); // untouched
    EXPECT_EQ(c.m_gskFlags, 7);
    // m_verticesA[0] still holds id 4 from the first half, which makes A's pair 4, 5. With two ids
    // on A's side, B's now start at slot 2 instead of slot 1.
    s.m_numVerticesA = 2;
    s.m_numVerticesB = 2;
    s.m_verticesA[1] = cloud.at(5);
    s.m_verticesBLocal[0] = cloud.at(3);
    s.m_verticesBLocal[1] = cloud.at(9);
    s.exportCache(c);
    EXPECT_EQ(c.m_vertexIds[0], 5); // 4, 5 -> 5, 4
    EXPECT_EQ(c.m_vertexIds[1], 4);
    EXPECT_EQ(c.m_vertexIds[2], 9); // 3, 9 -> 9, 3
    EXPECT_EQ(c.m_vertexIds[3], 3);
}

TEST(GskSolver, SpheresAndConcentricSpheres)
{
    hkpSphereShape a(0.5f), b(0.25f);
    // The centres differ by (0, 3, 4), so the distance is 5 and the unit direction from B to A is
    // (0, -3, -4) / 5.
    const hkTransform ta = translation(1, 2, 3), tb = translation(1, 5, 7);
    const hkTransform bInA = bInAOf(ta, tb);
    hkpGskVertexCache cache;
    cache.init(&a, &b, bInA);
    EXPECT_EQ(cache.m_numVerticesA, 1);
    EXPECT_EQ(cache.m_numVerticesB, 1);
    // A's count is in the low hex digit and B's in the high one; the sphere and triangle pair
    // below has 0x31 for 1 and 3.
    EXPECT_EQ(cache.m_maxVertices, 0x11);
    hkVector4 out;
    int changed = -1;
    ASSERT_EQ(solve(&a, &b, bInA, cache, out, 1, &changed), 0);
    EXPECT_EQ(changed, 0); // stays (1,1)
    EXPECT_FLOAT_EQ(out.v[3], 5.0f);  // cores: radii not subtracted
    EXPECT_FLOAT_EQ(out.v[1], -0.6f); // from B towards A
    EXPECT_FLOAT_EQ(out.v[2], -0.8f);

    // concentric: v = 0, touching; with deferPenetration the result is 4 and out is untouched
    out.set(9, 9, 9, 9);
    EXPECT_EQ(solve(&a, &b, bInAOf(ta, ta), cache, out, 1), 4);
    EXPECT_EQ(out.v[3], 9.0f);
}

TEST(GskSolver, PointOverATriangleSettlesOnTheFaceAndAFlippedCacheIsTurned)
{
    hkpSphereShape a(0.1f);
    hkpTriangleShape t(hkVector4(0, 0, 0), hkVector4(4, 0, 0), hkVector4(0, 4, 0));
    // A below the triangle: the triangle's own normal (+z) faces away from A
    const hkTransform ta = translation(1, 1, -2), tb = translation(0, 0, 0);
    const hkTransform bInA = bInAOf(ta, tb);
    // Seeds the solver with the whole face in the order 0, 1, 2. A projects to (1, 1), inside the
    // triangle since 1 + 1 < 4, so the face stays the closest feature and only its winding has to
    // change.
    hkpGskVertexCache cache{};
    cache.m_vertexIds[0] = 0;
    cache.m_vertexIds[1] = 0;
    cache.m_vertexIds[2] = 1;
    cache.m_vertexIds[3] = 2;
    cache.m_numVerticesA = 1;
    cache.m_numVerticesB = 3;
    cache.m_maxVertices = 0x31;
    // The solver is driven directly rather than through solve(), because its local vertices are
    // inspected afterwards.
    hkpGskSolver solver;
    solver.init(cache, &a, &t, 1);
    hkVector4 out;
    ASSERT_EQ(solver.findClosestFeatures(&a, &t, bInA, out), 0);
    EXPECT_EQ(solver.m_numVerticesB, 3);
    EXPECT_EQ(solver.m_cacheChanged, 1);
    EXPECT_EQ(hkVertexIdFromW(solver.m_verticesBLocal[0].v[3]), 1u); // first two swapped
    EXPECT_EQ(hkVertexIdFromW(solver.m_verticesBLocal[1].v[3]), 0u);
    EXPECT_FLOAT_EQ(out.v[2], -1.0f);
    EXPECT_FLOAT_EQ(out.v[3], 2.0f);

    // initTriangle orients towards A's vertex 0, and a warm solve changes nothing
    hkpGskVertexCache c2;
    c2.initTriangle(&a, &t, bInA);
    EXPECT_EQ(c2.m_numVerticesB, 3);
    EXPECT_EQ(c2.m_maxVertices, 0x31);
    int changed = -1;
    ASSERT_EQ(solve(&a, &t, bInA, c2, out, 1, &changed), 0);
    // The second call overwrites the flag of the first, so only the warm solve is judged.
    ASSERT_EQ(solve(&a, &t, bInA, c2, out, 1, &changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_FLOAT_EQ(out.v[3], 2.0f);

    // beyond a vertex: falls to (1,1) within the pass
    hkVector4 out2;
    ASSERT_EQ(solve(&a, &t, bInAOf(translation(-1, -1, 1), tb), c2, out2), 0);
    EXPECT_EQ(c2.m_numVerticesB, 1);
    // Seen from (-1, -1, 1) the nearest point of the triangle is its corner at the origin, sqrt(1
    // + 1 + 1) away.
    EXPECT_NEAR(out2.v[3], std::sqrt(3.0f), 1e-5f);
}

namespace {
// Pairs a shape with the points the reference distance is taken from. The points leave out the
// radius, matching the core distance the solver returns.
struct RandomConvex {
    std::unique_ptr<hkpConvexShape> shape;
    std::vector<hkVector4> points; // the core's points in shape space
};

RandomConvex randomConvex(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1, 1);
    RandomConvex c;
    switch (rng() % 4) {
    case 0:
        c.shape = std::make_unique<hkpSphereShape>(0.3f);
        c.points = {{0, 0, 0}};
        break;
    case 1: {
        const hkVector4 h(0.2f + 0.8f * std::fabs(u(rng)), 0.2f + 0.8f * std::fabs(u(rng)), 0.2f + 0.8f * std::fabs(u(rng)));
        c.shape = std::make_unique<hkpBoxShape>(h, 0.05f);
        for (int i = 0; i < 8; ++i) {
            // The low three bits of i pick the signs: i = 5 (binary 101) gives (+x, -y, +z).
            c.points.emplace_back(i & 1 ? h.v[0] : -h.v[0], i & 2 ? h.v[1] : -h.v[1], i & 4 ? h.v[2] : -h.v[2]);
        }
        break;
    }
    case 2: {
        const hkVector4 p0(u(rng), u(rng), u(rng)), p1(u(rng), u(rng), u(rng)), p2(u(rng), u(rng), u(rng));
        c.shape = std::make_unique<hkpTriangleShape>(p0, p1, p2, 0.02f);
        c.points = {p0, p1, p2};
        break;
    }
    default: {
        // Gives 4 to 7 points.
        const int n = 4 + int(rng() % 4);
        for (int i = 0; i < n; ++i) {
            c.points.emplace_back(u(rng), u(rng), u(rng));
        }
        c.shape = std::make_unique<PointCloudShape>(c.points, 0.0f);
        break;
    }
    }
    return c;
}
} // namespace

TEST(GskSolver, SeparatedConvexPairsMatchTheBruteForceDistanceColdAndWarm)
{
    std::mt19937 rng(26);
    int judged = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const RandomConvex a = randomConvex(rng), b = randomConvex(rng);
        const hkTransform ta = randomTransform(rng, 1.5f), tb = randomTransform(rng, 1.5f);
        std::vector<D3> pa, pb;
        for (const hkVector4& p : a.points) pa.push_back(worldD3(ta, p));
        for (const hkVector4& p : b.points) pb.push_back(worldD3(tb, p));
        const DPair ref = hullDistance(pa, pb);
        const double dist = ref.dist();
        // Overlapping or nearly touching pairs are left out: the reference direction below is
        // divided by dist, and it loses its meaning as dist goes to zero.
        if (dist < 0.05) {
            continue;
        }
        ++judged;
        const hkTransform bInA = bInAOf(ta, tb);
        hkpGskVertexCache cache;
        // Only B's type decides how the cache is set up; a triangle as A goes through the general
        // init.
        if (b.shape->getType() == HK_SHAPE_TRIANGLE) {
            cache.initTriangle(a.shape.get(), b.shape.get(), bInA);
        } else {
            cache.init(a.shape.get(), b.shape.get(), bInA);
        }
        hkVector4 cold;
        ASSERT_EQ(solve(a.shape.get(), b.shape.get(), bInA, cache, cold), 0) << trial;
        // The tolerance grows with the distance: 0.002 at distance 1, 0.004 at distance 3.
        EXPECT_NEAR(cold.v[3], dist, 1e-3 * (1 + dist)) << trial;
        // the normal in world space against the reference direction from B to A
        hkVector4 nWorld;
        // The solver answers in A's space, so A's rotation alone brings the direction into world
        // space.
        nWorld.setRotatedDir(ta.m_rotation, cold);
        const D3 want = (ref.a - ref.b) * (1 / dist);
        EXPECT_NEAR(nWorld.v[0], want.x, 2e-3) << trial;
        EXPECT_NEAR(nWorld.v[1], want.y, 2e-3) << trial;
        EXPECT_NEAR(nWorld.v[2], want.z, 2e-3) << trial;
        EXPECT_LE(cache.m_numVerticesA + cache.m_numVerticesB, 4);

        // warm: from the exported cache, the same answer
        hkVector4 warm;
        ASSERT_EQ(solve(a.shape.get(), b.shape.get(), bInA, cache, warm), 0) << trial;
        EXPECT_NEAR(warm.v[3], cold.v[3], 1e-4f * (1 + dist)) << trial;

        // the point of the pair on B's surface, radii subtracted
        hkpGskInput in{&bInA, &ta, a.shape.get(), b.shape.get(), 100.0f};
        hkVector4 n, pos;
        ASSERT_EQ(hkpCalcGskClosestPoint(in, cache, n, pos), 0);
        const float rA = a.shape->getRadius(), rB = b.shape->getRadius();
        EXPECT_NEAR(n.v[3], dist - rA - rB, 1e-3 * (1 + dist));
        // want points from B to A, so stepping rB along it from the closest core point lands on
        // B's rounded surface.
        const D3 expectedPos = ref.b + want * rB;
        EXPECT_NEAR(pos.v[0], expectedPos.x, 5e-3) << trial;
        EXPECT_NEAR(pos.v[1], expectedPos.y, 5e-3) << trial;
        EXPECT_NEAR(pos.v[2], expectedPos.z, 5e-3) << trial;
    }
    // Keeps the test from passing by skipping: more than half of the 400 trials must reach the
    // checks.
    EXPECT_GT(judged, 200);
}

TEST(GskFeatureContact, PointsAndNormalsByFeaturePair)
{
    const hkVector4 r(0, 0, 1);
    hkVector4 point, normal;
    // vertex over a triangle: the triangle normal turned to the reference, height as distance
    const hkVector4 a1[1] = {{0.2f, 0.2f, 0.5f}};
    const hkVector4 tri[3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}; // wound against +z
    // The winding gives (0, 1, 0) x (1, 0, 0) = (0, 0, -1), which is turned round to agree with r.
    // The point returned is A's vertex itself at z = 0.5, not its foot on the triangle.
    gskCalcFeatureContact(a1, tri, 1, 3, r, point, normal);
    EXPECT_FLOAT_EQ(normal.v[2], 1.0f);
    EXPECT_FLOAT_EQ(normal.v[3], 0.5f);
    EXPECT_FLOAT_EQ(point.v[2], 0.5f);
    // triangle over a vertex: the vertex projected onto A's plane, distance the height
    const hkVector4 triA[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    const hkVector4 b1[1] = {{0.2f, 0.2f, 0.25f}};
    gskCalcFeatureContact(triA, b1, 3, 1, r, point, normal);
    // A's plane is z = 1 and the vertex is at z = 0.25, so the height is 0.75.
    EXPECT_FLOAT_EQ(normal.v[3], 0.75f);
    EXPECT_FLOAT_EQ(point.v[2], 1.0f);
    // crossing edges: their common normal, the point on A's edge
    const hkVector4 eA[2] = {{-1, 0, 1}, {1, 0, 1}};
    const hkVector4 eB[2] = {{0, -1, 0}, {0, 1, 0}};
    // The edges run along x and y, so their common normal is along z; they cross at x = 0, y = 0
    // with a gap of 1.
    gskCalcFeatureContact(eA, eB, 2, 2, r, point, normal);
    EXPECT_FLOAT_EQ(normal.v[2], 1.0f);
    EXPECT_FLOAT_EQ(normal.v[3], 1.0f);
    EXPECT_FLOAT_EQ(point.v[0], 0.0f);
    // unsupported counts leave the outputs as they were
    point.set(9, 9, 9, 9);
    gskCalcFeatureContact(eA, tri, 2, 3, r, point, normal);
    EXPECT_EQ(point.v[0], 9.0f);
}
