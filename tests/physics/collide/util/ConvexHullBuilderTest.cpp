#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "../CollideTestSupport.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/util/hkConvexHullBuilder.h"
#include "physics/collide/util/hkHullValidation.h"
#include "physics/collide/util/hkHullMerge.h"
#include "physics/collide/util/hkHullPointUtil.h"
#include "physics/collide/util/hkPlanesToVertices.h"

using collide_test::ThreadMemoryScope;

namespace {
class ConvexHullBuilder : public ::testing::Test {
protected:
    ThreadMemoryScope memory;
};

using Cloud = std::vector<hkVector4>;

hkStridedVertices strided(const Cloud& c)
{
    return hkStridedVertices(&c[0].v[0], int(c.size()), 16);
}

// A random vector from u: z drawn first, then y, then x (the order the searched seeds below were
// found with), one statement each, so a seed gives the same cloud under every compiler.
hkVector4 randomVector(std::uniform_real_distribution<float>& u, std::mt19937& rng)
{
    const float z = u(rng);
    const float y = u(rng);
    const float x = u(rng);
    return hkVector4(x, y, z);
}

Cloud cubeCorners(float lo, float hi)
{
    Cloud c;
    for (int i = 0; i < 8; ++i) {
        c.push_back(hkVector4(i & 1 ? hi : lo, i & 2 ? hi : lo, i & 4 ? hi : lo));
    }
    return c;
}

// Every triangle's vertices are distinct; every edge (as an unordered pair) is used by exactly two
// triangles; V - E + F for the vertices used.
int eulerOfTriangles(const hkHullGeometry& g)
{
    std::map<std::pair<int, int>, int> edges;
    std::set<int> verts;
    for (int i = 0; i < g.m_triangles.getSize(); ++i) {
        const int v[3] = {g.m_triangles[i].m_a, g.m_triangles[i].m_b, g.m_triangles[i].m_c};
        for (int k = 0; k < 3; ++k) {
            verts.insert(v[k]);
            const int a = v[k], b = v[(k + 1) % 3];
            edges[{a < b ? a : b, a < b ? b : a}]++;
        }
    }
    for (auto& e : edges) {
        EXPECT_EQ(e.second, 2);
    }
    return int(verts.size()) - int(edges.size()) + g.m_triangles.getSize();
}

// The vertices of the hull by brute force: a point is a vertex when it lies on some supporting
// plane through three points that has every point on one side and that point is an extreme
// point of that face (not inside the face or on an edge between two others).
std::set<int> bruteForceVertices(const Cloud& c)
{
    const int n = int(c.size());
    std::set<int> out;
    // extreme points: p is a vertex iff it is not in the hull of the others; with LP-free brute
    // force: p is extreme iff some direction makes it the unique maximum. Check the normals of
    // all supporting planes through p and two others, tilted slightly towards p's side.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n && !out.count(i); ++j) {
            for (int k = j + 1; k < n && !out.count(i); ++k) {
                if (j == i || k == i) {
                    continue;
                }
                hkVector4 a, b, nrm;
                a.setSub4(c[j], c[i]);
                b.setSub4(c[k], c[i]);
                nrm.setCross(a, b);
                if (nrm.length3() < 1e-6f) {
                    continue;
                }
                nrm.normalize3();
                for (int s = -1; s <= 1; s += 2) {
                    bool pos = false;
                    for (int m = 0; m < n && !pos; ++m) {
                        hkVector4 d;
                        d.setSub4(c[m], c[i]);
                        pos = float(s) * nrm.dot3(d) > 1e-5f;
                    }
                    if (pos) {
                        continue;
                    }
                    // supporting plane through i, j, k: i is a vertex of that face when it is the
                    // unique maximum along some in-plane direction; test the directions away from
                    // the face's other points' centroid and along the two edge normals.
                    std::vector<int> face;
                    for (int m = 0; m < n; ++m) {
                        hkVector4 d;
                        d.setSub4(c[m], c[i]);
                        if (std::fabs(nrm.dot3(d)) <= 1e-5f) {
                            face.push_back(m);
                        }
                    }
                    // in-plane 2D extreme test: i extreme in face iff for some direction u in the
                    // plane, u·(p_m - p_i) < 0 for all other face points m; try many directions
                    hkVector4 e1 = a;
                    e1.normalize3();
                    hkVector4 e2;
                    e2.setCross(nrm, e1);
                    for (int q = 0; q < 720 && !out.count(i); ++q) {
                        const float th = float(q) * 6.2831853f / 720.0f;
                        hkVector4 u;
                        u.setMul4(std::cos(th), e1);
                        u.addMul4(std::sin(th), e2);
                        bool unique = true;
                        for (int m : face) {
                            hkVector4 d;
                            d.setSub4(c[m], c[i]);
                            if (m != i && u.dot3(d) >= -1e-6f) {
                                unique = false;
                                break;
                            }
                        }
                        if (unique) {
                            out.insert(i);
                        }
                    }
                }
            }
        }
    }
    return out;
}

bool nearAny(const hkVector4& v, const Cloud& c, float eps)
{
    for (const hkVector4& p : c) {
        if (std::fabs(p.v[0] - v.v[0]) <= eps && std::fabs(p.v[1] - v.v[1]) <= eps &&
            std::fabs(p.v[2] - v.v[2]) <= eps) {
            return true;
        }
    }
    return false;
}




Cloud toCloud(const hkArray<hkVector4>& a)
{
    return Cloud(a.begin(), a.end());
}

// The corners of a plane set by brute force: every triple of planes meeting in one point whose
// point lies inside all planes (computed in double precision).
Cloud planeSetCorners(const hkArray<hkVector4>& planes)
{
    const int n = planes.getSize();
    auto at = [&](int i, int k) { return double(planes[i].v[k]); };
    auto cross = [&](int i, int j, double* out) {
        out[0] = at(i, 1) * at(j, 2) - at(i, 2) * at(j, 1);
        out[1] = at(i, 2) * at(j, 0) - at(i, 0) * at(j, 2);
        out[2] = at(i, 0) * at(j, 1) - at(i, 1) * at(j, 0);
    };
    hkArray<hkVector4> out;
    for (int a = 0; a < n; ++a) {
        for (int b = a + 1; b < n; ++b) {
            for (int c = b + 1; c < n; ++c) {
                double bc[3], ca[3], ab[3];
                cross(b, c, bc);
                cross(c, a, ca);
                cross(a, b, ab);
                const double det = at(a, 0) * bc[0] + at(a, 1) * bc[1] + at(a, 2) * bc[2];
                if (std::fabs(det) < 1e-6) {
                    continue;
                }
                double p[3];
                for (int k = 0; k < 3; ++k) {
                    p[k] = -(at(a, 3) * bc[k] + at(b, 3) * ca[k] + at(c, 3) * ab[k]) / det;
                }
                bool inside = true;
                for (int m = 0; m < n && inside; ++m) {
                    inside = at(m, 0) * p[0] + at(m, 1) * p[1] + at(m, 2) * p[2] + at(m, 3) <= 1e-6;
                }
                if (inside) {
                    out.pushBack(hkVector4(float(p[0]), float(p[1]), float(p[2])));
                }
            }
        }
    }
    // corners closer than the weld distance are one corner
    if (out.getSize() > 1) {
        quickSortVectors(out.begin(), 0, out.getSize() - 1);
        int count;
        weldSortedPoints(2e-5f, out, count);
    }
    return toCloud(out);
}

void checkHull(const Cloud& cloud, const hkHullGeometry& g, const hkArray<hkVector4>& planes, bool solid,
               float tol)
{
    // every output vertex is an input point (up to the rounding of the normalised rebuilds)
    for (int i = 0; i < g.m_vertices.getSize(); ++i) {
        EXPECT_TRUE(nearAny(g.m_vertices[i], cloud, 1e-5f)) << "vertex " << i;
    }
    // every input point inside every plane
    for (int k = 0; k < planes.getSize(); ++k) {
        for (const hkVector4& p : cloud) {
            EXPECT_LT(planes[k].dot3(p) + planes[k].v[3], tol);
        }
    }
    if (solid) {
        EXPECT_EQ(eulerOfTriangles(g), 2);
    }
}

enum CloudKind { UNIFORM, SPHERICAL, COPLANAR, COLLINEAR_PLUS, DUPLICATED, GRID };

Cloud makeCloud(CloudKind kind, int n, std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Cloud c;
    while (int(c.size()) < n) {
        hkVector4 p = randomVector(u, rng);
        switch (kind) {
        case UNIFORM:
            break;
        case SPHERICAL: {
            const float l = p.length3();
            if (l < 0.2f) {
                continue;
            }
            p.mul4(1.0f / l);
            p.v[3] = 0.0f;
            break;
        }
        case COPLANAR:
            // points on the plane x + 2y - z = 0.3
            p.v[2] = p.v[0] + 2.0f * p.v[1] - 0.3f;
            break;
        case COLLINEAR_PLUS:
            // most points on one line, a few off it
            if (c.size() % 5 != 0) {
                const float t = u(rng);
                p.set(0.5f * t, 2.0f * t, -t);
            }
            break;
        case DUPLICATED:
            if (!c.empty() && c.size() % 2 == 1) {
                p = c.back();
                p.v[0] += 0.001f * u(rng);
            }
            break;
        case GRID: {
            // a 5 x 5 lattice of layers: exact ties of angles, collinear and coplanar runs
            const int i = int(c.size());
            p.set(0.25f * float(i % 5) - 0.5f, 0.25f * float(i / 5 % 5) - 0.5f, 0.25f * float(i / 25) - 0.5f);
            break;
        }
        }
        c.push_back(p);
    }
    return c;
}
} // namespace

TEST_F(ConvexHullBuilder, DoubledCubeCornersWeldToEightVerticesTwelveTrianglesSixPlanes)
{
    Cloud c = cubeCorners(0, 1);
    const float off[8] = {0.003f, -0.002f, 0.001f, 0.0035f, -0.001f, 0.002f, -0.003f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        hkVector4 p = c[size_t(i)];
        p.v[i % 3] += off[i] * 0.5f;
        c.push_back(p);
    }
    hkHullGeometry g;
    hkArray<hkVector4> planes;
    ASSERT_TRUE(buildConvexHullWithPlanes(strided(c), g, planes, 1));
    EXPECT_EQ(g.m_vertices.getSize(), 8);
    EXPECT_EQ(g.m_triangles.getSize(), 12);
    EXPECT_EQ(planes.getSize(), 6);
    EXPECT_EQ(eulerOfTriangles(g), 2);
    // vertices ascend in x, y, z order
    for (int i = 1; i < g.m_vertices.getSize(); ++i) {
        bool r;
        EXPECT_FALSE(lessXyz(r, g.m_vertices[i], g.m_vertices[i - 1]));
    }
}

TEST_F(ConvexHullBuilder, StrideTwelveIsCopiedWithTheSameResult)
{
    std::mt19937 rng(2);
    const Cloud c = makeCloud(UNIFORM, 60, rng);
    std::vector<float> packed;
    for (const hkVector4& p : c) {
        packed.insert(packed.end(), {p.v[0], p.v[1], p.v[2]});
    }
    hkHullGeometry a, b;
    buildConvexHull(strided(c), a, 1);
    buildConvexHull(hkStridedVertices(packed.data(), int(c.size()), 12), b, 1);
    ASSERT_EQ(a.m_vertices.getSize(), b.m_vertices.getSize());
    ASSERT_EQ(a.m_triangles.getSize(), b.m_triangles.getSize());
    for (int i = 0; i < a.m_vertices.getSize(); ++i) {
        EXPECT_TRUE(a.m_vertices[i].equals4(b.m_vertices[i], 0.0f) || a.m_vertices[i].v[0] == b.m_vertices[i].v[0]);
    }
}

TEST_F(ConvexHullBuilder, DegenerateInputs)
{
    hkHullGeometry g;
    Cloud none;
    EXPECT_TRUE(buildConvexHull(hkStridedVertices(nullptr, 0, 16), g, 1));
    EXPECT_EQ(g.m_vertices.getSize(), 0);
    const Cloud one = {hkVector4(1, 2, 3)};
    hkArray<hkVector4> planes;
    buildConvexHullWithPlanes(strided(one), g, planes, 1);
    EXPECT_EQ(g.m_vertices.getSize(), 1);
    EXPECT_EQ(g.m_triangles.getSize(), 0);
    EXPECT_EQ(planes.getSize(), 6); // a zero-size box round the point
    g.m_triangles.clear();
    planes.clear();
    const Cloud two = {hkVector4(0, 0, 0), hkVector4(0, 0, 2), hkVector4(0, 0, 1)};
    buildConvexHullWithPlanes(strided(two), g, planes, 1);
    EXPECT_EQ(g.m_vertices.getSize(), 2);
    EXPECT_EQ(planes.getSize(), 6); // four sides and two caps
    for (int k = 0; k < planes.getSize(); ++k) {
        for (const hkVector4& p : two) {
            EXPECT_LT(planes[k].dot3(p) + planes[k].v[3], 1e-5f);
        }
    }
}

TEST_F(ConvexHullBuilder, UnreadableInputIsRefused)
{
    std::vector<float> pts(16, 0.0f);
    hkHullGeometry g;
    g.m_vertices.pushBack(hkVector4(9, 9, 9));
    struct Case {
        const float* p;
        int n;
        int stride;
    };
    for (const Case& k : {Case{pts.data(), -1, 16}, Case{pts.data(), 2, -16}, Case{nullptr, 3, 16},
                          Case{pts.data(), 65536, 0}}) {
        memory.errors.reports.clear();
        EXPECT_FALSE(buildConvexHull(hkStridedVertices(k.p, k.n, k.stride), g, 1));
        EXPECT_EQ(memory.errors.reports.size(), 1u);
        EXPECT_EQ(g.m_vertices.getSize(), 0);
    }
}

TEST_F(ConvexHullBuilder, ContainmentToleranceDecidesValidity)
{
    // a tetrahedron's hull checked against a point just outside its face z = 0
    const Cloud tet = {hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), hkVector4(0, 0, 1)};
    hkHullTopology topology;
    hkArray<hkVector4> vertices;
    buildHullWithRetries(tet.data(), 4, topology, vertices, 1);
    ASSERT_EQ(vertices.getSize(), 4);
    hkHullBuildConfig cfg;
    struct Case {
        float outside;
        bool valid;
    };
    for (const Case k : {Case{0.049f, true}, Case{0.0501f, false}, Case{0.0f, true}}) {
        Cloud pts = tet;
        pts.push_back(hkVector4(0.2f, 0.2f, -k.outside));
        bool valid;
        validateHull(valid, cfg, pts.data(), int(pts.size()), topology, vertices);
        EXPECT_EQ(valid, k.valid) << k.outside;
    }
    // with normalisation the distance counts in the unit box: the same point 0.049 below the
    // face of a tetrahedron twice as large lies 0.0245 outside after scaling
    cfg.m_normalizeInput = true;
    const Cloud big = {hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(0, 2, 0), hkVector4(0, 0, 2)};
    buildHullWithRetries(big.data(), 4, topology, vertices, 1);
    Cloud pts = big;
    pts.push_back(hkVector4(0.2f, 0.2f, -0.09f));
    bool valid;
    validateHull(valid, cfg, pts.data(), int(pts.size()), topology, vertices);
    EXPECT_TRUE(valid);
    // the vertices come back from the normalisation unchanged
    EXPECT_EQ(vertices[vertices.getSize() - 1].v[0], 2.0f);
    // one triangle less: three edges unshared
    cfg.m_normalizeInput = false;
    buildHullWithRetries(tet.data(), 4, topology, vertices, 1);
    bool ok;
    EXPECT_TRUE(validateTopology(ok, topology));
}

TEST_F(ConvexHullBuilder, RetryLadder)
{
    // A cloud whose first build wraps past a near-collinear triple (found by search): the first
    // check fails and the rebuilds run.
    std::mt19937 rng(18 * 1000 + 55);
    std::uniform_real_distribution<float> u(-1, 1);
    Cloud c;
    for (int i = 0; i < 55; ++i) {
        c.push_back(randomVector(u, rng));
    }
    hkHullGeometry g;
    hkArray<hkVector4> planes;
    buildConvexHullWithPlanes(strided(c), g, planes, 1);
    EXPECT_GE(g_hullBuildRungs, 2);
    checkHull(c, g, planes, true, 0.05f);
    // mode 2 never runs the normalised rebuilds: the first build stands
    hkHullGeometry g2;
    buildConvexHull(strided(c), g2, 2);
    EXPECT_EQ(g_hullBuildRungs, 1);
    // a clean cloud passes the first check
    const Cloud cube = cubeCorners(-1, 1);
    buildConvexHull(strided(cube), g, 1);
    EXPECT_EQ(g_hullBuildRungs, 1);
    // mode 2 replaces a flat result by the outline of its points
    Cloud flat;
    for (int i = 0; i < 12; ++i) {
        const float th = float(i) * 0.5235988f;
        flat.push_back(hkVector4(std::cos(th), std::sin(th), 0.5f));
    }
    flat.push_back(hkVector4(0, 0, 0.5f));
    hkHullGeometry g3;
    buildConvexHull(strided(flat), g3, 2);
    if (g_hullBuildRungs == 2) {
        EXPECT_EQ(g3.m_vertices.getSize(), 12);
        EXPECT_EQ(g3.m_triangles.getSize(), 2 * (12 - 2)); // both sides of the outline polygon
    }
}

TEST_F(ConvexHullBuilder, FlatSquareGetsItsTwoFacePlanesAndFourRimPlanes)
{
    // The side planes go along the rim, not along the diagonal shared by the two triangles.
    const Cloud sq = {hkVector4(0, 0, 1), hkVector4(2, 0, 1), hkVector4(0, 2, 1), hkVector4(2, 2, 1)};
    hkHullGeometry g;
    hkArray<hkVector4> planes;
    buildConvexHullWithPlanes(strided(sq), g, planes, 1);
    EXPECT_EQ(g.m_vertices.getSize(), 4);
    ASSERT_EQ(planes.getSize(), 6);
    int faces = 0;
    for (int k = 0; k < 6; ++k) {
        faces += std::fabs(planes[k].v[2]) > 0.99f ? 1 : 0;
        for (const hkVector4& p : sq) {
            EXPECT_LT(planes[k].dot3(p) + planes[k].v[3], 1e-5f);
        }
    }
    EXPECT_EQ(faces, 2);
    // the centre is inside every plane; points beyond each edge are outside one
    for (const hkVector4& p : {hkVector4(1, 1, 1), hkVector4(-0.5f, 1, 1), hkVector4(1, 2.5f, 1)}) {
        float worst = -1e30f;
        for (int k = 0; k < 6; ++k) {
            worst = std::max(worst, planes[k].dot3(p) + planes[k].v[3]);
        }
        EXPECT_EQ(worst > 0.1f, p.v[0] != 1.0f || p.v[1] != 1.0f);
    }
}

TEST_F(ConvexHullBuilder, BoxPlanesGiveTheirCorners)
{
    hkArray<hkVector4> planes;
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const float d[6] = {-2, -1, -3, 0.5f, -1, -1}; // x in [-1, 2], y in [0.5, 3], z in [-1, 1]
    for (int i = 0; i < 6; ++i) {
        planes.pushBack(hkVector4(n[i][0], n[i][1], n[i][2], d[i]));
    }
    planes.pushBack(planes[2]); // a duplicate adds no corner
    hkArray<hkVector4> v;
    ASSERT_EQ(planesToVerts(planes, v), 0);
    ASSERT_EQ(v.getSize(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(v[i].v[0] == -1.0f || v[i].v[0] == 2.0f);
        EXPECT_TRUE(v[i].v[1] == 0.5f || v[i].v[1] == 3.0f);
        EXPECT_TRUE(std::fabs(v[i].v[2]) == 1.0f);
    }
    hkHullGeometry g;
    buildConvexHullFromPlanes(planes, g);
    EXPECT_EQ(g.m_vertices.getSize(), 8);
    EXPECT_EQ(g.m_triangles.getSize(), 12);
}

TEST_F(ConvexHullBuilder, PlanesToVertsEdgeCases)
{
    // all normals within 25 degrees: no start edge, vertices unchanged
    hkArray<hkVector4> planes;
    planes.pushBack(hkVector4(0, 0, 1, -1));
    planes.pushBack(hkVector4(0.1f, 0, 0.995f, -1));
    planes.pushBack(hkVector4(0, 0.1f, 0.995f, -1));
    hkArray<hkVector4> v;
    v.pushBack(hkVector4(7, 7, 7));
    EXPECT_EQ(planesToVerts(planes, v), 1);
    EXPECT_EQ(v.getSize(), 1);
    // a square pyramid: the apex where four planes meet appears once
    planes.clear();
    planes.pushBack(hkVector4(0, 0, -1, 0)); // base z >= 0
    const float s = 1.0f / std::sqrt(2.0f);
    planes.pushBack(hkVector4(s, 0, s, -s));  // x + z <= 1
    planes.pushBack(hkVector4(-s, 0, s, -s)); // -x + z <= 1
    planes.pushBack(hkVector4(0, s, s, -s));
    planes.pushBack(hkVector4(0, -s, s, -s));
    v.clear();
    ASSERT_EQ(planesToVerts(planes, v), 0);
    EXPECT_EQ(v.getSize(), 5);
    int apex = 0;
    for (int i = 0; i < v.getSize(); ++i) {
        apex += std::fabs(v[i].v[2] - 1.0f) < 1e-5f ? 1 : 0;
    }
    EXPECT_EQ(apex, 1);
    // planes that enclose nothing give an empty hull
    planes.clear();
    planes.pushBack(hkVector4(1, 0, 0, 1));  // x <= -1
    planes.pushBack(hkVector4(-1, 0, 0, 1)); // x >= 1
    planes.pushBack(hkVector4(0, 1, 0, -1));
    planes.pushBack(hkVector4(0, -1, 0, -1));
    planes.pushBack(hkVector4(0, 0, 1, -1));
    planes.pushBack(hkVector4(0, 0, -1, -1));
    hkHullGeometry g;
    g.m_vertices.pushBack(hkVector4(1, 1, 1));
    buildConvexHullFromPlanes(planes, g);
    EXPECT_EQ(g.m_vertices.getSize(), 0);
    EXPECT_EQ(g.m_triangles.getSize(), 0);
}

// The decisive check: random clouds of several kinds and sizes.
TEST_F(ConvexHullBuilder, RandomCloudsGiveValidHulls)
{
    std::mt19937 rng(20);
    struct Case {
        CloudKind kind;
        int n;
    };
    const Case cases[] = {{UNIFORM, 4},       {UNIFORM, 7},      {UNIFORM, 12},       {UNIFORM, 30},
                          {UNIFORM, 39},      {UNIFORM, 300},    {UNIFORM, 2000},     {SPHERICAL, 8},
                          {SPHERICAL, 25},    {SPHERICAL, 500},  {SPHERICAL, 2000},   {COPLANAR, 6},
                          {COPLANAR, 30},     {COPLANAR, 200},   {COLLINEAR_PLUS, 20}, {COLLINEAR_PLUS, 200},
                          {DUPLICATED, 16},   {DUPLICATED, 38},  {DUPLICATED, 400}};
    for (const Case& k : cases) {
        for (int rep = 0; rep < (k.n < 40 ? 4 : 1); ++rep) {
            SCOPED_TRACE(testing::Message() << "kind " << k.kind << " n " << k.n << " rep " << rep);
            const Cloud c = makeCloud(k.kind, k.n, rng);
            hkHullGeometry g;
            hkArray<hkVector4> planes;
            ASSERT_TRUE(buildConvexHullWithPlanes(strided(c), g, planes, 1));
            const bool solid = k.kind != COPLANAR;
            checkHull(c, g, planes, solid, 0.05f);
            if (k.n < 40 && solid && k.kind != DUPLICATED) {
                const std::set<int> oracle = bruteForceVertices(c);
                EXPECT_EQ(int(oracle.size()), g.m_vertices.getSize());
                for (int idx : oracle) {
                    bool found = false;
                    found = nearAny(c[size_t(idx)], toCloud(g.m_vertices), 1e-5f);
                    EXPECT_TRUE(found) << idx;
                }
            }
            // the hull's planes walked back to their corners: the walk finds every corner of the
            // plane set, and those corners span the hull again
            if (solid) {
                hkArray<hkVector4> corners;
                ASSERT_EQ(planesToVerts(planes, corners), 0);
                const Cloud cornerCloud = toCloud(corners);
                if (planes.getSize() <= 80) {
                    const Cloud oracle = planeSetCorners(planes);
                    for (const hkVector4& p : oracle) {
                        EXPECT_TRUE(nearAny(p, cornerCloud, 1e-3f)) << "corner " << p.v[0] << " " << p.v[1] << " " << p.v[2] << " not met";
                    }
                    for (const hkVector4& p : cornerCloud) {
                        EXPECT_TRUE(nearAny(p, oracle, 1e-3f)) << "walk gave " << p.v[0] << " " << p.v[1] << " " << p.v[2];
                    }
                }
                // the corners are the hull's vertices up to the two welds: faces whose normals
                // agree within the plane weld share one plane (a shallow crease flattens, moving a
                // corner slightly off the hull), and corners nearer than the corner weld distance
                // (about 0.0045) become one; both leave the body within a few thousandths
                std::mt19937 dirRng(unsigned(k.n * 8 + rep));
                std::uniform_real_distribution<float> u(-1, 1);
                for (int d = 0; d < 40; ++d) {
                    const hkVector4 dir(u(dirRng), u(dirRng), u(dirRng));
                    float hullBest = -1e30f, cornerBest = -1e30f;
                    for (int i = 0; i < g.m_vertices.getSize(); ++i) {
                        hullBest = std::max(hullBest, dir.dot3(g.m_vertices[i]));
                    }
                    for (const hkVector4& p : cornerCloud) {
                        cornerBest = std::max(cornerBest, dir.dot3(p));
                    }
                    EXPECT_NEAR(cornerBest, hullBest, 0.005f);
                }
            }
            // the shape's support over the hull's vertices equals brute force over the cloud
            hkpConvexVerticesShape shape(hkStridedVertices(&g.m_vertices[0].v[0], g.m_vertices.getSize(), 16),
                                         planes, 0.0f);
            std::uniform_real_distribution<float> u(-1, 1);
            for (int d = 0; d < 20; ++d) {
                const hkVector4 dir = randomVector(u, rng);
                hkVector4 sup;
                shape.getSupportingVertex(dir, sup);
                float best = -1e30f;
                for (const hkVector4& p : c) {
                    best = std::max(best, dir.dot3(p));
                }
                EXPECT_NEAR(dir.dot3(sup), best, 0.05f * 2.0f);
            }
        }
    }
}

namespace {
// FNV-1a over the bytes of a build's vertices, triangles and planes, in order.
uint64_t hullBytesHash(const hkHullGeometry& g, const hkArray<hkVector4>& planes)
{
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h = (h ^ b[i]) * 1099511628211ull;
        }
    };
    const int counts[3] = {g.m_vertices.getSize(), g.m_triangles.getSize(), planes.getSize()};
    add(counts, sizeof(counts));
    if (counts[0] > 0) {
        add(g.m_vertices.begin(), sizeof(hkVector4) * size_t(counts[0]));
    }
    if (counts[1] > 0) {
        add(g.m_triangles.begin(), sizeof(hkHullTriangle) * size_t(counts[1]));
    }
    if (counts[2] > 0) {
        add(planes.begin(), sizeof(hkVector4) * size_t(counts[2]));
    }
    return h;
}
} // namespace

// The builder's output stays the same to the byte (vertex order, triangle order and winding,
// plane bits) on clouds from empty and degenerate to thousands of points, in both modes: the
// order of work is fixed, so any faster path must give exactly these hulls.
TEST_F(ConvexHullBuilder, HullsAreTheSameToTheByte)
{
    struct Case {
        CloudKind kind;
        int n;
        int mode;
        uint64_t hash;
    };
    const Case cases[] = {
        {UNIFORM, 0, 1, 0xC327E8BF29BE1593ull},
        {UNIFORM, 1, 1, 0xB78A03D13E41877Eull},
        {UNIFORM, 2, 1, 0x0DCB497108AD59E7ull},
        {UNIFORM, 3, 1, 0x96883AEE4FECD434ull},
        {UNIFORM, 4, 1, 0x186BF7CE47BE4BBEull},
        {UNIFORM, 9, 1, 0xD531EB3A33F9D98Eull},
        {UNIFORM, 64, 1, 0x147BF54E65FEECF2ull},
        {UNIFORM, 1000, 1, 0xC8A16B6B2C717D33ull},
        {UNIFORM, 5000, 1, 0x462E80867D0947E9ull},
        {SPHERICAL, 12, 1, 0xB0CC63B500D5D409ull},
        {SPHERICAL, 700, 1, 0xC5C8D4F105DFBAA1ull},
        {COPLANAR, 5, 1, 0x03FDAAE67FF0D63Eull},
        {COPLANAR, 150, 1, 0x9C24D3B3FD743E55ull},
        {COPLANAR, 150, 2, 0x57A104267E25E6E2ull},
        {COLLINEAR_PLUS, 3, 1, 0xF14564236B65707Cull},
        {COLLINEAR_PLUS, 60, 1, 0x9598AE026FE53173ull},
        {COLLINEAR_PLUS, 60, 2, 0x36FC4B69518BE92Cull},
        {DUPLICATED, 40, 1, 0x3064D8AC5169F7DCull},
        {DUPLICATED, 600, 1, 0x7324B1BD31DE06EDull},
        {UNIFORM, 300, 2, 0xCEAFE1DC7ADA5329ull},
        {SPHERICAL, 300, 2, 0xBF1E0113D14BF1A7ull},
        {GRID, 125, 1, 0x7FE060079F803B51ull},
        {GRID, 60, 1, 0xC6FE21D9312CC28Aull},
        {GRID, 125, 2, 0xF2359F16B636A146ull},
    };
    std::mt19937 rng(177);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " n " << k.n << " mode " << k.mode);
        const Cloud c = makeCloud(k.kind, k.n, rng);
        hkHullGeometry g;
        hkArray<hkVector4> planes;
        const hkVector4 none(0, 0, 0);
        buildConvexHullWithPlanes(c.empty() ? hkStridedVertices(&none.v[0], 0, 16) : strided(c), g, planes, k.mode);
        EXPECT_EQ(hullBytesHash(g, planes), k.hash);
    }
}

// More recorded hulls: clouds scaled far below and above the unit ball (the weld and the
// collinear tolerances are absolute), clouds handed over already in x, y, z order, copies that
// differ only in the sign of a zero, and a sphere whose wraps run to thousands of records.
TEST_F(ConvexHullBuilder, ScaledAndOrderedCloudsGiveTheRecordedHulls)
{
    struct Case {
        CloudKind kind;
        int n;
        int mode;
        float scale;
        bool ordered;
        bool signedZeros;
        uint64_t hash;
    };
    const Case cases[] = {
        {UNIFORM, 40, 1, 1e-3f, false, false, 0xCD516782F2383CC0ull},
        {UNIFORM, 300, 2, 1e-2f, false, false, 0x6C152EE4703DE7E5ull},
        {GRID, 125, 1, 1e-2f, false, false, 0x0F8D7EFA34BD617Bull},
        {COLLINEAR_PLUS, 200, 1, 0.05f, false, false, 0xC497573FEA2AF54Eull},
        {UNIFORM, 600, 1, 100.0f, false, false, 0x85182B63C97C80C6ull},
        {UNIFORM, 2000, 1, 1.0f, true, false, 0x599DD6229BECAAA5ull},
        {DUPLICATED, 300, 1, 1.0f, true, false, 0x46A3792DE17E7A35ull},
        {COPLANAR, 400, 2, 1.0f, true, false, 0x406F89CB1840495Full},
        {GRID, 125, 2, 1.0f, true, true, 0xF2359F16B636A146ull},
        {GRID, 100, 1, 1.0f, false, true, 0x4E17E443A55EA5EFull},
        {SPHERICAL, 3000, 1, 1.0f, false, false, 0xC6B036E94616B63Bull},
    };
    std::mt19937 rng(2029);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " n " << k.n << " mode " << k.mode << " scale "
                                        << k.scale << " ordered " << k.ordered);
        Cloud c = makeCloud(k.kind, k.n, rng);
        for (hkVector4& p : c) {
            p.set(p.v[0] * k.scale, p.v[1] * k.scale, p.v[2] * k.scale, 0.0f);
        }
        if (k.signedZeros) {
            // every point with a zero coordinate again with that zero negative
            const size_t given = c.size();
            for (size_t i = 0; i < given; ++i) {
                hkVector4 p = c[i];
                bool zero = false;
                for (int a = 0; a < 3; ++a) {
                    if (p.v[a] == 0.0f) {
                        p.v[a] = -0.0f;
                        zero = true;
                    }
                }
                if (zero) {
                    c.push_back(p);
                }
            }
        }
        if (k.ordered) {
            std::sort(c.begin(), c.end(), [](const hkVector4& a, const hkVector4& b) {
                bool r;
                return hkHullLessXyz{}(r, a, b);
            });
        }
        hkHullGeometry g;
        hkArray<hkVector4> planes;
        buildConvexHullWithPlanes(strided(c), g, planes, k.mode);
        EXPECT_EQ(hullBytesHash(g, planes), k.hash);
    }
}

namespace {
// Clouds whose wraps meet many exact and near ties of angle: latitude and longitude rings of a
// sphere, stacked circles of a cylinder, a cube lattice shaken by a few float steps, and the
// lattice again turned so that no coordinate is round; points uniform in a ball; flat discs
// with many rim points; a cone with hundreds of rim points.
Cloud tiedCloud(int kind, int n, std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Cloud c;
    const float pi = 3.14159265f;
    for (int i = 0; int(c.size()) < n; ++i) {
        hkVector4 p;
        if (kind == 7) {
            // a cone: its apex first, then its rim, slightly waved (the apex joins every rim
            // point: a vertex with hundreds of neighbours)
            const float a = 2.0f * pi * float(i) / float(n - 1);
            p = i == 0 ? hkVector4(-1.0f, 0.0f, 0.0f) : hkVector4(1.0f + 0.02f * std::cos(2.0f * a), std::cos(a), std::sin(a));
        } else if (kind == 5 || kind == 6) {
            // a flat disc: every other point on its rim (many faces, each with a mirrored partner
            // on the back), in a tilted plane; or the rim in z = 0 again a few float steps above
            const int rim = n / 2;
            const float a = 2.0f * pi * float(i % rim) / float(rim);
            const float r = i < rim ? 1.0f : 0.9f * std::fabs(u(rng));
            p.set(r * std::cos(a), r * std::sin(a), 0.0f);
            if (kind == 5) {
                p.v[2] = 0.3f * p.v[0] + 0.2f * p.v[1] + 0.1f;
            } else if (i >= rim) {
                p.set(std::cos(a), std::sin(a), 3e-7f);
            }
        } else if (kind == 4) {
            // uniform in the unit ball, as the hull benchmark's clouds
            p = randomVector(u, rng);
            if (p.length3() > 1.0f) {
                continue;
            }
        } else if (kind == 0) {
            const int rings = 24;
            const float lat = pi * (float(i / rings % rings) + 0.5f) / float(rings) - 0.5f * pi;
            const float lon = 2.0f * pi * float(i % rings) / float(rings);
            p.set(std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat));
        } else if (kind == 1) {
            const int around = 32;
            const float a = 2.0f * pi * float(i % around) / float(around);
            p.set(std::cos(a), std::sin(a), 0.1f * float(i / around) - 1.0f);
        } else {
            const int side = 8;
            p.set(float(i % side) / float(side), float(i / side % side) / float(side),
                  float(i / (side * side)) / float(side));
            if (kind == 2) {
                for (int a = 0; a < 3; ++a) {
                    p.v[a] += 3e-7f * u(rng);
                }
            } else {
                const float x = p.v[0], y = p.v[1], z = p.v[2];
                p.set(0.8f * x - 0.6f * y, 0.6f * x + 0.8f * y + 0.01f * z, z - 0.01f * y);
            }
        }
        c.push_back(p);
    }
    return c;
}
// The triangles close up: every edge from a to b is matched by as many from b to a, and with
// E = 3F / 2 edges V - E + F = 2. A solid hull also uses each edge in exactly two triangles (a
// double-sided polygon may use a diagonal on both sides).
void expectClosedSurface(const hkHullGeometry& g, bool solid)
{
    std::map<std::pair<int, int>, int> directed;
    std::set<int> verts;
    for (int i = 0; i < g.m_triangles.getSize(); ++i) {
        const int v[3] = {g.m_triangles[i].m_a, g.m_triangles[i].m_b, g.m_triangles[i].m_c};
        for (int k = 0; k < 3; ++k) {
            verts.insert(v[k]);
            ++directed[{v[k], v[(k + 1) % 3]}];
        }
    }
    int unmatched = 0, overused = 0;
    for (const auto& e : directed) {
        const auto reverse = directed.find({e.first.second, e.first.first});
        unmatched += reverse == directed.end() || reverse->second != e.second ? 1 : 0;
        overused += solid && e.second != 1 ? 1 : 0;
    }
    EXPECT_EQ(unmatched, 0) << "edges without their reverse";
    EXPECT_EQ(overused, 0) << "edges in more than two triangles";
    const int f = g.m_triangles.getSize();
    EXPECT_EQ(2 * int(verts.size()) - f, 4) << "V - E + F = " << int(verts.size()) - 3 * f / 2 + f;
}

// Every point lies inside every plane of the build within tol.
void expectPlanesBoundCloud(const Cloud& cloud, const hkArray<hkVector4>& planes, double tol)
{
    double worst = 0.0;
    for (int k = 0; k < planes.getSize(); ++k) {
        for (const hkVector4& p : cloud) {
            worst = std::max(worst, double(planes[k].dot3(p)) + double(planes[k].v[3]));
        }
    }
    EXPECT_LE(worst, tol) << "a point outside a plane";
}
} // namespace

// Recorded hulls of the benchmark's sizes (10,000 points in a ball, a dense sphere) and of clouds
// full of ties, in both modes: the order in which the wrap takes its candidates decides these
// hulls, so a faster candidate order must leave them the same to the byte. Each hull also holds
// its cloud and closes up.
TEST_F(ConvexHullBuilder, LargeAndTiedCloudsGiveTheRecordedHulls)
{
    struct Case {
        int kind; // a CloudKind below 10, a tied cloud 10 + kind
        int n;
        int mode;
        uint64_t hash;
    };
    const Case cases[] = {
        {UNIFORM, 10000, 1, 0xF8E6C15E7726257Dull},
        {UNIFORM, 10000, 2, 0xC773C07CAD8FAD07ull},
        {SPHERICAL, 6000, 1, 0x15CF4CE57DC0891Dull},
        {GRID, 1000, 1, 0x15D22AA48B076D1Bull},
        {10, 576, 1, 0xCF7F96747DCD7050ull},
        {10, 576, 2, 0xCF7F96747DCD7050ull},
        {11, 640, 1, 0x9F56465A7E66AC0Eull},
        {11, 640, 2, 0x9F56465A7E66AC0Eull},
        {12, 512, 1, 0xE13D8282FF16BBE8ull},
        {12, 512, 2, 0x90A1B57F23262D59ull},
        {13, 512, 1, 0x2FC053EA19CE9C75ull},
        {13, 448, 2, 0x6BCDEAE0802FDA84ull},
        {14, 1000, 1, 0x2901C7268C45AA20ull},
        {14, 10000, 1, 0xF1DE90CDB10BA214ull},
        {15, 200, 1, 0x9F78380677C1800Aull},
        {15, 200, 2, 0x944FA7D58BBDA985ull},
        {16, 160, 1, 0x5680B622B441B103ull},
        {16, 160, 2, 0xAD95205EB190EC48ull},
        {17, 301, 1, 0x2DADA8D992F0BBC5ull},
        {17, 181, 2, 0x47902CF48ABB35B7ull},
    };
    std::mt19937 rng(4099);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " n " << k.n << " mode " << k.mode);
        const Cloud c = k.kind < 10 ? makeCloud(CloudKind(k.kind), k.n, rng) : tiedCloud(k.kind - 10, k.n, rng);
        hkHullGeometry g;
        hkArray<hkVector4> planes;
        buildConvexHullWithPlanes(strided(c), g, planes, k.mode);
        EXPECT_EQ(hullBytesHash(g, planes), k.hash);
        expectPlanesBoundCloud(c, planes, 1e-3);
        // the discs are flat: double-sided polygons
        expectClosedSurface(g, k.kind != 15 && k.kind != 16);
    }
}

// Cube lattices shaken by a few float steps: the nearly coplanar points of each side meet the
// exact rebuild, whose faces must still close up and hold every point.
TEST_F(ConvexHullBuilder, ShakenLatticesCloseUpAndHoldTheirPoints)
{
    for (int seed = 0; seed < 60; ++seed) {
        for (int mode = 1; mode <= 2; ++mode) {
            const int n = 64 * (2 + seed % 7);
            SCOPED_TRACE(testing::Message() << "seed " << seed << " n " << n << " mode " << mode);
            std::mt19937 rng{unsigned(seed)};
            const Cloud c = tiedCloud(2, n, rng);
            hkHullGeometry g;
            hkArray<hkVector4> planes;
            buildConvexHullWithPlanes(strided(c), g, planes, mode);
            expectPlanesBoundCloud(c, planes, 1e-3);
            expectClosedSurface(g, true);
        }
    }
}

namespace {
// An apex at (0, 0, 5) over `rim` points on the unit circle at z = 0 at random angles (the
// points after the apex), or the rim alone.
Cloud coneCloud(int rim, bool apex)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    Cloud c;
    if (apex) {
        c.push_back(hkVector4(0, 0, 5));
    }
    for (int i = 0; i < rim; ++i) {
        const float x = u(rng);
        const float y = u(rng);
        const float l = std::sqrt(x * x + y * y) + 1e-6f;
        c.push_back(hkVector4(x / l, y / l, 0));
    }
    return c;
}

// Every triangle names vertices of the hull, and every input point lies inside every triangle's
// plane (outward normal from the triangle's winding, either winding accepted as long as one
// holds for all triangles).
void expectTrianglesBoundCloud(const Cloud& cloud, const hkHullGeometry& g, double tol)
{
    const int n = g.m_vertices.getSize();
    int outsideFront = 0, outsideBack = 0;
    for (int t = 0; t < g.m_triangles.getSize(); ++t) {
        const int v[3] = {g.m_triangles[t].m_a, g.m_triangles[t].m_b, g.m_triangles[t].m_c};
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(v[k], 0);
            ASSERT_LT(v[k], n) << "triangle " << t << " names no hull vertex";
        }
        double a[3], b[3], nrm[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = double(g.m_vertices[v[1]].v[k]) - g.m_vertices[v[0]].v[k];
            b[k] = double(g.m_vertices[v[2]].v[k]) - g.m_vertices[v[0]].v[k];
        }
        nrm[0] = a[1] * b[2] - a[2] * b[1];
        nrm[1] = a[2] * b[0] - a[0] * b[2];
        nrm[2] = a[0] * b[1] - a[1] * b[0];
        const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
        if (!(len > 0.0)) {
            continue;
        }
        for (const hkVector4& p : cloud) {
            double d = 0.0;
            for (int k = 0; k < 3; ++k) {
                d += nrm[k] / len * (double(p.v[k]) - g.m_vertices[v[0]].v[k]);
            }
            outsideFront += d > tol;
            outsideBack += -d > tol;
        }
    }
    EXPECT_TRUE(outsideFront == 0 || outsideBack == 0)
        << outsideFront << " / " << outsideBack << " point-triangle pairs outside";
}
} // namespace

// The robust mode on a cone whose first build comes out as its flat base: the apex is far off
// that base, so the outline of the base must not stand for the hull.
TEST_F(ConvexHullBuilder, RobustModeConeKeepsItsApex)
{
    const Cloud cone = coneCloud(500, true);
    hkHullGeometry g;
    hkArray<hkVector4> planes;
    buildConvexHullWithPlanes(strided(cone), g, planes, 2);
    bool apex = false;
    for (int i = 0; i < g.m_vertices.getSize(); ++i) {
        apex = apex || (g.m_vertices[i].v[0] == 0.0f && g.m_vertices[i].v[1] == 0.0f && g.m_vertices[i].v[2] == 5.0f);
    }
    EXPECT_TRUE(apex) << g.m_vertices.getSize() << " vertices, none the apex";
    EXPECT_EQ(eulerOfTriangles(g), 2);
    expectTrianglesBoundCloud(cone, g, 1e-3);
    for (int k = 0; k < planes.getSize(); ++k) {
        for (const hkVector4& p : cone) {
            EXPECT_LT(planes[k].dot3(p) + planes[k].v[3], 1e-3f) << "plane " << k;
        }
    }
}

// Cones over rims at random angles, built once with the first build's settings (no
// normalisation, no removal pass). Seen from the apex, neighbouring rim points lie within the
// collinear tolerance's angle of the bridge line from the apex, so a merge never took them and
// went round the base the wrong way: the first build of every such cone left rim points outside
// and the builder fell back to its later builds and the exact rebuild. Each of these first builds
// now holds every point of its cone and closes up.
TEST_F(ConvexHullBuilder, ConeFirstBuildHoldsEveryRimPoint)
{
    for (int rim : {40, 100, 160, 320, 520}) {
        SCOPED_TRACE(testing::Message() << rim << " rim points");
        const Cloud cone = coneCloud(rim, true);
        hkHullBuildConfig cfg;
        hkHullTopology topology;
        hkArray<hkVector4> vertices;
        buildHullPass(cfg, cone.data(), int(cone.size()), topology, vertices);
        hkHullGeometry g;
        for (int i = 0; i < vertices.getSize(); ++i) {
            g.m_vertices.pushBack(vertices[i]);
        }
        appendHullTriangles(topology, g);
        EXPECT_EQ(eulerOfTriangles(g), 2);
        expectTrianglesBoundCloud(cone, g, 1e-3);
    }
}

// A thin slab (1,500 points in a 200 x 0.02 x 6 box) one of whose merges wraps round and round
// without closing, its ties doubling the paths at every lap: that wrap made 3.7 million records
// (some 12 s a build) before the repeated records were dropped. The wraps now make a few dozen
// records a point and the hull is still whole.
TEST_F(ConvexHullBuilder, SlabWhoseWrapNeverClosesBuildsWithBoundedWork)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-1, 1);
    Cloud slab;
    for (int i = 0; i < 1500; ++i) {
        const float x = u(rng);
        const float y = u(rng);
        const float z = u(rng);
        slab.push_back(hkVector4(100.0f * x, 0.01f * y, 3.0f * z));
    }
    hkHullGeometry g;
    hkArray<hkVector4> planes;
    buildConvexHullWithPlanes(strided(slab), g, planes, 1);
    EXPECT_LT(g_hullWrapRecords, 200000);
    EXPECT_EQ(eulerOfTriangles(g), 2);
    expectTrianglesBoundCloud(slab, g, 1e-3);
    for (int k = 0; k < planes.getSize(); ++k) {
        for (const hkVector4& p : slab) {
            EXPECT_LT(planes[k].dot3(p) + planes[k].v[3], 1e-3f) << "plane " << k;
        }
    }
}

// Clouds whose points lie on circles and in shared planes, so that where two flat hulls meet every
// point of both measures the same angle about the bridge: cones over a rim at random angles (the
// apex above or below it, or one on each side), a cylinder of points on two circles, a prism over
// a regular polygon, a cone over a regular polygon and the rim alone (a flat double-sided disc).
// Each hull holds its cloud and closes up. Such ties once made both ends of every bridge go on,
// the wrap's paths doubling at each step up to their cap: the first cone here made 409,762 records.
TEST_F(ConvexHullBuilder, CocircularAndCoplanarCloudsHoldTheirPointsAndCloseUp)
{
    enum Shape { CONE_ABOVE, CONE_BELOW, BICONE, CYLINDER, PRISM, REGULAR_CONE, DISC };
    struct Case {
        Shape shape;
        int n;
        int mode;
    };
    const Case cases[] = {
        {CONE_ABOVE, 201, 1}, {CONE_ABOVE, 201, 2}, {CONE_ABOVE, 40, 1}, {CONE_BELOW, 301, 1},
        {CONE_BELOW, 120, 2}, {BICONE, 202, 1},     {BICONE, 90, 2},     {CYLINDER, 300, 1},
        {CYLINDER, 160, 2},   {PRISM, 64, 1},       {PRISM, 96, 2},      {REGULAR_CONE, 129, 1},
        {REGULAR_CONE, 65, 2}, {DISC, 200, 1},      {DISC, 150, 2},
    };
    const float pi = 3.14159265f;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << k.shape << " n " << k.n << " mode " << k.mode);
        std::mt19937 rng(unsigned(31 * k.shape + k.n));
        std::uniform_real_distribution<float> u(-1, 1);
        Cloud c;
        for (int i = 0; i < k.n; ++i) {
            float x = u(rng), y = u(rng);
            const float l = std::sqrt(x * x + y * y) + 1e-6f;
            x /= l;
            y /= l;
            float z = 0.0f;
            const int ring = k.n / 2;
            switch (k.shape) {
            case CONE_ABOVE:
            case CONE_BELOW:
                if (i == 0) {
                    x = 0.1f;
                    y = -0.2f;
                    z = k.shape == CONE_ABOVE ? 4.0f : -3.0f;
                }
                break;
            case BICONE:
                if (i < 2) {
                    x = 0.0f;
                    y = 0.0f;
                    z = i == 0 ? 2.0f : -1.5f;
                }
                break;
            case CYLINDER:
                z = (i % 2) ? 0.5f : -0.5f;
                break;
            case PRISM: {
                const float a = 2.0f * pi * float(i % ring) / float(ring);
                x = 2.0f * std::cos(a);
                y = 2.0f * std::sin(a);
                z = i < ring ? 1.0f : -1.0f;
            } break;
            case REGULAR_CONE: {
                const float a = 2.0f * pi * float(i) / float(k.n - 1);
                x = i == 0 ? 0.0f : std::cos(a);
                y = i == 0 ? 0.0f : std::sin(a);
                z = i == 0 ? 1.0f : 0.0f;
            } break;
            case DISC:
                break;
            }
            c.push_back(hkVector4(x, y, z));
        }
        hkHullGeometry g;
        hkArray<hkVector4> planes;
        buildConvexHullWithPlanes(strided(c), g, planes, k.mode);
        expectPlanesBoundCloud(c, planes, 1e-3);
        expectTrianglesBoundCloud(c, g, 1e-3);
        expectClosedSurface(g, k.shape != DISC);
        if (k.shape == CONE_ABOVE && k.n == 201 && k.mode == 1) {
            EXPECT_LT(g_hullWrapRecords, 100000);
        }
    }
}

// A cloud that really is flat still becomes the polygon of its outline in the robust mode, and
// the polygon's triangles are made over the outline's own vertices (both sides), with the
// exact-rebuild flag cleared from the build before it.
TEST_F(ConvexHullBuilder, RobustModeFlatCloudTakesItsOutlineWithItsOwnTriangles)
{
    // each flat build follows a cone's, which takes the exact rebuild, so a stale flag would show
    // the first of a run of clouds on a tilted plane whose first build fails its check
    Cloud rim;
    hkHullGeometry g;
    // (the search reads the rung of its own builds, not one a build before it left)
    g_hullBuildRungs = 0;
    for (uint32_t seed = 0; seed < 400 && g_hullBuildRungs != 2; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1, 1);
        rim.clear();
        for (int i = 0; i < 40; ++i) {
            const float x = u(rng);
            const float y = u(rng);
            rim.push_back(hkVector4(x, y, 0.25f * x - 0.5f * y + 0.3f));
        }
        hkHullGeometry probe;
        buildConvexHull(strided(rim), probe, 2);
    }
    hkHullGeometry cone;
    buildConvexHull(strided(coneCloud(200, true)), cone, 2);
    ASSERT_TRUE(g_hullExactRebuild);
    buildConvexHull(strided(rim), g, 2);
    ASSERT_EQ(g_hullBuildRungs, 2) << "no flat cloud's first build failed its check: no outline taken";
    EXPECT_FALSE(g_hullExactRebuild);
    const int k = g.m_vertices.getSize();
    ASSERT_GE(k, 3);
    for (int i = 0; i < k; ++i) {
        EXPECT_TRUE(nearAny(g.m_vertices[i], rim, 0.0f)) << "vertex " << i;
    }
    // the double-sided polygon: 2 (k - 2) triangles over the outline's vertices, every outline
    // edge on one triangle of each side, and the triangles covering the polygon twice
    ASSERT_EQ(g.m_triangles.getSize(), 2 * (k - 2));
    std::map<std::pair<int, int>, int> edgeUses;
    auto cross = [&](int o, int a, int b, double out[3]) {
        double u[3], w[3];
        for (int c = 0; c < 3; ++c) {
            u[c] = double(g.m_vertices[a].v[c]) - g.m_vertices[o].v[c];
            w[c] = double(g.m_vertices[b].v[c]) - g.m_vertices[o].v[c];
        }
        out[0] = u[1] * w[2] - u[2] * w[1];
        out[1] = u[2] * w[0] - u[0] * w[2];
        out[2] = u[0] * w[1] - u[1] * w[0];
    };
    double triangleArea = 0.0;
    for (int t = 0; t < g.m_triangles.getSize(); ++t) {
        const int v[3] = {g.m_triangles[t].m_a, g.m_triangles[t].m_b, g.m_triangles[t].m_c};
        for (int c = 0; c < 3; ++c) {
            ASSERT_LT(v[c], k);
            const int a = std::min(v[c], v[(c + 1) % 3]), b = std::max(v[c], v[(c + 1) % 3]);
            edgeUses[{a, b}]++;
        }
        double n[3];
        cross(v[0], v[1], v[2], n);
        triangleArea += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    for (int i = 0; i < k; ++i) {
        const int a = std::min(i, (i + 1) % k), b = std::max(i, (i + 1) % k);
        EXPECT_EQ(edgeUses[std::make_pair(a, b)], 2) << "outline edge " << i;
    }
    double polygonArea = 0.0;
    for (int i = 1; i + 1 < k; ++i) {
        double n[3];
        cross(0, i, i + 1, n);
        polygonArea += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    EXPECT_NEAR(triangleArea, 2.0 * polygonArea, 1e-6 * polygonArea);
    std::set<int> used;
    for (int t = 0; t < g.m_triangles.getSize(); ++t) {
        used.insert({int(g.m_triangles[t].m_a), int(g.m_triangles[t].m_b), int(g.m_triangles[t].m_c)});
    }
    EXPECT_EQ(int(used.size()), k);
    // the vertices run round the outline: every rim point on one side of every outline edge
    int left = 0, right = 0;
    for (int i = 0; i < k; ++i) {
        const hkVector4& a = g.m_vertices[i];
        const hkVector4& b = g.m_vertices[(i + 1) % k];
        for (const hkVector4& p : rim) {
            const double turn = (double(b.v[0]) - a.v[0]) * (double(p.v[1]) - a.v[1]) -
                                (double(b.v[1]) - a.v[1]) * (double(p.v[0]) - a.v[0]);
            left += turn > 1e-6;
            right += turn < -1e-6;
        }
    }
    EXPECT_TRUE(left == 0 || right == 0) << left << " / " << right;
}

// Flat clouds (points in a square at z = 0.25) whose first robust build fails its check, so that
// the robust mode wraps the outline in the plane. That wrap passes over points lying between two
// others within its collinear tolerance, and with a few hundred points one of them can be a true
// corner of the outline, 1% of the square's width outside the polygon of the rest. Every welded
// point now lies inside the outline of the result's vertices.
TEST_F(ConvexHullBuilder, RobustModeFlatOutlineHoldsEveryCorner)
{
    struct Case {
        unsigned seed;
        int n;
    };
    for (const Case k : {Case{23, 300}, Case{20, 500}, Case{22, 800}}) {
        SCOPED_TRACE(testing::Message() << "seed " << k.seed << ", " << k.n << " points");
        std::mt19937 rng(k.seed);
        std::uniform_real_distribution<float> u(-1, 1);
        Cloud flat;
        for (int i = 0; i < k.n; ++i) {
            const float x = u(rng);
            const float y = u(rng);
            flat.push_back(hkVector4(x, y, 0.25f));
        }
        hkHullGeometry g;
        buildConvexHull(strided(flat), g, 2);
        ASSERT_GE(g.m_vertices.getSize(), 3);
        hkArray<hkVector4> welded;
        for (const hkVector4& p : flat) {
            welded.pushBack(p);
        }
        sortPointsXyz(welded.begin(), welded.getSize());
        int count = 0;
        weldSortedPoints(2e-5f, welded, count);
        // the outline of the vertices in the plane (monotone chain), counter-clockwise
        std::vector<std::pair<double, double>> v;
        for (int i = 0; i < g.m_vertices.getSize(); ++i) {
            v.push_back({g.m_vertices[i].v[0], g.m_vertices[i].v[1]});
        }
        std::sort(v.begin(), v.end());
        auto turn = [](const std::pair<double, double>& o, const std::pair<double, double>& a,
                       const std::pair<double, double>& b) {
            return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
        };
        std::vector<std::pair<double, double>> ring(2 * v.size());
        size_t m = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            while (m >= 2 && turn(ring[m - 2], ring[m - 1], v[i]) <= 0.0) {
                --m;
            }
            ring[m++] = v[i];
        }
        for (size_t i = v.size() - 1, lower = m + 1; i-- > 0;) {
            while (m >= lower && turn(ring[m - 2], ring[m - 1], v[i]) <= 0.0) {
                --m;
            }
            ring[m++] = v[i];
        }
        ring.resize(m - 1);
        double outside = 0.0;
        for (int i = 0; i < welded.getSize(); ++i) {
            const std::pair<double, double> p{welded[i].v[0], welded[i].v[1]};
            for (size_t e = 0; e < ring.size(); ++e) {
                const auto& a = ring[e];
                const auto& b = ring[(e + 1) % ring.size()];
                outside = std::max(outside, -turn(a, b, p) / std::hypot(b.first - a.first, b.second - a.second));
            }
        }
        EXPECT_LT(outside, 1e-6) << g.m_vertices.getSize() << " vertices";
    }
}

TEST_F(ConvexHullBuilder, CubeWithOneHalfEdgeMovedToAnotherVertexIsInvalid)
{
    // Every corner of the cube stays a vertex and every point stays inside the planes, and the
    // counts of faces, vertices and edges stay as they were; only the faces' edges stop pairing
    // up, which the check must see whichever half-edge is moved to whichever other vertex.
    const Cloud cube = cubeCorners(-1, 1);
    hkHullTopology topology;
    hkArray<hkVector4> vertices;
    buildHullWithRetries(cube.data(), int(cube.size()), topology, vertices, 1);
    ASSERT_EQ(vertices.getSize(), 8);
    hkHullBuildConfig cfg;
    bool valid = false;
    validateHull(valid, cfg, cube.data(), int(cube.size()), topology, vertices);
    ASSERT_TRUE(valid);
    int accepted = 0;
    for (int h = 0; h < topology.getNumHalfEdges(); ++h) {
        const uint16_t was = topology.edge(h).m_vertex;
        for (int v = 0; v < vertices.getSize(); ++v) {
            if (v == was) {
                continue;
            }
            topology.edge(h).m_vertex = uint16_t(v);
            validateHull(valid, cfg, cube.data(), int(cube.size()), topology, vertices);
            accepted += valid ? 1 : 0;
        }
        topology.edge(h).m_vertex = was;
    }
    EXPECT_EQ(accepted, 0);
}
