/*
 * Checks box fitting against point sets whose answer is known beforehand or can be bounded.
 * boxCorners builds the eight corners of a chosen box in world space, the fit or exact detection
 * runs on them, and the half extents and transform that come back are compared with the input. For
 * shapes without a known answer, expectContains and the product of the half extents stand in: each
 * point must lie inside, and mode 2 may not give a larger box than mode 1. A last test feeds
 * computePrincipalAxes a matrix with known eigenvectors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "../CollideTestSupport.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/util/hkConvexHullBuilder.h"
#include "physics/collide/util/hkOrientedBoxFit.h"

using collide_test::ThreadMemoryScope;

namespace {
class OrientedBoxFit : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so this scope opens before the test body and
    // closes after its locals are gone.
    ThreadMemoryScope memory;
};

std::vector<hkVector4> boxCorners(const hkTransform& t, const hkVector4& h)
{
    std::vector<hkVector4> out;
    for (int i = 0; i < 8; ++i) {
        // The low three bits of i pick the signs of x, y and z: i = 5 (binary 101) gives (+x, -y,
        // +z).
        hkVector4 p(i & 1 ? h.v[0] : -h.v[0], i & 2 ? h.v[1] : -h.v[1], i & 4 ? h.v[2] : -h.v[2]);
        hkVector4 w;
        w.setTransformedPos(t, p);
        out.push_back(w);
    }
    return out;
}

// Every point lies in the box (within eps).
void expectContains(const std::vector<hkVector4>& pts, const hkVector4& h, const hkTransform& box, float eps)
{
    for (const hkVector4& p : pts) {
        hkVector4 l;
        // Taking the point into the box's own frame turns containment into three comparisons with
        // the half extents.
        l.setTransformedInversePos(box, p);
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(std::fabs(l.v[k]), h.v[k] + eps);
        }
    }
}
} // namespace

TEST_F(OrientedBoxFit, RotatedBoxCornersAreDetectedExactly)
{
    // The z component makes the axis unit length: 0.09 + 0.25 + 0.66 = 1.
    const hkTransform t(hkQuaternion(hkVector4(0.3f, 0.5f, 0.81240384f), 0.7f), hkVector4(1, -2, 3));
    // The extents ascend, so sorting by shortest edge leaves them in index order and he.v[k] can
    // be compared with h.v[k] directly.
    const hkVector4 h(0.5f, 1.0f, 1.5f);
    const std::vector<hkVector4> c = boxCorners(t, h);
    hkHullGeometry hull;
    // The 8 is the point count and the 16 the byte step from one hkVector4 to the next, four
    // floats each.
    buildConvexHull(hkStridedVertices(&c[0].v[0], 8, 16), hull, 1);
    hkVector4 he;
    hkTransform box;
    ASSERT_TRUE(detectExactBox(hull, he, box, 0.01f));
    // the shortest edges come first: the axes are the box's own up to sign
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(he.v[k], h.v[k], 1e-4f);
        const float d = box.m_rotation.getColumn(k).dot3(t.m_rotation.getColumn(k));
        EXPECT_NEAR(std::fabs(d), 1.0f, 1e-4f);
    }
    EXPECT_TRUE(box.m_translation.equals4(hkVector4(1, -2, 3, 0), 1e-4f));
    hkVector4 fh;
    hkTransform fb;
    fitOrientedBox(hkStridedVertices(&c[0].v[0], 8, 16), fh, fb, 1);
    // The general fit must arrive at the same extents, in the same order, as the exact detection
    // did.
    EXPECT_TRUE(fh.equals4(he, 1e-6f));
}

TEST_F(OrientedBoxFit, AxisAlignedBoxGivesIdentityAndWorldOrder)
{
    const hkVector4 h(2.0f, 0.5f, 1.0f); // shortest edge along y
    const std::vector<hkVector4> c = boxCorners(hkTransform::getIdentity(), h);
    hkVector4 he;
    hkTransform box;
    fitOrientedBox(hkStridedVertices(&c[0].v[0], 8, 16), he, box, 1);
    // Extents sorted by edge length would read (0.5, 1, 2) here; the fit has to keep the world
    // order instead.
    EXPECT_TRUE(he.equals4(hkVector4(2.0f, 0.5f, 1.0f, 0.0f), 1e-5f));
    EXPECT_TRUE(box.isApproximatelyEqual(hkTransform::getIdentity(), 1e-6f));
}

TEST_F(OrientedBoxFit, TetrahedronGetsTheSmallerCandidateAndModeTwoNeverGrows)
{
    const std::vector<hkVector4> tet = {hkVector4(1, 1, 1), hkVector4(1, -1, -1), hkVector4(-1, 1, -1),
                                        hkVector4(-1, -1, 1)};
    hkVector4 h1, h2;
    hkTransform b1, b2;
    fitOrientedBox(hkStridedVertices(&tet[0].v[0], 4, 16), h1, b1, 1);
    expectContains(tet, h1, b1, 1e-4f);
    // The world box of these four points has half extents (1, 1, 1), so its product is 1.
    // Comparing products is enough, since the volume is always eight times as large.
    EXPECT_LE(h1.v[0] * h1.v[1] * h1.v[2], 1.0f + 1e-4f); // never worse than the world box
    fitOrientedBox(hkStridedVertices(&tet[0].v[0], 4, 16), h2, b2, 2);
    expectContains(tet, h2, b2, 1e-4f);
    EXPECT_LE(h2.v[0] * h2.v[1] * h2.v[2], h1.v[0] * h1.v[1] * h1.v[2] * (1 + 1e-5f));

    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int rep = 0; rep < 5; ++rep) {
        std::vector<hkVector4> pts;
        // The fixed z of 1 keeps the axis from having zero length, which normalize3 could not turn
        // into a direction.
        hkVector4 axis(u(rng), u(rng), 1.0f);
        axis.normalize3();
        const hkTransform t(hkQuaternion(axis, u(rng) * 3), hkVector4(0, 0, 0));
        for (int i = 0; i < 60; ++i) {
            // The cloud is long, narrow and flat, at most 3 by 1 by 0.3 from its centre, so a box
            // turned with it is clearly smaller than a badly turned one.
            hkVector4 p(u(rng) * 3, u(rng), u(rng) * 0.3f), w;
            w.setTransformedPos(t, p);
            pts.push_back(w);
        }
        fitOrientedBox(hkStridedVertices(&pts[0].v[0], 60, 16), h1, b1, 1);
        fitOrientedBox(hkStridedVertices(&pts[0].v[0], 60, 16), h2, b2, 2);
        expectContains(pts, h1, b1, 1e-3f);
        expectContains(pts, h2, b2, 1e-3f);
        EXPECT_LE(h2.v[0] * h2.v[1] * h2.v[2], h1.v[0] * h1.v[1] * h1.v[2] * (1 + 1e-5f));
    }
}

TEST_F(OrientedBoxFit, OneOrTwoPointsGiveTheirBox)
{
    const std::vector<hkVector4> pts = {hkVector4(1, 2, 3), hkVector4(3, 2, 7)};
    hkVector4 h;
    hkTransform box;
    fitOrientedBox(hkStridedVertices(&pts[0].v[0], 1, 16), h, box, 1);
    // Tolerance 0 is meant: a single point must give exactly zero extents, centred on the point
    // itself.
    EXPECT_TRUE(h.equals4(hkVector4(0, 0, 0, 0), 0.0f));
    EXPECT_TRUE(box.m_translation.equals4(hkVector4(1, 2, 3, 0), 0.0f));
    fitOrientedBox(hkStridedVertices(&pts[0].v[0], 2, 16), h, box, 1);
    // From (1, 2, 3) to (3, 2, 7) the edges are 2, 0 and 4, so the half extents are (1, 0, 2) and
    // the centre (2, 2, 5). The flat y direction stays at exactly 0.
    EXPECT_TRUE(h.equals4(hkVector4(1, 0, 2, 0), 0.0f));
    EXPECT_TRUE(box.m_translation.equals4(hkVector4(2, 2, 5, 0), 0.0f));
    // A negative count with a null pointer has to act as an empty set and overwrite the extents
    // left by the call before.
    fitOrientedBox(hkStridedVertices(nullptr, -4, 16), h, box, 1);
    EXPECT_TRUE(h.equals4(hkVector4(0, 0, 0, 0), 0.0f));
}

TEST_F(OrientedBoxFit, EigenvectorsOfASymmetricMatrix)
{
    // a rotated diagonal matrix diag(3, 2, 1): the eigenvectors are the rotation's columns
    const hkRotation r = [] {
        hkRotation m;
        m.set(hkQuaternion(hkVector4(0.48f, 0.6f, 0.64f), 1.1f));
        return m;
    }();
    hkMatrix3 a;
    const float ev[3] = {3, 2, 1};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k) {
                // Sums R * diag(3, 2, 1) * R^T one element at a time, which gives a symmetric
                // matrix with the columns of r as eigenvectors.
                s += r(i, k) * ev[k] * r(j, k);
            }
            a(i, j) = s;
        }
    }
    bool ok;
    hkVector4 x0, x1, x2;
    computePrincipalAxes(ok, a, x0, x1, x2);
    ASSERT_TRUE(ok);
    const hkVector4 axes[3] = {x0, x1, x2};
    for (const hkVector4& x : axes) {
        float best = 0;
        for (int k = 0; k < 3; ++k) {
            // The three eigenvalues differ, so each eigenvector is fixed up to sign. Taking the
            // best match over all columns leaves the order of the axes open.
            best = std::fmax(best, std::fabs(x.dot3(r.getColumn(k))));
        }
        EXPECT_NEAR(best, 1.0f, 1e-4f);
    }
    hkVector4 c;
    c.setCross(x0, x1);
    // A positive triple product demands a right-handed set. It also catches a repeated axis, which
    // the loop above would accept, as the product would then be about zero.
    EXPECT_GT(c.dot3(x2), 0.0f);
}
