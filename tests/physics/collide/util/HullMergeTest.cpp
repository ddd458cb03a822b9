#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "../CollideTestSupport.h"
#include "physics/collide/util/hkExactSum.h"
#include "physics/collide/util/hkHullDivideAndConquer.h"
#include "physics/collide/util/hkHullMerge.h"
#include "physics/collide/util/hkHullPointUtil.h"

using collide_test::ThreadMemoryScope;

namespace {
class HullMerge : public ::testing::Test {
protected:
    ThreadMemoryScope memory;
};

// Closed triangulated surface: twins pair up, every face a triangle, the twin starts where the
// edge ends; returns V - E + F over the vertices the half-edges use.
int checkClosedSurface(const hkHullTopology& t)
{
    const int n = t.getNumHalfEdges();
    std::set<int> verts;
    int faces = 0;
    for (int i = 0; i < n; ++i) {
        const hkHullHalfEdge& e = t.edge(i);
        EXPECT_LT(e.m_twin, n);
        EXPECT_LT(e.m_next, n);
        if (e.m_twin >= n || e.m_next >= n) {
            return -1000;
        }
        EXPECT_EQ(t.edge(e.m_twin).m_twin, i);
        EXPECT_EQ(t.edge(t.edge(e.m_next).m_next).m_next, i);
        EXPECT_EQ(t.edge(e.m_twin).m_vertex, t.edge(e.m_next).m_vertex);
        verts.insert(e.m_vertex);
        if (i < e.m_next && i < t.edge(e.m_next).m_next) {
            ++faces;
        }
    }
    return int(verts.size()) - n / 2 + faces;
}

// Every point lies on the inner side of every face (face a, b, c along next: outward normal
// (a - b) x (c - b)).
void checkContains(const hkHullTopology& t, const std::vector<hkVector4>& pts, float tol)
{
    for (int i = 0; i < t.getNumHalfEdges(); ++i) {
        const int j = t.edge(i).m_next;
        const int k = t.edge(j).m_next;
        if (!(i < j && i < k)) {
            continue;
        }
        const hkVector4& a = t.point(i);
        const hkVector4& b = t.point(j);
        const hkVector4& c = t.point(k);
        hkVector4 ab, ac, nrm;
        ab.setSub4(b, a);
        ac.setSub4(c, a);
        nrm.setCross(ac, ab);
        const float l = nrm.length3();
        ASSERT_GT(l, 0.0f);
        for (const hkVector4& p : pts) {
            hkVector4 d;
            d.setSub4(p, a);
            EXPECT_LE(nrm.dot3(d) / l, tol) << "face " << i;
        }
    }
}

void sortedWelded(std::vector<hkVector4> in, hkArray<hkVector4>& out)
{
    out.clear();
    for (auto& p : in) {
        p.v[3] = 0.0f;
        out.pushBack(p);
    }
    quickSortVectors(out.begin(), 0, out.getSize() - 1);
    int m;
    weldSortedPoints(2e-5f, out, m);
}
} // namespace

TEST_F(HullMerge, TwoPointsAndCollinearSegmentsGiveTheOuterSegment)
{
    hkHullBuildConfig cfg;
    const hkVector4 pts[4] = {hkVector4(0, 0, 0), hkVector4(1, 1, 0), hkVector4(2, 2, 0), hkVector4(5, 5, 0)};
    hkHullTopology a, b, out;
    a.m_vertices = b.m_vertices = pts;
    a.makePointHull(0);
    b.makePointHull(3);
    EXPECT_EQ(mergeHulls(cfg, a, b, out), 0);
    ASSERT_EQ(out.getNumHalfEdges(), 2);
    EXPECT_EQ(out.edge(0).m_vertex, 0);
    EXPECT_EQ(out.edge(1).m_vertex, 3);
    a.makeSegmentHull(0, 1);
    b.makeSegmentHull(2, 3);
    EXPECT_EQ(mergeHulls(cfg, a, b, out), 0);
    ASSERT_EQ(out.getNumHalfEdges(), 2);
    std::set<int> ends = {out.edge(0).m_vertex, out.edge(1).m_vertex};
    EXPECT_EQ(ends, (std::set<int>{0, 3}));
}

TEST_F(HullMerge, PseudoAngleGrowsRoundTheBridge)
{
    hkHullBuildConfig cfg;
    // bridge along x, reference normal +z: m = unit((A - B) x n) = (-1,0,0)x(0,0,1) = (0,1,0)
    const hkVector4 A(0, 0, 0), B(1, 0, 0), n(0, 0, 1);
    EXPECT_NEAR(wrapPseudoAngle(cfg, hkVector4(0, 1, 0), n, A, B), 0.0f, 1e-6f);
    EXPECT_NEAR(wrapPseudoAngle(cfg, hkVector4(0, 0, -1), n, A, B), 2.0f, 1e-6f);
    EXPECT_NEAR(wrapPseudoAngle(cfg, hkVector4(0, -1, 0), n, A, B), 4.0f, 1e-6f);
    EXPECT_NEAR(wrapPseudoAngle(cfg, hkVector4(0, 0, 1), n, A, B), 6.0f, 1e-6f);
    EXPECT_EQ(wrapPseudoAngle(cfg, hkVector4(3, 0, 0), n, A, B), 1.70141e38f);
    EXPECT_EQ(wrapPseudoAngle(cfg, A, n, A, B), 0.0f);
    float last = -1.0f;
    for (int k = 1; k < 64; ++k) {
        const float th = float(k) * 6.2831853f / 64.0f;
        const float a = wrapPseudoAngle(cfg, hkVector4(0, std::cos(th), -std::sin(th)), n, A, B);
        EXPECT_GT(a, last);
        last = a;
    }
}

TEST_F(HullMerge, TwoDisjointTetrahedraMergeIntoAClosedHull)
{
    hkHullBuildConfig cfg;
    std::vector<hkVector4> v = {hkVector4(0, 0, 0),  hkVector4(0.5f, 1, 0.2f), hkVector4(0.2f, 0.1f, 1),
                                hkVector4(1, 0, 0),  hkVector4(3, 0, 0),       hkVector4(3.5f, 1, 0.1f),
                                hkVector4(3.2f, 0.2f, 1), hkVector4(4, 0.3f, 0.4f)};
    hkArray<hkVector4> pts;
    sortedWelded(v, pts);
    hkHullTopology out;
    buildHullRecursive(cfg, pts, 0, pts.getSize() - 1, out);
    EXPECT_EQ(checkClosedSurface(out), 2);
    checkContains(out, v, 1e-5f);
}

TEST_F(HullMerge, RandomCloudsBuildClosedContainingHulls)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    hkHullBuildConfig cfg;
    for (int n : {4, 5, 6, 7, 9, 16, 33, 100, 400}) {
        for (int rep = 0; rep < 5; ++rep) {
            std::vector<hkVector4> v;
            for (int i = 0; i < n; ++i) {
                v.push_back(hkVector4(u(rng), u(rng), u(rng)));
            }
            hkArray<hkVector4> pts;
            sortedWelded(v, pts);
            hkHullTopology out;
            buildHullRecursive(cfg, pts, 0, pts.getSize() - 1, out);
            EXPECT_EQ(checkClosedSurface(out), 2) << n << " " << rep;
            checkContains(out, v, 1e-4f);
        }
    }
}

// Large clouds meet near-collinear triples that a single pass without the removal passes may
// wrap past (the builder's retries handle them); the surface is still closed.
TEST_F(HullMerge, LargeUniformAndSphericalCloudsGiveClosedSurfaces)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    hkHullBuildConfig cfg;
    for (int shape = 0; shape < 2; ++shape) {
        for (int n : {1000, 3000}) {
            std::vector<hkVector4> v;
            while (int(v.size()) < n) {
                hkVector4 p(u(rng), u(rng), u(rng));
                const float l = p.length3();
                if (l < 0.1f || l > 1.0f) {
                    continue;
                }
                if (shape == 1) {
                    p.mul4(1.0f / l);
                }
                v.push_back(p);
            }
            hkArray<hkVector4> pts;
            sortedWelded(v, pts);
            hkHullTopology out;
            buildHullRecursive(cfg, pts, 0, pts.getSize() - 1, out);
            SCOPED_TRACE(testing::Message() << "shape " << shape << " n " << n);
            EXPECT_EQ(checkClosedSurface(out), 2);
        }
    }
}

TEST_F(HullMerge, RemovalPassFlagsFaceCentresAndEdgeMidpoints)
{
    std::vector<hkVector4> v;
    for (int i = 0; i < 8; ++i) {
        v.push_back(hkVector4(i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f, i & 4 ? 1.0f : 0.0f));
    }
    v.push_back(hkVector4(0.5f, 0.5f, 1.0f)); // centre of the top face
    v.push_back(hkVector4(1.0f, 0.5f, 0.0f)); // midpoint of a bottom edge
    hkArray<hkVector4> pts;
    sortedWelded(v, pts);
    hkHullBuildConfig cfg;
    cfg.m_removeRedundantPoints = true;
    hkHullTopology out;
    buildHullRecursive(cfg, pts, 0, pts.getSize() - 1, out);
    bool changed = true;
    removeRedundantHullPoints(out, pts, 0, pts.getSize() - 1, cfg, changed);
    int flagged = 0;
    for (int i = 0; i < pts.getSize(); ++i) {
        const bool corner = (pts[i].v[0] == 0.0f || pts[i].v[0] == 1.0f) && (pts[i].v[1] == 0.0f || pts[i].v[1] == 1.0f);
        if (!corner) {
            EXPECT_EQ(pts[i].v[3], 1.0f) << i;
        }
        flagged += pts[i].v[3] == 1.0f ? 1 : 0;
    }
    EXPECT_EQ(flagged, 2);
    std::set<int> used;
    for (int i = 0; i < out.getNumHalfEdges(); ++i) {
        used.insert(out.edge(i).m_vertex);
    }
    EXPECT_EQ(used.size(), 8u);
    EXPECT_EQ(checkClosedSurface(out), 2);
}

namespace {
uint32_t floatBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}
} // namespace

// The four-lane pseudo-angle gives each lane's scalar value to the bit: every branch of the
// scalar rule (a point at A, on the bridge line, straight along -n and n, nearly straight along
// the axis's opposite on either side of its cut, the turn past 8 and back to 0, the ties within
// the tolerance), each case in every lane, with the default tolerances and with none, and random
// points about random bridges.
TEST_F(HullMerge, FourLanePseudoAngleIsTheScalarOneToTheBit)
{
    // bridge along x, reference normal +z: the axis is +y, s = -u.z and g = u.y
    const std::vector<hkVector4> table = {
        hkVector4(0, 0, 0),           hkVector4(3, 0, 0),          hkVector4(0, 1, 0),
        hkVector4(0, 0, -1),          hkVector4(0, -1, 0),         hkVector4(0, 0, 1),
        hkVector4(0, 1, -1e-7f),      hkVector4(0, 1, 1e-8f),      hkVector4(0.999998f, 0.002f, 5e-8f),
        hkVector4(0.999998f, 0.002f, -5e-8f), hkVector4(0, 0.8f, 0.5f), hkVector4(0, -0.8f, 0.5f),
        hkVector4(0, -0.8f, -0.5f),   hkVector4(0, 1e-8f, 1e-7f),  hkVector4(0, -1e-8f, 5e-7f),
        hkVector4(0, 5e-7f, -5e-8f),  hkVector4(0, -1, 5e-7f),     hkVector4(0, -1, -2e-6f),
        hkVector4(1e-3f, 0, 0),       hkVector4(0.5f, 0.5f, 0.5f), hkVector4(-2, 0.25f, -0.75f),
        hkVector4(0.99995f, 0.01f, -5e-7f), hkVector4(0.99995f, 0.01f, 5e-7f),
        // nearly on the bridge line: reached when the collinear tolerance is 0
        hkVector4(1, -5e-6f, 1e-6f),  hkVector4(1, 1e-6f, 5e-6f),  hkVector4(1, 5e-7f, 1e-7f),
        hkVector4(1, -5e-8f, 5e-7f),      hkVector4(0.0998f, -0.995f, -5e-7f),
        // nearly straight along -y, just short of the cut at g = -0.999999
        hkVector4(0.0031623f, -0.999995f, -9e-7f), hkVector4(0.00063f, -0.9999998f, 9e-7f),
    };
    struct Tolerances {
        float collinear, tie;
    };
    const Tolerances tolerances[] = {{4e-6f, 2e-5f}, {0.0f, 0.0f}, {0.0f, 2e-5f}, {1e-3f, 0.1f}};
    for (const Tolerances& tol : tolerances) {
        hkHullBuildConfig cfg;
        cfg.m_collinearTolerance = tol.collinear;
        cfg.m_wrapTieTolerance = tol.tie;
        const hkVector4 A(0, 0, 0), B(1, 0, 0), n(0, 0, 1);
        const hkVector4 axis = wrapAxis(n, A, B);
        for (size_t i = 0; i < table.size(); ++i) {
            for (int lane = 0; lane < 4; ++lane) {
                const hkVector4* four[4] = {&table[(i + 1) % table.size()], &table[(i + 2) % table.size()],
                                            &table[(i + 3) % table.size()], &table[(i + 4) % table.size()]};
                four[lane] = &table[i];
                float out[4];
                wrapPseudoAngleAbout4(cfg, four, n, A, axis, out);
                for (int j = 0; j < 4; ++j) {
                    SCOPED_TRACE(testing::Message() << "point " << i << " lane " << lane << " tolerance " << tol.collinear);
                    EXPECT_EQ(floatBits(out[j]), floatBits(wrapPseudoAngleAbout(cfg, *four[j], n, A, axis)));
                }
            }
        }
    }
    std::mt19937 rng(20);
    std::uniform_real_distribution<float> u(-1, 1);
    hkHullBuildConfig cfg;
    int mismatches = 0;
    for (int k = 0; k < 2000; ++k) {
        const float scale = std::pow(10.0f, float(int(rng() % 5)) - 2.0f);
        const hkVector4 A(u(rng), u(rng), u(rng)), B(u(rng), u(rng), u(rng));
        hkVector4 n(u(rng), u(rng), u(rng));
        n.normalize3();
        const hkVector4 axis = wrapAxis(n, A, B);
        hkVector4 p[4];
        const hkVector4* four[4];
        for (int j = 0; j < 4; ++j) {
            p[j].set(A.v[0] + scale * u(rng), A.v[1] + scale * u(rng), A.v[2] + scale * u(rng));
            four[j] = &p[j];
        }
        float out[4];
        wrapPseudoAngleAbout4(cfg, four, n, A, axis, out);
        for (int j = 0; j < 4; ++j) {
            mismatches += floatBits(out[j]) != floatBits(wrapPseudoAngleAbout(cfg, p[j], n, A, axis));
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The same surface with every face wound the other way: half-edge i runs from the end of i to
// its start, its face's cycle reversed, its twin the same.
void reverseWinding(const hkHullTopology& t, hkHullTopology& r)
{
    r.m_vertices = t.m_vertices;
    copyHalfEdges(r, t);
    for (int i = 0; i < t.getNumHalfEdges(); ++i) {
        r.edge(i).m_vertex = t.edge(t.edge(i).m_next).m_vertex;
        r.edge(i).m_next = t.edge(t.edge(i).m_next).m_next;
    }
}

// The check's tolerance is 1e-5 of the points' extent: a point beyond a face of a cube by a little
// less than that is held, by a little more is not, whichever way the triangles are wound.
TEST_F(HullMerge, MergedHullCheckHoldsPointsWithinItsToleranceOnly)
{
    hkHullBuildConfig cfg;
    cfg.m_removeRedundantPoints = false;
    struct Case {
        float beyond; // how far the point lies beyond the face x = 1, in units of 1e-5
        bool held;
    };
    const Case cases[] = {{0.5f, true}, {0.97f, true}, {1.03f, false}, {2.0f, false}};
    for (const Case& k : cases) {
        std::vector<hkVector4> cloud;
        for (int i = 0; i < 8; ++i) {
            cloud.push_back(hkVector4(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
        }
        // the extent is then 1 + beyond, and the point lies beyond the face by beyond
        cloud.push_back(hkVector4(1.0f + 1e-5f * k.beyond, 0.25f, -0.5f));
        hkArray<hkVector4> pts;
        sortedWelded(cloud, pts);
        ASSERT_EQ(pts.getSize(), 9);
        ASSERT_GT(pts[8].v[0], 1.0f);
        hkHullTopology cube;
        buildHullRecursive(cfg, pts, 0, 7, cube);
        hkHullTopology point;
        point.m_vertices = pts.begin();
        point.makePointHull(8);
        hkHullTopology reversed;
        reverseWinding(cube, reversed);
        EXPECT_EQ(mergedHullHoldsPoints(cube, cube, point), k.held) << k.beyond << "e-5 beyond";
        EXPECT_EQ(mergedHullHoldsPoints(reversed, cube, point), k.held) << k.beyond << "e-5 beyond, wound the other way";
    }
}

// The check that decides whether a merge keeps a band whose flat ties it settled: the hull of a
// cloud holds every point of the cloud's hull, and the hull of the cloud less any one of its
// points (each a corner of the cloud: they lie on a sphere) does not, whichever point it is,
// with odd and even counts of points and the triangles wound either way.
TEST_F(HullMerge, MergedHullCheckFindsEveryPointLeftOutside)
{
    hkHullBuildConfig cfg;
    cfg.m_removeRedundantPoints = false;
    for (const int count : {5, 9, 10, 33}) {
        std::mt19937 rng{uint32_t(count)};
        std::normal_distribution<float> g(0.0f, 1.0f);
        std::vector<hkVector4> cloud;
        for (int i = 0; i < count; ++i) {
            hkVector4 p(g(rng), g(rng), g(rng));
            p.mul4(1.0f / p.length3());
            cloud.push_back(p);
        }
        hkArray<hkVector4> pts;
        sortedWelded(cloud, pts);
        ASSERT_EQ(pts.getSize(), count);
        hkHullTopology whole;
        buildHullRecursive(cfg, pts, 0, count - 1, whole);
        hkHullTopology corner;
        corner.m_vertices = pts.begin();
        corner.makePointHull(0);
        EXPECT_TRUE(mergedHullHoldsPoints(whole, whole, corner)) << count << " points";
        hkHullTopology reversed;
        reverseWinding(whole, reversed);
        EXPECT_TRUE(mergedHullHoldsPoints(reversed, whole, corner)) << count << " points";
        for (int k = 0; k < count; ++k) {
            pts[k].v[3] = 1.0f; // left out of the next build
            hkHullTopology less;
            buildHullRecursive(cfg, pts, 0, count - 1, less);
            pts[k].v[3] = 0.0f;
            less.m_vertices = whole.m_vertices;
            EXPECT_FALSE(mergedHullHoldsPoints(less, whole, corner)) << count << " points less point " << k;
            EXPECT_FALSE(mergedHullHoldsPoints(less, corner, whole)) << count << " points less point " << k;
            reverseWinding(less, reversed);
            EXPECT_FALSE(mergedHullHoldsPoints(reversed, whole, corner))
                << count << " points less point " << k << ", wound the other way";
        }
    }
}

// The sign of a sum, as the flat-tie turns take it: exact where the values' rounded sum has the
// wrong sign or none, as where it is plainly right.
TEST(HullExactSum, SignOfSumIsExactWhereTheRoundedSumIsNot)
{
    const double big = 9007199254740992.0; // 2^53: big + 1 rounds back to big
    const double tiny = std::ldexp(1.0, -60);
    struct Case {
        double values[6];
        int sign;
    };
    const Case cases[] = {
        {{big, 1.0, 1.0, -big, -0.5, 0.0}, 1}, // rounded: -0.5
        {{-big, -1.0, -1.0, big, 0.5, 0.0}, -1}, // rounded: 0.5
        {{1.0, tiny, -1.0, 0.0, 0.0, 0.0}, 1},   // rounded: 0
        {{-1.0, -tiny, 1.0, 0.0, 0.0, 0.0}, -1}, // rounded: 0
        {{3.0, -1.0, -2.0, 0.0, 0.0, 0.0}, 0},
        {{2.0, -1.0, 0.0, 0.0, 0.0, 0.0}, 1},
        {{-2.0, 1.0, 0.25, 0.0, 0.0, 0.0}, -1},
        {{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(hkSignOfSum(k.values), k.sign) << k.values[0] << " " << k.values[1] << " " << k.values[4];
    }
}
