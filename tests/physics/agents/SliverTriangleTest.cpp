#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "physics/agents/agent/hkpCapsuleTriangleAgent.h"
#include "physics/agents/agent/hkpMultiSphereTriangleAgent.h"
#include "physics/agents/agent/hkpSphereTriangleAgent.h"
#include "physics/agents/primitive/hkpCollideTriangleUtil.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/agents/PrimitiveAgentTestSupport.h"

namespace {

using agents_test::AgentRun;
using agents_test::RegisteredDispatcher;
using agents_test::ShapeBody;

// The six orders of three vertices.
constexpr int kSliverOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};

hkTransform sliverIdentity()
{
    hkTransform t;
    t.setIdentity();
    return t;
}

// A long thin triangle (150 m by 0.12 m, its sharpest angle 0.0008 rad) is a valid triangle: a
// sphere, capsule or pair of spheres sunk 0.2 into its face touches it 0.2 deep whichever
// order its vertices come in, both through a created agent and through the static query.
TEST(SliverTriangle, ContactsAreFoundInEveryVertexOrder)
{
    collide_test::ThreadMemoryScope tm;
    RegisteredDispatcher d;
    const hkVector4 corners[3] = {hkVector4(0, 0, 0), hkVector4(150, 0, 0), hkVector4(0, 0.12f, 0)};
    hkpSphereShape sphere(0.5f);
    hkpCapsuleShape capsule(hkVector4(5, 0.05f, 0.3f), hkVector4(20, 0.05f, 0.3f), 0.5f);
    const hkVector4 spheres[2] = {hkVector4(10, 0.05f, 0.3f, 0.5f), hkVector4(30, 0.05f, 0.3f, 0.5f)};
    hkpMultiSphereShape pair(spheres, 2);
    hkTransform sphereAt = sliverIdentity();
    sphereAt.m_translation.set(10, 0.05f, 0.3f);
    struct Probe {
        const char* what;
        const hkpShape* shape;
        hkTransform transform;
        size_t collidePoints;
    };
    const Probe probes[] = {
        {"sphere", &sphere, sphereAt, 1},
        {"capsule", &capsule, sliverIdentity(), 3},
        {"multi-sphere", &pair, sliverIdentity(), 2},
    };
    // The pair as laid out, then turned and moved as a whole (the rounding of world space
    // differs with every pose).
    std::mt19937 rng(5);
    std::vector<hkTransform> poses(1, sliverIdentity());
    for (int i = 0; i < 40; ++i) {
        poses.push_back(agents_test::randomTransform(rng, 50.0f));
    }
    for (const auto& order : kSliverOrders) {
        hkpTriangleShape triangle(corners[order[0]], corners[order[1]], corners[order[2]], 0.0f);
        const hkVector4 v[3] = {triangle.m_vertexA, triangle.m_vertexB, triangle.m_vertexC};
        EXPECT_FALSE(hkpCollideTriangleUtil::isDegenerateTriangle(v)) << order[0] << order[1] << order[2];
        for (size_t pose = 0; pose < poses.size(); ++pose)
        for (const Probe& p : probes) {
            SCOPED_TRACE(::testing::Message() << p.what << " order " << order[0] << order[1] << order[2] << " pose "
                                              << pose);
            hkTransform probeAt;
            probeAt.setMul(poses[pose], p.transform);
            ShapeBody A(p.shape, probeAt), B(&triangle, poses[pose]);
            AgentRun run(d, A.body, B.body, 0.1f);
            ASSERT_NE(run.agent, hkpNullAgent::getNullAgent());
            const std::vector<hkpProcessCdPoint> points = run.collide(A.body, B.body);
            ASSERT_GE(points.size(), 1u);
            EXPECT_LE(points.size(), p.collidePoints);
            const hkVector4& up = poses[pose].m_rotation.getColumn(2);
            for (const hkpProcessCdPoint& q : points) {
                EXPECT_NEAR(q.m_contact.getDistance(), -0.2f, 2e-3f);
                EXPECT_NEAR(std::fabs(q.m_contact.m_separatingNormal.dot3(up)), 1.0f, 1e-3f);
            }
            const std::vector<hkpCdPoint> closest = d.closestPoints(A.body, B.body, 0.1f);
            ASSERT_FALSE(closest.empty());
            EXPECT_NEAR(closest[0].m_contact.getDistance(), -0.2f, 2e-3f);
            EXPECT_TRUE(d.penetrates(A.body, B.body));
        }
    }
}

// The test is a property of the triangle, not of its vertex order: random slivers, needles and
// exactly degenerate triangles get one answer in all six orders, and only triangles without area
// or with a zero edge are rejected.
TEST(SliverTriangle, DegeneracyIsTheSameInEveryOrder)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-100, 100);
    std::uniform_real_distribution<float> thin(-1, 1);
    std::uniform_real_distribution<float> scale(-7, 0);
    int accepted = 0, rejected = 0;
    for (int i = 0; i < 3000; ++i) {
        const float ax = u(rng), ay = u(rng), az = u(rng);
        const float bx = u(rng), by = u(rng), bz = u(rng);
        const float t = (u(rng) + 100.0f) / 200.0f;
        const float off = std::pow(10.0f, scale(rng));
        const float ox = off * thin(rng), oy = off * thin(rng), oz = off * thin(rng);
        // c near the segment a-b: a sliver whose smallest angle is tiny.
        const hkVector4 c(ax + t * (bx - ax) + ox, ay + t * (by - ay) + oy, az + t * (bz - az) + oz);
        const hkVector4 corners[3] = {hkVector4(ax, ay, az), hkVector4(bx, by, bz), c};
        bool first = false;
        for (int k = 0; k < 6; ++k) {
            const hkVector4 v[3] = {corners[kSliverOrders[k][0]], corners[kSliverOrders[k][1]],
                                    corners[kSliverOrders[k][2]]};
            const bool degenerate = hkpCollideTriangleUtil::isDegenerateTriangle(v);
            if (k == 0) {
                first = degenerate;
            }
            EXPECT_EQ(degenerate, first) << i << " order " << k;
        }
        accepted += first ? 0 : 1;
        rejected += first ? 1 : 0;
    }
    EXPECT_GT(accepted, 100);
    EXPECT_GT(rejected, 100);
    const hkVector4 line[3] = {hkVector4(0, 0, 0), hkVector4(1, 1, 1), hkVector4(3, 3, 3)};
    const hkVector4 edge[3] = {hkVector4(1, 2, 3), hkVector4(1, 2, 3), hkVector4(0, 4, 0)};
    for (const auto& order : kSliverOrders) {
        const hkVector4 l[3] = {line[order[0]], line[order[1]], line[order[2]]};
        const hkVector4 e[3] = {edge[order[0]], edge[order[1]], edge[order[2]]};
        EXPECT_TRUE(hkpCollideTriangleUtil::isDegenerateTriangle(l));
        EXPECT_TRUE(hkpCollideTriangleUtil::isDegenerateTriangle(e));
    }
}

// Slivers as thin as the long one above (a thousand times longer than high) give finite caches
// in every order; rotated as the agents rotate them (the corner facing the longest edge at v1),
// their caches place a point above the centroid over the face at its height in every order.
TEST(SliverTriangle, ThinTrianglesHaveFiniteCachesThatFindTheFace)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(-100, 100);
    std::uniform_real_distribution<float> along(0.1f, 0.9f);
    std::uniform_real_distribution<float> height(0.1f, 0.2f);
    int checked = 0;
    for (int i = 0; i < 3000; ++i) {
        const float ax = u(rng), ay = u(rng), az = u(rng);
        const float bx = u(rng), by = u(rng), bz = u(rng);
        const float px = u(rng), py = u(rng), pz = u(rng);
        const float t = along(rng), h = height(rng);
        const hkVector4 a(ax, ay, az), b(bx, by, bz);
        hkVector4 ab, side, c;
        ab.setSub4(b, a);
        // c lies h off the segment a-b, across it: the triangle is |ab| long and h high.
        side.setCross(ab, hkVector4(px, py, pz));
        if (ab.length3() < 20.0f || side.length3() < 1.0f) {
            continue;
        }
        side.normalize3();
        c.setAddMul4(a, ab, t);
        c.addMul4(h, side);
        const hkVector4 corners[3] = {a, b, c};
        ASSERT_FALSE(hkpCollideTriangleUtil::isDegenerateTriangle(corners)) << i;
        hkVector4 e1, e2, n, centroid;
        e1.setSub4(corners[1], corners[0]);
        e2.setSub4(corners[2], corners[0]);
        n.setCross(e1, e2);
        n.normalize3();
        centroid.setAdd4(corners[0], corners[1]);
        centroid.add4(corners[2]);
        centroid.mul4(1.0f / 3.0f);
        hkVector4 above;
        above.setAddMul4(centroid, n, 0.5f);
        for (const auto& order : kSliverOrders) {
            const hkVector4 given[3] = {corners[order[0]], corners[order[1]], corners[order[2]]};
            hkpCollideTriangleUtil::TriangleBarycentricCache cache;
            hkpCollideTriangleUtil::initTriangleBarycentricCache(given, cache);
            for (float c : cache.m_data) {
                ASSERT_TRUE(std::isfinite(c)) << i;
            }
            hkVector4 v[3];
            hkpCollideTriangleUtil::rotateTriangle(given, hkpCollideTriangleUtil::selectBarycentricRotation(given), v);
            hkpCollideTriangleUtil::initTriangleBarycentricCache(v, cache);
            hkpCollideTriangleUtil::TrianglePointResult r;
            EXPECT_EQ(hkpCollideTriangleUtil::closestPointOnTriangle(above, v, cache, r),
                      hkpCollideTriangleUtil::HK_TRIANGLE_FACE)
                << i;
            EXPECT_NEAR(r.m_distance, 0.5f, 1e-2f) << i;
        }
        ++checked;
    }
    EXPECT_GT(checked, 2000);
}

} // namespace
