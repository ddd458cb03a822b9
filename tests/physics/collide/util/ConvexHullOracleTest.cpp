// The convex hull builder against an exact oracle over many random clouds: no input point lies
// outside the built hull by more than a few float roundings (so every extreme point is a vertex)
// and every hull vertex is an input point; flat clouds in the robust mode go through the planar
// wrap and are checked in their plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "../CollideTestSupport.h"
#include "physics/collide/util/hkConvexHullBuilder.h"
#include "physics/collide/util/hkHullPlanes.h"

namespace {

using HullOracleCloud = std::vector<hkVector4>;

enum HullOracleKind { ORACLE_UNIFORM, ORACLE_SPHERICAL, ORACLE_NEAR_COLLINEAR, ORACLE_BOX_CORNERS, ORACLE_COPLANAR };

const char* hullOracleKindName(HullOracleKind k)
{
    static const char* names[] = {"uniform", "spherical", "near-collinear", "box-corners", "coplanar"};
    return names[k];
}

HullOracleCloud hullOracleCloud(HullOracleKind kind, int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    HullOracleCloud c;
    while (int(c.size()) < n) {
        const float x = u(rng);
        const float y = u(rng);
        const float z = u(rng);
        hkVector4 p(x, y, z);
        switch (kind) {
        case ORACLE_UNIFORM:
            break;
        case ORACLE_SPHERICAL: {
            const float l = p.length3();
            if (l < 0.2f) {
                continue;
            }
            p.set(x / l, y / l, z / l);
            break;
        }
        case ORACLE_NEAR_COLLINEAR:
            // most points near one line, a few off it
            if (c.size() % 5 != 0) {
                const float e = 0.01f * u(rng);
                p.set(0.5f * x + e, 2.0f * x - e, -x + 0.5f * e);
            }
            break;
        case ORACLE_BOX_CORNERS: {
            // corners of a box with a little noise, and points inside
            const int i = int(c.size());
            if (i < 8) {
                p.set((i & 1 ? 1.0f : -1.0f) + 0.01f * x, (i & 2 ? 0.5f : -0.5f) + 0.01f * y,
                      (i & 4 ? 2.0f : -2.0f) + 0.01f * z);
            } else {
                p.set(0.9f * x, 0.45f * y, 1.8f * z);
            }
            break;
        }
        case ORACLE_COPLANAR:
            p.set(x, y, 0.25f * x - 0.5f * y + 0.3f);
            break;
        }
        c.push_back(p);
    }
    return c;
}

struct HullOracleResult {
    double worstOutside = 0.0; // largest distance of an input point outside the hull
    int vertexNotInput = -1;   // a hull vertex that is no input point
};

double hullOracleExtent(const HullOracleCloud& c)
{
    double e = 0.0;
    for (const hkVector4& p : c) {
        for (int k = 0; k < 3; ++k) {
            e = std::max(e, std::fabs(double(p.v[k])));
        }
    }
    return e;
}

double hullOracleDistance(const hkVector4& a, const hkVector4& b)
{
    const double d[3] = {double(a.v[0]) - b.v[0], double(a.v[1]) - b.v[1], double(a.v[2]) - b.v[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The builder welds points nearer than this (the square root of its squared weld tolerance).
constexpr double kHullOracleWeld = 0.00448;

// A point counts as kept when it is inside or welded onto a vertex.
double hullOracleOutside(const hkVector4& p, double outside, const hkHullGeometry& g)
{
    for (int i = 0; i < g.m_vertices.getSize(); ++i) {
        if (hullOracleDistance(p, g.m_vertices[i]) < kHullOracleWeld) {
            return 0.0;
        }
    }
    return outside;
}

void hullOracleCheckVertices(const HullOracleCloud& c, const hkHullGeometry& g, HullOracleResult& r)
{
    // the normalised rebuilds round their vertices once through the unit box and back
    const double extent = [&] {
        double e = 0.0;
        for (const hkVector4& p : c) {
            e = std::max({e, std::fabs(double(p.v[0])), std::fabs(double(p.v[1])), std::fabs(double(p.v[2]))});
        }
        return e;
    }();
    for (int i = 0; i < g.m_vertices.getSize(); ++i) {
        bool found = false;
        for (const hkVector4& p : c) {
            found = found || hullOracleDistance(p, g.m_vertices[i]) <= 1e-6 * extent;
        }
        if (!found) {
            r.vertexNotInput = i;
        }
    }
}

// A solid hull: each triangle's plane (in double, outward by the winding) against every point.
HullOracleResult hullOracleSolid(const HullOracleCloud& c, const hkHullGeometry& g)
{
    HullOracleResult r;
    hullOracleCheckVertices(c, g, r);
    for (int t = 0; t < g.m_triangles.getSize(); ++t) {
        const hkHullTriangle& tri = g.m_triangles[t];
        double v[3][3];
        const int idx[3] = {tri.m_a, tri.m_b, tri.m_c};
        for (int k = 0; k < 3; ++k) {
            for (int a = 0; a < 3; ++a) {
                v[k][a] = g.m_vertices[idx[k]].v[a];
            }
        }
        const double e1[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
        const double e2[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len < 1e-12) {
            continue;
        }
        for (double& x : n) {
            x /= len;
        }
        for (const hkVector4& p : c) {
            const double d = n[0] * (p.v[0] - v[0][0]) + n[1] * (p.v[1] - v[0][1]) + n[2] * (p.v[2] - v[0][2]);
            if (d > r.worstOutside) {
                r.worstOutside = std::max(r.worstOutside, hullOracleOutside(p, d, g));
            }
        }
    }
    return r;
}

class ConvexHullOracle : public ::testing::Test {
protected:
    collide_test::ThreadMemoryScope mMemory;
};

} // namespace

TEST_F(ConvexHullOracle, EveryExtremePointIsAVertex)
{
    struct Case {
        HullOracleKind kind;
        int n;
        int seeds;
    };
    const Case cases[] = {
        {ORACLE_UNIFORM, 8, 300},         {ORACLE_UNIFORM, 20, 300},     {ORACLE_UNIFORM, 60, 100},
        {ORACLE_SPHERICAL, 25, 300},      {ORACLE_SPHERICAL, 100, 60},   {ORACLE_NEAR_COLLINEAR, 20, 300},
        {ORACLE_NEAR_COLLINEAR, 40, 100}, {ORACLE_BOX_CORNERS, 30, 200},
    };
    int failures = 0;
    for (const Case& k : cases) {
        for (int mode = 1; mode <= 2; ++mode) {
            for (int s = 0; s < k.seeds; ++s) {
                const HullOracleCloud c = hullOracleCloud(k.kind, k.n, uint32_t(s * 7919 + k.n));
                hkHullGeometry g;
                ASSERT_TRUE(buildConvexHull(hkStridedVertices(&c[0].v[0], int(c.size()), 16), g, mode));
                const HullOracleResult r = hullOracleSolid(c, g);
                // a few roundings of the extent: float precision, far below any weld
                const double tolerance = 4e-6 * hullOracleExtent(c);
                if (r.worstOutside > tolerance || r.vertexNotInput >= 0) {
                    ++failures;
                    ADD_FAILURE() << hullOracleKindName(k.kind) << " n " << k.n << " seed " << s << " mode " << mode
                                  << ": a point lies " << r.worstOutside << " outside, rung " << g_hullBuildRungs
                                  << ", vertex not an input " << r.vertexNotInput;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// The true corners of a coplanar cloud by brute force in its plane: a point is a corner when some
// line through it and another point has every other point strictly on one side, the point not
// between the two.
std::vector<int> hullOracleFlatCorners(const HullOracleCloud& c, const double normal[3])
{
    std::vector<int> corners;
    const int n = int(c.size());
    for (int i = 0; i < n; ++i) {
        bool corner = false;
        for (int j = 0; j < n && !corner; ++j) {
            if (j == i) {
                continue;
            }
            const double e[3] = {double(c[j].v[0]) - c[i].v[0], double(c[j].v[1]) - c[i].v[1],
                                 double(c[j].v[2]) - c[i].v[2]};
            const double o[3] = {e[1] * normal[2] - e[2] * normal[1], e[2] * normal[0] - e[0] * normal[2],
                                 e[0] * normal[1] - e[1] * normal[0]};
            for (const double side : {1.0, -1.0}) {
                bool all = true;
                for (int m = 0; m < n && all; ++m) {
                    if (m == i || m == j) {
                        continue;
                    }
                    const double d[3] = {double(c[m].v[0]) - c[i].v[0], double(c[m].v[1]) - c[i].v[1],
                                         double(c[m].v[2]) - c[i].v[2]};
                    const double s = side * (o[0] * d[0] + o[1] * d[1] + o[2] * d[2]);
                    const double along = e[0] * d[0] + e[1] * d[1] + e[2] * d[2];
                    all = s > 1e-9 || (std::fabs(s) <= 1e-9 && along > 0.0);
                }
                corner = corner || all;
            }
        }
        if (corner) {
            corners.push_back(i);
        }
    }
    return corners;
}

// Coplanar clouds in the robust mode: the planes come from the planar wrap of the outline. Both
// faces of the cloud's plane and the rim planes of the outline edges: every point inside every
// plane, every true corner on a rim plane, and every rim plane through two true corners.
TEST_F(ConvexHullOracle, FlatCloudsWrapTheirOutline)
{
    const double l = std::sqrt(1.3125);
    const double normal[3] = {0.25 / l, -0.5 / l, -1.0 / l};
    int checked = 0;
    for (const int n : {4, 5, 12, 40}) {
        for (int s = 0; s < 200; ++s) {
            SCOPED_TRACE(testing::Message() << "n " << n << " seed " << s);
            const HullOracleCloud c = hullOracleCloud(ORACLE_COPLANAR, n, uint32_t(s * 104729 + n));
            const double extent = hullOracleExtent(c);
            // the planes are computed in float from cross products of the points
            const double tolerance = 3e-5 * extent;
            hkHullGeometry g;
            hkArray<hkVector4> planes;
            ASSERT_TRUE(buildConvexHullWithPlanes(hkStridedVertices(&c[0].v[0], int(c.size()), 16), g, planes, 2));
            const std::vector<int> corners = hullOracleFlatCorners(c, normal);
            int rims = 0, faces = 0;
            for (int k = 0; k < planes.getSize(); ++k) {
                const hkVector4& q = planes[k];
                for (const hkVector4& p : c) {
                    ASSERT_LE(double(q.dot3(p)) + q.v[3], tolerance) << "plane " << k;
                }
                const double along = q.v[0] * normal[0] + q.v[1] * normal[1] + q.v[2] * normal[2];
                if (std::fabs(std::fabs(along) - 1.0) < 1e-4) {
                    ++faces;
                    continue;
                }
                ASSERT_LT(std::fabs(along), 1e-3) << "plane " << k << " neither a face nor a rim";
                ++rims;
                int through = 0;
                for (int i : corners) {
                    through += std::fabs(double(q.dot3(c[size_t(i)])) + q.v[3]) <= 1e-4 * extent;
                }
                EXPECT_GE(through, 2) << "rim plane " << k << " touches " << through << " corners";
            }
            EXPECT_EQ(faces, 2);
            // nearly collinear edges may share one welded rim plane
            EXPECT_LE(rims, int(corners.size()));
            EXPECT_GE(rims, 3);
            for (int i : corners) {
                int on = 0;
                for (int k = 0; k < planes.getSize(); ++k) {
                    on += std::fabs(double(planes[k].dot3(c[size_t(i)])) + planes[k].v[3]) <= 1e-4 * extent;
                }
                EXPECT_GE(on, 3) << "corner " << i << " (two faces and a rim)";
            }
            // the wrap itself over all the points: its outline is exactly the corners, with one side
            // plane per outline edge
            const hkVector4 cloudPlane{float(normal[0]), float(normal[1]), float(normal[2]), float(0.3 / l)};
            hkArray<hkVector4> polygon, sides;
            wrapPlanarPoints(cloudPlane, c.data(), int(c.size()), polygon, sides);
            EXPECT_EQ(polygon.getSize(), int(corners.size()));
            for (const hkVector4& v : polygon) {
                bool corner = false;
                for (int i : corners) {
                    corner = corner || hullOracleDistance(v, c[size_t(i)]) == 0.0;
                }
                EXPECT_TRUE(corner) << "outline point " << v.v[0] << " " << v.v[1] << " " << v.v[2] << " is no corner";
            }
            EXPECT_EQ(sides.getSize(), 2 + int(corners.size()));
            for (int k = 0; k < sides.getSize(); ++k) {
                for (const hkVector4& p : c) {
                    EXPECT_LE(double(sides[k].dot3(p)) + sides[k].v[3], tolerance) << "side plane " << k;
                }
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 800);
}
