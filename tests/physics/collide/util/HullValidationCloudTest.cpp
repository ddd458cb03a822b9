#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "../CollideTestSupport.h"
#include "physics/collide/util/hkConvexHullBuilder.h"
#include "physics/collide/util/hkHullValidation.h"

namespace {
class HullValidationCloud : public ::testing::Test {
protected:
    collide_test::ThreadMemoryScope memory;
};

// The corners of the box [-1, 1]^2 x [-height, height] moved by offset, and many points well
// inside it: most of the points lie in the ball about the centre that the check passes over
// without testing each face, and a flat box gives faces at different distances from the centre.
std::vector<hkVector4> filledBox(const hkVector4& offset, int inner, float height)
{
    std::vector<hkVector4> pts;
    for (int i = 0; i < 8; ++i) {
        pts.push_back(hkVector4(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
    }
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(-0.9f, 0.9f);
    for (int i = 0; i < inner; ++i) {
        const float x = u(rng);
        const float y = u(rng);
        const float z = u(rng);
        pts.push_back(hkVector4(x, y, z));
    }
    for (hkVector4& p : pts) {
        p.set(p.v[0] + offset.v[0], p.v[1] + offset.v[1], p.v[2] * height + offset.v[2], 0.0f);
    }
    return pts;
}

TEST_F(HullValidationCloud, PointJustOutsideAFaceDecidesAmongManyInsidePoints)
{
    // a point past a face (at its centre, near an edge, near a corner) among 3,000 inside points:
    // 0.049 past the face is within the containment tolerance, 0.0501 is not, wherever the cloud
    // lies and whichever face is nearest the centre
    struct Case {
        float x, y, past;
        bool valid;
    };
    const Case cases[] = {{0.0f, 0.0f, 0.049f, true},    {0.0f, 0.0f, 0.0501f, false}, {0.97f, 0.0f, 0.049f, true},
                          {0.97f, 0.0f, 0.0501f, false}, {0.97f, -0.97f, 0.0501f, false},
                          {0.97f, -0.97f, 0.049f, true}};
    for (const float height : {1.0f, 0.25f}) {
        for (const hkVector4& offset : {hkVector4(0, 0, 0), hkVector4(1000.0f, -500.0f, 250.0f)}) {
            const std::vector<hkVector4> cloud = filledBox(offset, 3000, height);
            hkHullTopology topology;
            hkArray<hkVector4> vertices;
            buildHullWithRetries(cloud.data(), int(cloud.size()), topology, vertices, 1);
            ASSERT_EQ(vertices.getSize(), 8) << offset.v[0];
            hkHullBuildConfig cfg;
            bool valid = false;
            validateHull(valid, cfg, cloud.data(), int(cloud.size()), topology, vertices);
            EXPECT_TRUE(valid) << offset.v[0];
            for (const Case& k : cases) {
                std::vector<hkVector4> pts = cloud;
                pts.push_back(hkVector4(offset.v[0] + k.x, offset.v[1] + k.y, offset.v[2] + height + k.past));
                validateHull(valid, cfg, pts.data(), int(pts.size()), topology, vertices);
                EXPECT_EQ(valid, k.valid)
                    << height << " " << offset.v[0] << " " << k.x << " " << k.y << " " << k.past;
            }
        }
    }
}

TEST_F(HullValidationCloud, CornerOutsideTheBuiltHullIsKept)
{
    // the full build of a filled cube with one corner pulled out by 0.001: the hull keeps it as a
    // vertex, so every point of the cloud lies inside the result
    std::vector<hkVector4> cloud = filledBox(hkVector4(0, 0, 0), 3000, 1.0f);
    cloud[7].set(1.001f, 1.001f, 1.001f, 0.0f);
    hkHullGeometry g;
    hkArray<hkVector4> planes;
    ASSERT_TRUE(buildConvexHullWithPlanes(hkStridedVertices(&cloud[0].v[0], int(cloud.size()), 16), g, planes, 1));
    bool corner = false;
    for (int i = 0; i < g.m_vertices.getSize(); ++i) {
        corner = corner || (g.m_vertices[i].v[0] == 1.001f && g.m_vertices[i].v[1] == 1.001f);
    }
    EXPECT_TRUE(corner);
    ASSERT_GT(planes.getSize(), 0);
    for (const hkVector4& p : cloud) {
        for (const hkVector4& pl : planes) {
            EXPECT_LE(pl.dot3(p) + pl.v[3], 1e-5f);
        }
    }
}
} // namespace

namespace {
// The plain check: n.p + w, as the plane's dot3 and sum form it, below the tolerance for every
// plane and every point.
bool insideEveryPlane(const hkArray<hkVector4>& points, const hkArray<hkVector4>& planes, float tolerance)
{
    for (const hkVector4& p : points) {
        for (const hkVector4& pl : planes) {
            if (!(pl.dot3(p) + pl.v[3] < tolerance)) {
                return false;
            }
        }
    }
    return true;
}
} // namespace

// The check against the plain test, one point at a time, for hulls of few and of many planes:
// points pushed out along random directions to the float step where the plain test turns (and a
// few steps either side), far out, at the centre, not finite, and a plane that is not finite.
TEST_F(HullValidationCloud, InsidePlanesCheckAnswersAsThePlainTestPointByPoint)
{
    for (const int n : {200, 1200}) {
        std::mt19937 rng{static_cast<unsigned>(n)};
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<hkVector4> cloud;
        while (int(cloud.size()) < n) {
            hkVector4 p(u(rng), u(rng), u(rng));
            const float l = p.length3();
            if (l > 0.2f && l < 1.0f) {
                p.set(p.v[0] / l + 3.0f, 0.5f * p.v[1] / l - 1.0f, p.v[2] / l, 0.0f);
                cloud.push_back(p);
            }
        }
        hkHullGeometry g;
        hkArray<hkVector4> planes;
        ASSERT_TRUE(buildConvexHullWithPlanes(hkStridedVertices(&cloud[0].v[0], n, 16), g, planes, 1));
        ASSERT_GT(planes.getSize(), n > 1000 ? 1000 : 100);
        const float tol = 0.05f;
        // the hull's vertices pass every plane: each point below decides the answer alone
        ASSERT_TRUE(insideEveryPlane(g.m_vertices, planes, tol));
        hkArray<hkVector4> one;
        one.setSize(1);
        int checked = 0, outside = 0;
        auto expectSame = [&](const hkVector4& p, const hkArray<hkVector4>& pl) {
            one[0] = p;
            bool ok = false;
            pointsInsidePlanes(ok, one, g.m_vertices, pl, tol);
            const bool want = insideEveryPlane(one, pl, tol);
            EXPECT_EQ(ok, want) << p.v[0] << " " << p.v[1] << " " << p.v[2] << " planes " << pl.getSize();
            ++checked;
            outside += want ? 0 : 1;
        };
        const hkVector4 centre(3.0f, -1.0f, 0.0f);
        for (int d = 0; d < 120; ++d) {
            hkVector4 dir(u(rng), u(rng), u(rng));
            dir.mul4(1.0f / dir.length3());
            auto at = [&](float s) { return hkVector4(centre.v[0] + s * dir.v[0], centre.v[1] + s * dir.v[1], centre.v[2] + s * dir.v[2]); };
            // the largest s that the plain test passes, by bisection, then its float neighbours
            float lo = 0.0f, hi = 4.0f;
            for (int k = 0; k < 60; ++k) {
                const float mid = 0.5f * (lo + hi);
                one[0] = at(mid);
                (insideEveryPlane(one, planes, tol) ? lo : hi) = mid;
            }
            float s = lo;
            for (int k = 0; k < 4; ++k) {
                s = std::nextafter(s, 0.0f);
            }
            for (int k = 0; k < 9; ++k, s = std::nextafter(s, 10.0f)) {
                expectSame(at(s), planes);
            }
            expectSame(at(0.5f * lo), planes);
            expectSame(at(0.97f * lo), planes);
            expectSame(at(1.5f * lo), planes);
        }
        expectSame(centre, planes);
        expectSame(hkVector4(std::nanf(""), 0.0f, 0.0f), planes);
        expectSame(hkVector4(HUGE_VALF, 0.0f, 0.0f), planes);
        // one plane not finite: every point tested against it fails
        hkArray<hkVector4> broken;
        for (const hkVector4& pl : planes) {
            broken.pushBack(pl);
        }
        broken[broken.getSize() / 2].v[1] = std::nanf("");
        expectSame(hkVector4(3.95f, -1.0f, 0.0f), broken);
        expectSame(centre, broken);
        EXPECT_GT(outside, checked / 5);
        EXPECT_LT(outside, checked - checked / 5);
    }
}
