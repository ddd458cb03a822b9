/*
 * Checks minimum bounding spheres and k-DOP planes against known shapes and brute-force distances
 * over the input points. A sphere is one hkVector4 with its centre in x, y, z and its radius in w.
 * A plane is a normal with its offset in w, and a point p is inside while dot3(p) + w <= 0. Point
 * sets go to the sphere code as a float pointer, a count and a stride in bytes, so both hkVector4
 * arrays and packed floats are covered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "../CollideTestSupport.h"
#include "physics/collide/util/hkBoundingPlanes.h"
#include "physics/collide/util/hkMinimumSphere.h"

using collide_test::ThreadMemoryScope;

namespace {
class BoundingVolume : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so this scope opens before the test body and
    // closes after the body's local arrays are destroyed.
    ThreadMemoryScope memory;
};

float dist(const hkVector4& a, const hkVector4& b)
{
    // A sphere can be passed as b: its radius lands in d's w, which length3 ignores.
    hkVector4 d;
    d.setSub4(a, b);
    return d.length3();
}
} // namespace

TEST_F(BoundingVolume, MinimumSphereOfSmallSets)
{
    const float margin = 0.01f;
    std::vector<hkVector4> pts = {hkVector4(1, 2, 3)};
    hkVector4 s;
    computeMinimumSphere(s, hkStridedVertices(&pts[0].v[0], 1, 16), margin);
    EXPECT_TRUE(s.equals4(hkVector4(1, 2, 3, margin), 1e-6f));
    pts.push_back(hkVector4(3, 2, 3));
    // The address is taken again because push_back may have moved the storage. The points lie 2
    // apart, so the radius is 1 plus the margin, 1.01.
    computeMinimumSphere(s, hkStridedVertices(&pts[0].v[0], 2, 16), margin);
    EXPECT_TRUE(s.equals4(hkVector4(2, 2, 3, 1 + margin), 1e-6f));
    std::vector<hkVector4> cube;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i select x, y and z: i = 5 gives (1, 0, 1).
        cube.push_back(hkVector4(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
    }
    computeMinimumSphere(s, hkStridedVertices(&cube[0].v[0], 8, 16), margin);
    EXPECT_NEAR(s.v[0], 0.5f, 1e-5f);
    EXPECT_NEAR(s.v[1], 0.5f, 1e-5f);
    EXPECT_NEAR(s.v[2], 0.5f, 1e-5f);
    EXPECT_NEAR(s.v[3], std::sqrt(3.0f) / 2 + margin, 1e-5f);
}

TEST_F(BoundingVolume, DegenerateSupportSetsFallBackWithoutDividingByZero)
{
    // collinear and coplanar sets reach the three- and four-point spheres with degenerate input
    std::vector<hkVector4> line = {hkVector4(0, 0, 0), hkVector4(1, 1, 1), hkVector4(2, 2, 2), hkVector4(3, 3, 3),
                                   hkVector4(1.5f, 1.5f, 1.5f)};
    hkVector4 s;
    computeMinimumSphere(s, hkStridedVertices(&line[0].v[0], 5, 16), 0.0f);
    ASSERT_TRUE(s.isOk4());
    // The end points (0, 0, 0) and (3, 3, 3) are sqrt(27) apart and decide the radius, about
    // 2.598.
    EXPECT_NEAR(s.v[3], std::sqrt(27.0f) / 2, 1e-4f);
    const hkVector4 f3 = sphereFromThreePoints(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(2, 0, 0), 0.0f);
    EXPECT_TRUE(f3.isOk4());
    EXPECT_NEAR(f3.v[0], 1.0f, 1e-6f);
    EXPECT_NEAR(f3.v[3], 1.0f, 1e-6f);
    const hkVector4 f4 = sphereFromFourPoints(hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(0, 2, 0),
                                              hkVector4(2, 2, 0), 0.0f);
    EXPECT_TRUE(f4.isOk4());
    // Only containment is required here, so a sphere larger than the tightest radius, sqrt(2),
    // also passes.
    for (const hkVector4& p : {hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(0, 2, 0), hkVector4(2, 2, 0)}) {
        EXPECT_LE(dist(p, f4), f4.v[3] + 1e-5f);
    }
    // coplanar grid and duplicated points
    std::vector<hkVector4> grid;
    for (int i = 0; i < 25; ++i) {
        grid.push_back(hkVector4(float(i % 5), float(i / 5), 0));
        grid.push_back(hkVector4(float(i % 5), float(i / 5), 0));
    }
    computeMinimumSphere(s, hkStridedVertices(&grid[0].v[0], 50, 16), 0.0f);
    ASSERT_TRUE(s.isOk4());
    EXPECT_NEAR(s.v[3], std::sqrt(32.0f) / 2, 1e-4f);
}

TEST_F(BoundingVolume, RandomSetsLieInsideTheirSphere)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-3, 3);
    for (int n : {3, 10, 100, 1000}) {
        std::vector<float> pts; // stride 12
        for (int i = 0; i < 3 * n; ++i) {
            pts.push_back(u(rng));
        }
        hkVector4 s;
        computeMinimumSphere(s, hkStridedVertices(pts.data(), n, 12), 0.0f);
        float far = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float d = dist(hkVector4(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]), s);
            // The slack has a relative part, because rounding error grows with the radius, and an
            // absolute part for small spheres.
            EXPECT_LE(d, s.v[3] * (1 + 1e-5f) + 1e-5f);
            far = std::max(far, d);
        }
        EXPECT_NEAR(far, s.v[3], 1e-3f); // some point lies on it
    }
}

TEST_F(BoundingVolume, KDopOfTheUnitCube)
{
    std::vector<hkVector4> cube;
    for (int i = 0; i < 8; ++i) {
        cube.push_back(hkVector4(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
    }
    hkArray<hkVector4> planes, supports;
    ASSERT_TRUE(computeKDopPlanes(cube.data(), 8, planes, supports));
    ASSERT_EQ(planes.getSize(), 26);
    ASSERT_EQ(supports.getSize(), 26);
    // the first six planes are the cube's faces
    EXPECT_TRUE(planes[0].equals4(hkVector4(1, 0, 0, -1), 1e-6f));
    // The face x >= 0 reads -x + 0 <= 0, hence offset 0, while x <= 1 has offset -1.
    EXPECT_TRUE(planes[1].equals4(hkVector4(-1, 0, 0, 0), 1e-6f));
    EXPECT_TRUE(planes[4].equals4(hkVector4(0, 0, 1, -1), 1e-6f));
    for (int k = 0; k < 26; ++k) {
        // Largest signed distance of a corner: above 0 a corner sticks out, below 0 the plane
        // leaves a gap.
        float maxd = -1e30f;
        for (const hkVector4& p : cube) {
            maxd = std::max(maxd, planes[k].dot3(p) + planes[k].v[3]);
        }
        EXPECT_NEAR(maxd, 0.0f, 1e-5f); // every plane touches the cube
        EXPECT_NEAR(planes[k].dot3(supports[k]) + planes[k].v[3], 0.0f, 1e-5f);
    }
    hkArray<hkVector4> copy;
    copy = planes;
    offsetPlanes(copy, 0.0f);
    for (int k = 0; k < 26; ++k) {
        EXPECT_EQ(copy[k].v[3], planes[k].v[3]);
    }
    offsetPlanes(copy, 0.5f);
    // A positive offset moves planes outward: -1 - 0.5 = -1.5, so x <= 1 becomes x <= 1.5. These
    // values are exact in float.
    EXPECT_EQ(copy[0].v[3], -1.5f);
    // With no points the call fails and the 26 earlier planes remain, so the array size alone
    // doesn't reveal failure.
    EXPECT_FALSE(computeKDopPlanes(cube.data(), 0, planes, supports));
    EXPECT_EQ(planes.getSize(), 26);
}
