#include <gtest/gtest.h>

#include "physics/agents/agent/hkpSphereTriangleAgent.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/agents/PrimitiveAgentTestSupport.h"

using namespace agents_test;
using collide_test::ThreadMemoryScope;

namespace {
class SphereTriangle : public ::testing::Test {
protected:
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
    hkpSphereShape sphere{0.5f};
    hkpTriangleShape triangle{hkVector4(0, 0, 0), hkVector4(4, 0, 0), hkVector4(0, 4, 0), 0.25f};
};
} // namespace

TEST_F(SphereTriangle, RangeIsStrictAndAHeldPointIsRemovedAtTheBound)
{
    ShapeBody A(&sphere, translation(1, 1, 0.99f)), B(&triangle, translation(0, 0, 0));
    AgentRun run(d, A.body, B.body, 0.25f);
    ASSERT_EQ(run.collide(A.body, B.body).size(), 1u);
    A.setTranslation(1, 1, 1.0f); // distance rs + rt + tolerance
    EXPECT_TRUE(run.collide(A.body, B.body).empty());
    EXPECT_EQ(run.mgr.removed, std::vector<hkContactPointId>{0});
    EXPECT_TRUE(d.closestPoints(A.body, B.body, 0.25f).empty());

    // penetration ignores the tolerance and is strict
    A.setTranslation(1, 1, 0.75f);
    EXPECT_FALSE(d.penetrates(A.body, B.body));
    A.setTranslation(1, 1, 0.7499f);
    EXPECT_TRUE(d.penetrates(A.body, B.body));
}

TEST_F(SphereTriangle, BothFacesCollideAlike)
{
    hkTransform tb;
    tb.m_rotation.setAxisAngle(hkVector4(1, 0, 0), 0.5f);
    tb.m_translation.set(1, 2, 3, 0);
    for (float side : {1.0f, -1.0f}) {
        hkVector4 c;
        c.setTransformedPos(tb, hkVector4(1, 1, side * 0.6f));
        ShapeBody A(&sphere, translation(c.v[0], c.v[1], c.v[2])), B(&triangle, tb);
        const auto pts = d.closestPoints(A.body, B.body, 0.5f);
        ASSERT_EQ(pts.size(), 1u);
        const hkContactPoint& p = pts[0].m_contact;
        EXPECT_NEAR(p.getDistance(), 0.6f - 0.75f, 1e-5f);
        const hkVector4& z = tb.m_rotation.getColumn(2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p.m_separatingNormal.v[i], side * z.v[i], 1e-5f);
            EXPECT_NEAR(p.m_position.v[i], c.v[i] - side * 0.35f * z.v[i], 1e-5f); // on the grown triangle
        }
    }
}

TEST_F(SphereTriangle, CalcClosestPointNamesFaceOrEdge)
{
    hkpCollideTriangleUtil::TriangleBarycentricCache cache;
    const hkVector4 v[3] = {triangle.m_vertexA, triangle.m_vertexB, triangle.m_vertexC};
    hkpCollideTriangleUtil::initTriangleBarycentricCache(v, cache);
    hkpCollisionAgentInput input;
    input.m_tolerance = 1.0f;
    struct Case {
        hkVector4 c;
        int code;
    } cases[] = {{{1, 1, 1}, 1}, {{2, -0.5f, 0.5f}, 2}, {{-0.5f, -0.5f, 0}, 2}, {{1, 1, 5}, 0}};
    for (const Case& c : cases) {
        ShapeBody A(&sphere, translation(c.c.v[0], c.c.v[1], c.c.v[2])), B(&triangle, translation(0, 0, 0));
        hkContactPoint p;
        p.m_separatingNormal.set(0, 0, 0, 77.0f);
        EXPECT_EQ(hkpSphereTriangleAgent::calcClosestPoint(A.body, B.body, input, cache, p), c.code);
        if (c.code == 0) {
            EXPECT_EQ(p.getDistance(), 77.0f); // untouched
        }
    }
}

TEST_F(SphereTriangle, DegenerateTrianglesGetTheNullAgentAndNoPoints)
{
    hkpTriangleShape zeroArea(hkVector4(0, 0, 0), hkVector4(1, 1, 0), hkVector4(2, 2, 0), 0.25f);
    hkpTriangleShape zeroEdge(hkVector4(0, 0, 0), hkVector4(0, 0, 0), hkVector4(2, 2, 0), 0.25f);
    for (const hkpTriangleShape* t : {&zeroArea, &zeroEdge}) {
        ShapeBody A(&sphere, translation(0.5f, 0.5f, 0)), B(t, translation(0, 0, 0));
        EXPECT_TRUE(d.closestPoints(A.body, B.body, 1.0f).empty());
        EXPECT_TRUE(d.closestPoints(B.body, A.body, 1.0f).empty());
        EXPECT_FALSE(d.penetrates(A.body, B.body));
        AgentRun run(d, A.body, B.body, 1.0f);
        EXPECT_EQ(run.agent, hkpNullAgent::getNullAgent());
        AgentRun swapped(d, B.body, A.body, 1.0f);
        EXPECT_EQ(swapped.agent, hkpNullAgent::getNullAgent());
    }
}

TEST_F(SphereTriangle, RegisteredForTheAgentTablesOnly)
{
    hkpCollisionDispatcher streams;
    hkpSphereTriangleAgent::registerAgent(&streams);
    EXPECT_EQ(streams.getAgent3Index(HK_SHAPE_SPHERE, HK_SHAPE_TRIANGLE, false),
              hkpCollisionDispatcher::BRIDGE_AGENT3_INDEX);
    hkpCollisionDispatcher agentsOnly;
    const int before = agentsOnly.getAgent3Index(HK_SHAPE_SPHERE, HK_SHAPE_TRIANGLE, false);
    hkpSphereTriangleAgent::registerAgent2(&agentsOnly);
    EXPECT_EQ(agentsOnly.getAgent3Index(HK_SHAPE_SPHERE, HK_SHAPE_TRIANGLE, false), before);
    EXPECT_EQ(agentsOnly.getAgent2Func(HK_SHAPE_SPHERE, HK_SHAPE_TRIANGLE, false).m_createFunc,
              hkpSphereTriangleAgent::create);
    EXPECT_EQ(agentsOnly.getAgent2Func(HK_SHAPE_TRIANGLE, HK_SHAPE_SPHERE, false).m_createFunc,
              hkpSphereTriangleAgent::createSwapped);
    EXPECT_EQ(d.funcs(ShapeBody(&sphere, translation(0, 0, 0)).body, ShapeBody(&triangle, translation(0, 0, 0)).body)
                  .m_createFunc,
              hkpSphereTriangleAgent::create);
}
