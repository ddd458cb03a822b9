#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "physics/agents/primitive/hkLineSegmentUtil.h"
#include "physics/agents/primitive/hkpCollideTriangleUtil.h"
#include "physics/agents/GeometryReference.h"

using namespace agents_test;
using namespace hkpCollideTriangleUtil;
using hkLineSegmentUtil::closestPointsBetweenSegments;

TEST(SegmentPoint, RegionsOfTheClosestPoint)
{
    const hkVector4 start(1, 0, 0, 10);
    const hkVector4 end(3, 0, 0, 20);
    struct Case {
        hkVector4 point;
        int region;
        float x, w;
    } cases[] = {
        {{1, 5, 0}, 8, 1, 10},     // exactly at the projection of start: p = 0 counts as start
        {{0, -1, 2}, 8, 1, 10},    // before start
        {{2.5f, 1, 0}, 0, 2.5f, 17.5f}, // interior: w interpolated with the same parameter
        {{3, 4, 0}, 4, 3, 20},     // exactly at the projection of end
        {{9, 0, 0}, 4, 3, 20},     // beyond end
    };
    for (const Case& c : cases) {
        hkVector4 out;
        EXPECT_EQ(hkLineSegmentUtil::closestPointOnSegment(c.point, start, end, out), c.region) << c.point.v[0];
        EXPECT_FLOAT_EQ(out.v[0], c.x);
        EXPECT_FLOAT_EQ(out.v[3], c.w);
    }
    hkVector4 out;
    EXPECT_EQ(hkLineSegmentUtil::closestPointOnSegment(hkVector4(5, 5, 5), start, start, out), 8); // zero length: start
    EXPECT_EQ(out.v[0], 1.0f);
}

namespace {
struct Tri {
    hkVector4 v[3];
    TriangleBarycentricCache cache;
    Tri(const hkVector4& a, const hkVector4& b, const hkVector4& c) : v{a, b, c}
    {
        initTriangleBarycentricCache(v, cache);
    }
};
} // namespace

TEST(TrianglePoint, FaceFromEitherSideAndTheRelaxedEdge)
{
    Tri t({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    // Q x T = (v0 - v1) x (v2 - v1) = (-2,0,0) x (-2,2,0) = (0,0,-4): the normal is -z.
    TrianglePointResult r;
    EXPECT_EQ(closestPointOnTriangle(hkVector4(0.5f, 0.5f, 3), t.v, t.cache, r), HK_TRIANGLE_FACE);
    EXPECT_FLOAT_EQ(r.m_distance, 3);
    EXPECT_FLOAT_EQ(r.m_direction.v[2], 1);
    EXPECT_EQ(closestPointOnTriangle(hkVector4(0.5f, 0.5f, -2), t.v, t.cache, r), HK_TRIANGLE_FACE);
    EXPECT_FLOAT_EQ(r.m_distance, 2);
    EXPECT_FLOAT_EQ(r.m_direction.v[2], -1);

    // 0.0005 outside the edge v0-v2 (x = 0) in barycentric units (x / 2): still the face.
    EXPECT_EQ(closestPointOnTriangle(hkVector4(-0.001f, 0.5f, 1), t.v, t.cache, r), HK_TRIANGLE_FACE);
    EXPECT_FLOAT_EQ(r.m_distance, 1);
    // 0.0015 outside: the edge.
    EXPECT_EQ(closestPointOnTriangle(hkVector4(-0.003f, 0.5f, 1), t.v, t.cache, r), HK_TRIANGLE_EDGE_OR_VERTEX);
    EXPECT_NEAR(r.m_distance, std::sqrt(1 + 0.003 * 0.003), 1e-6);
    EXPECT_NEAR(r.m_direction.v[0], -0.003, 1e-5);
}

TEST(TrianglePoint, TheFaceReachesOneThousandthPastEveryEdge)
{
    // Each edge in turn, from the middle of the edge outwards: 0.0005 past it in barycentric
    // units (the band is 0.001) is still the face, 0.0015 past it is the edge.
    Tri t({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    struct Case {
        const char* edge;
        hkVector4 onEdge, outwards; // outwards: one barycentric unit away from the opposite vertex
    } cases[] = {
        {"v0-v1", {1, 0, 1}, {0, -2, 0}},
        {"v1-v2", {1, 1, 1}, {1, 1, 0}},
        {"v2-v0", {0, 1, 1}, {-2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        for (const float past : {0.0005f, 0.0015f}) {
            hkVector4 p = c.onEdge;
            p.addMul4(past, c.outwards);
            TrianglePointResult r;
            const int region = closestPointOnTriangle(p, t.v, t.cache, r);
            if (past < 0.001f) {
                EXPECT_EQ(region, HK_TRIANGLE_FACE) << past;
                EXPECT_FLOAT_EQ(r.m_distance, 1.0f);
            } else {
                EXPECT_EQ(region, HK_TRIANGLE_EDGE_OR_VERTEX) << past;
                const float out = past * c.outwards.length3();
                EXPECT_NEAR(r.m_distance, std::sqrt(1.0f + out * out), 1e-6f);
            }
        }
    }
}

TEST(TrianglePoint, EdgeAndVertexRegions)
{
    Tri t({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    struct Case {
        hkVector4 p;
        float cx, cy; // the closest point
    } cases[] = {
        {{1, -1, 0}, 1, 0},     // beside v0-v1
        {{2, 2, 1}, 1, 1},      // beside v1-v2
        {{-1, 1, -1}, 0, 1},    // beside v2-v0
        {{-1, -1, 0}, 0, 0},    // beyond v0
        {{4, -1, 0}, 2, 0},     // beyond v1
        {{-1, 5, 2}, 0, 2},     // beyond v2
    };
    for (const Case& c : cases) {
        TrianglePointResult r;
        EXPECT_EQ(closestPointOnTriangle(c.p, t.v, t.cache, r), HK_TRIANGLE_EDGE_OR_VERTEX);
        const double dx = c.p.v[0] - c.cx, dy = c.p.v[1] - c.cy, dz = c.p.v[2];
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_NEAR(r.m_distance, len, 1e-5) << c.p.v[0] << "," << c.p.v[1];
        EXPECT_NEAR(r.m_direction.v[0], dx / len, 1e-5);
        EXPECT_NEAR(r.m_direction.v[1], dy / len, 1e-5);
        EXPECT_NEAR(r.m_direction.v[2], dz / len, 1e-5);
    }
}

TEST(TrianglePoint, VertexTiesGoToTheSecondEdge)
{
    // At v0 both edges give the vertex; the second edge (v2 -> v0) computes it as v2 + (v0 - v2),
    // whose w rounds to 0 instead of v0's 0.1. The direction's w shows which edge won.
    Tri t({0, 0, 0, 0.1f}, {1, 0, 0, 1e8f}, {0, 1, 0, 1e8f});
    TrianglePointResult r;
    ASSERT_EQ(closestPointOnTriangle(hkVector4(-1, -1, 0, 0), t.v, t.cache, r), HK_TRIANGLE_EDGE_OR_VERTEX);
    EXPECT_FLOAT_EQ(r.m_distance, std::sqrt(2.0f));
    EXPECT_EQ(r.m_direction.v[3], 0.0f);
}

TEST(TrianglePoint, APointOnAnEdgeOrVertexGetsAUnitDirection)
{
    Tri t({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    for (const hkVector4& p : {hkVector4(1, -0.0f, 0), hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(1, 1, 0)}) {
        TrianglePointResult r;
        closestPointOnTriangle(p, t.v, t.cache, r);
        EXPECT_EQ(r.m_distance, 0.0f);
        EXPECT_TRUE(r.m_direction.isNormalized3()) << p.v[0] << "," << p.v[1];
    }
}

TEST(TrianglePoint, MatchesTheReferenceAwayFromTheRelaxedBand)
{
    std::mt19937 rng(25);
    std::uniform_real_distribution<float> u(-3, 3);
    int checked = 0;
    for (int i = 0; i < 4000; ++i) {
        Tri t({u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)});
        if (isDegenerateTriangle(t.v)) {
            continue;
        }
        const hkVector4 p(u(rng), u(rng), u(rng));
        // barycentric weights in double: skip points whose projection is within the relaxed band
        const D3 a(t.v[0]), b(t.v[1]), c(t.v[2]), P(p);
        const D3 n = (b - a).cross(c - a);
        const double area = n.dot(n);
        const double wa = n.dot((b - P).cross(c - P)) / area;
        const double wb = n.dot((c - P).cross(a - P)) / area;
        const double wc = 1 - wa - wb;
        const double mn = std::min({wa, wb, wc});
        if (std::fabs(mn) < 0.002 || area < 1e-3) {
            continue;
        }
        TrianglePointResult r;
        const int code = closestPointOnTriangle(p, t.v, t.cache, r);
        EXPECT_EQ(code, mn > 0 ? HK_TRIANGLE_FACE : HK_TRIANGLE_EDGE_OR_VERTEX);
        const D3 x = closestOnTriangle(P, a, b, c);
        const double dist = (P - x).len();
        EXPECT_NEAR(r.m_distance, dist, 2e-4 * (1 + dist));
        if (dist > 1e-2) {
            const D3 dir = (P - x) * (1 / dist);
            EXPECT_NEAR(r.m_direction.v[0], dir.x, 1e-3);
            EXPECT_NEAR(r.m_direction.v[1], dir.y, 1e-3);
            EXPECT_NEAR(r.m_direction.v[2], dir.z, 1e-3);
        }
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

TEST(TriangleCaches, ValuesAndDegenerateTriangles)
{
    const hkVector4 v[3] = {{0, 0, 0}, {3, 0, 0}, {0, 4, 0}};
    TriangleBarycentricCache bc;
    initTriangleBarycentricCache(v, bc);
    // Q = (-3,0,0), T = (-3,4,0): |Q|^2 9, |T|^2 25, Q.T 9, D = 225 - 81 = 144, |Q x T| = 12
    EXPECT_FLOAT_EQ(bc.m_data[0], 9.0f / 144);
    EXPECT_FLOAT_EQ(bc.m_data[1], 25.0f / 144);
    EXPECT_FLOAT_EQ(bc.m_data[2], 9.0f / 144);
    EXPECT_FLOAT_EQ(bc.m_data[3], 1.0f / 12);
    TriangleEdgeCache ec;
    initTriangleEdgeCache(v, ec);
    EXPECT_FLOAT_EQ(ec.m_invEdgeLen[0], 1.0f / 5); // v2 - v1
    EXPECT_FLOAT_EQ(ec.m_invEdgeLen[1], 1.0f / 4); // v0 - v2
    EXPECT_FLOAT_EQ(ec.m_invEdgeLen[2], 1.0f / 3); // v1 - v0
    EXPECT_FLOAT_EQ(ec.m_invNormalLen, 1.0f / 12);
    EXPECT_FLOAT_EQ(ec.m_normalLen, 12.0f);

    EXPECT_FALSE(isDegenerateTriangle(v));
    const hkVector4 small[3] = {{0, 0, 0}, {1e-3f, 0, 0}, {0, 1e-3f, 0}};
    EXPECT_FALSE(isDegenerateTriangle(small));
    const hkVector4 zeroEdge[3] = {{1, 1, 1}, {1, 1, 1}, {0, 4, 0}};
    EXPECT_TRUE(isDegenerateTriangle(zeroEdge));
    const hkVector4 collinear[3] = {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}};
    EXPECT_TRUE(isDegenerateTriangle(collinear));
    const hkVector4 point[3] = {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}};
    EXPECT_TRUE(isDegenerateTriangle(point));
    const hkVector4 nan[3] = {{std::nanf(""), 0, 0}, {1, 0, 0}, {0, 1, 0}};
    EXPECT_TRUE(isDegenerateTriangle(nan));
}

TEST(TriangleBarycentric, WeightsAndCollinearFallbacks)
{
    float w[3];
    calcTriangleBarycentric(hkVector4(1, 1, 5), hkVector4(0, 0, 0), hkVector4(4, 0, 0), hkVector4(0, 4, 0), w);
    EXPECT_FLOAT_EQ(w[0], 0.5f);
    EXPECT_FLOAT_EQ(w[1], 0.25f);
    EXPECT_FLOAT_EQ(w[2], 0.25f);
    // collinear: the middle point gets 0, the ends of the longest segment share the rest
    struct Case {
        hkVector4 a, b, c;
        float wa, wb, wc;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {4, 0, 0}, 0.75f, 0.0f, 0.25f},  // b in the middle: edge a-c
        {{1, 0, 0}, {0, 0, 0}, {4, 0, 0}, 0.0f, 0.75f, 0.25f},  // a in the middle: edge c-b
        {{0, 0, 0}, {4, 0, 0}, {1, 0, 0}, 0.75f, 0.25f, 0.0f},  // c in the middle: edge a-b
        {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, 0.0f, 0.0f, 0.0f},    // coincident
    };
    for (const Case& c : cases) {
        calcTriangleBarycentric(hkVector4(1, 3, 0), c.a, c.b, c.c, w);
        EXPECT_FLOAT_EQ(w[0], c.wa);
        EXPECT_FLOAT_EQ(w[1], c.wb);
        EXPECT_FLOAT_EQ(w[2], c.wc);
    }
}

TEST(SegmentSegment, FlagsAndPoints)
{
    struct Case {
        hkVector4 P, dP, Q, dQ;
        int flags;
        float dist2;
        hkVector4 onP;
    } cases[] = {
        {{-1, 0, 0}, {2, 0, 0}, {0, -1, 1}, {0, 2, 0}, 0, 1, {0, 0, 0}},          // crossing interiors
        {{0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {0, 2, 0}, 1, 4, {1, 0, 0}},           // P's end against Q's interior
        {{0, 0, 0}, {1, 0, 0}, {-2, 1, 0}, {0, 2, 0}, 2 | 8, 5, {0, 0, 0}},       // P's start, Q's start
        {{0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {1, 0, 0}, 4, 1, {2, 0, 0}},           // parallel: P's end, then Q's end back
    };
    for (const Case& c : cases) {
        hkVector4 out[3];
        const int f = closestPointsBetweenSegments(c.P, c.dP, c.Q, c.dQ, out);
        EXPECT_EQ(f, c.flags) << c.P.v[0];
        EXPECT_FLOAT_EQ(out[2].v[0], c.dist2);
        EXPECT_FLOAT_EQ(out[0].v[0], c.onP.v[0]);
        EXPECT_FLOAT_EQ(out[0].v[1], c.onP.v[1]);
        EXPECT_FLOAT_EQ(out[1].lengthSquared3(), c.dist2);
    }
}

TEST(SegmentSegment, MatchesTheReferenceAtRandom)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-2, 2);
    for (int i = 0; i < 3000; ++i) {
        const hkVector4 P(u(rng), u(rng), u(rng)), Q(u(rng), u(rng), u(rng));
        const hkVector4 dP(u(rng), u(rng), u(rng)), dQ(u(rng), u(rng), u(rng));
        hkVector4 out[3];
        closestPointsBetweenSegments(P, dP, Q, dQ, out);
        hkVector4 P1, Q1;
        P1.setAdd4(P, dP);
        Q1.setAdd4(Q, dQ);
        const DPair ref = segmentSegment(D3(P), D3(P1), D3(Q), D3(Q1));
        EXPECT_NEAR(std::sqrt(out[2].v[0]), ref.dist(), 1e-4) << i;
    }
}
