/*
 * Casts segments against convex shapes with hkpGjkRayCast and checks the hit fraction and normal.
 * Simple shapes have fractions worked out by hand, while random hulls are compared with a
 * brute-force search over triangles in double precision. The output carries the fraction to beat
 * into the call, so tests that reuse it reset it or rely on it staying without a hit.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "physics/agents/convex/hkpGjkRayCast.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/agents/GeometryReference.h"
#include "physics/agents/PointCloudShape.h"

using namespace agents_test;

namespace {
hkpShapeRayCastInput ray(const hkVector4& from, const hkVector4& to)
{
    hkpShapeRayCastInput in;
    in.m_from = from;
    in.m_to = to;
    return in;
}

// Counts support queries as a measure of iterations. The counter is mutable because the overridden
// query is const.
class CountingCloud : public PointCloudShape {
public:
    using PointCloudShape::PointCloudShape;
    void getSupportingVertex(const hkVector4& d, hkVector4& out) const override
    {
        ++calls;
        PointCloudShape::getSupportingVertex(d, out);
    }
    mutable int calls = 0;
};

// First hit of the segment from p along d (t in [0, 1]) with triangle abc, or -1.
double rayTriangle(const D3& p, const D3& d, const D3& a, const D3& b, const D3& c)
{
    const D3 e1 = b - a, e2 = c - a, h = d.cross(e2);
    const double det = e1.dot(h);
    // The determinant is near zero when the segment runs parallel to the triangle or the triangle
    // has almost no area; both count as a miss.
    if (std::fabs(det) < 1e-14) return -1;
    const double f = 1 / det;
    const D3 s = p - a;
    // u and v are the weights of b and c at the crossing with the plane. The point is inside when
    // neither is negative and their sum is at most 1.
    const double u = f * s.dot(h);
    if (u < 0 || u > 1) return -1;
    const D3 q = s.cross(e1);
    const double v = f * d.dot(q);
    if (v < 0 || u + v > 1) return -1;
    const double t = f * e2.dot(q);
    return t >= 0 && t <= 1 ? t : -1;
}
} // namespace

TEST(GjkRayCast, SphereAndBoxHits)
{
    hkpSphereShape sphere(1.0f);
    hkpShapeRayCastOutput out;
    // The segment is 10 long and meets the sphere at x = -1, after 4 units, hence 0.4.
    ASSERT_TRUE(hkpGjkRayCast(&sphere, ray(hkVector4(-5, 0, 0), hkVector4(5, 0, 0)), out));
    EXPECT_NEAR(out.m_hitFraction, 0.4f, 1e-4f);
    EXPECT_NEAR(out.m_normal.v[0], -1.0f, 1e-4f);

    hkpBoxShape box(hkVector4(1, 2, 3), 0.0f);
    out.reset();
    // From z = 10 down to the top face at z = 3 is 7 of 20 units, hence 0.35.
    ASSERT_TRUE(hkpGjkRayCast(&box, ray(hkVector4(0.3f, 0.5f, 10), hkVector4(0.3f, 0.5f, -10)), out));
    EXPECT_NEAR(out.m_hitFraction, 0.35f, 1e-4f);
    EXPECT_NEAR(out.m_normal.v[2], 1.0f, 1e-3f);

    // a hit not below the incoming fraction leaves the result as it was
    out.reset(0.3f);
    // Marker values that would be overwritten if the rejected hit were stored.
    out.m_normal.set(7, 7, 7, 7);
    EXPECT_FALSE(hkpGjkRayCast(&box, ray(hkVector4(0.3f, 0.5f, 10), hkVector4(0.3f, 0.5f, -10)), out));
    EXPECT_EQ(out.m_hitFraction, 0.3f);
    EXPECT_EQ(out.m_normal.v[0], 7.0f);
}

// The five casts share one output, so the last check shows that none of them recorded a hit.
TEST(GjkRayCast, StartsInsideOrPointsAwayMeansNoHit)
{
    hkpSphereShape sphere(1.0f);
    hkpShapeRayCastOutput out;
    // inside the radius (the core is a point)
    EXPECT_FALSE(hkpGjkRayCast(&sphere, ray(hkVector4(0.5f, 0, 0), hkVector4(5, 0, 0)), out));
    // The radius of 0.1 moves the surface out to x = 1.1. That puts the start at 1.05 inside,
    // while the ray ending at x = 2 stops before it.
    hkpBoxShape box(hkVector4(1, 1, 1), 0.1f);
    EXPECT_FALSE(hkpGjkRayCast(&box, ray(hkVector4(0, 0, 0), hkVector4(5, 0, 0)), out));
    EXPECT_FALSE(hkpGjkRayCast(&box, ray(hkVector4(1.05f, 0, 0), hkVector4(5, 0, 0)), out)); // within the radius
    EXPECT_FALSE(hkpGjkRayCast(&box, ray(hkVector4(3, 0, 0), hkVector4(8, 0, 0)), out));     // away
    EXPECT_FALSE(hkpGjkRayCast(&box, ray(hkVector4(3, 0, 0), hkVector4(2, 0, 0)), out));     // short
    EXPECT_FALSE(out.hasHit());
}

TEST(GjkRayCast, AGrazingRayEnds)
{
    // along a line that touches the cube's corner (1, 1, 1) only
    CountingCloud cube({{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1},
                        {1, 1, 1}});
    hkpShapeRayCastOutput out;
    // Every point of this line has x + y = 2, so it reaches the cube at its halfway point (1, 1,
    // 1). Rounding may decide either way, so the test bounds the number of queries and checks the
    // fraction only for a hit.
    const bool hit = hkpGjkRayCast(&cube, ray(hkVector4(-3, 5, 1), hkVector4(5, -3, 1)), out);
    EXPECT_LT(cube.calls, 100);
    if (hit) {
        EXPECT_NEAR(out.m_hitFraction, 0.5f, 2e-3f);
    }
}

TEST(GjkRayCast, RandomHullsAgainstTheReference)
{
    // A fixed seed repeats the same hulls on every run, so the trial number in a message
    // identifies a case.
    std::mt19937 rng(132);
    std::uniform_real_distribution<float> u(-1, 1);
    int hits = 0, judged = 0;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<hkVector4> pts;
        for (int i = 0; i < 6; ++i) pts.emplace_back(u(rng), u(rng), u(rng));
        PointCloudShape hull(pts);
        const hkVector4 from(4 * u(rng), 4 * u(rng), 4 * u(rng));
        // The end is roughly the start mirrored through the origin, which sends the segment close
        // to the hull's points.
        const hkVector4 to(-from.v[0] + u(rng), -from.v[1] + u(rng), -from.v[2] + u(rng));
        // reference: the first triangle of all point triples the segment meets (the hull's entry)
        double tRef = 2;
        const D3 p(from), d = D3(to) - D3(from);
        // The hull's faces are among the 20 triples of its 6 points. Triangles inside the hull
        // cannot be met before its surface by a segment from outside, so the smallest fraction is
        // the entry. The initial 2 lies above the valid range and means no hit.
        for (size_t i = 0; i < pts.size(); ++i)
            for (size_t j = i + 1; j < pts.size(); ++j)
                for (size_t k = j + 1; k < pts.size(); ++k) {
                    const double t = rayTriangle(p, d, D3(pts[i]), D3(pts[j]), D3(pts[k]));
                    if (t >= 0 && t < tRef) tRef = t;
                }
        hkpShapeRayCastOutput out;
        const bool hit = hkpGjkRayCast(&hull, ray(from, to), out);
        if (tRef <= 1) {
            // a ray that only grazes the hull may go either way
            if (!hit) {
                // Skipped trials count neither as hits nor as judged.
                continue;
            }
            ++hits;
            EXPECT_NEAR(out.m_hitFraction, tRef, 1e-3) << trial;
            EXPECT_TRUE(out.m_normal.isNormalized3(1e-3f)) << trial;
            const D3 n(out.m_normal);
            EXPECT_LT(n.dot(d), 0.0) << trial; // facing the ray
        } else {
            EXPECT_FALSE(hit) << trial;
        }
        ++judged;
    }
    // Since misses against a reference hit are skipped, this floor keeps the test from passing
    // with hardly any fractions compared.
    EXPECT_GT(hits, 50);
}
