/*
 * Checks contacts between a shape made of several spheres and a triangle, through one-off queries,
 * a direct call of the pair's penetration function, and an agent kept alive over collide steps.
 * The fixture's triangle lies in the plane z = 0 with radius 0.1. Contact ids belong to a running
 * agent, so a test that compares ids over steps keeps one AgentRun and ends with its cleanup.
 */
#include <gtest/gtest.h>

#include "physics/agents/agent/hkpMultiSphereTriangleAgent.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/agents/PrimitiveAgentTestSupport.h"

using namespace agents_test;
using collide_test::ThreadMemoryScope;

namespace {
class MultiSphereTriangle : public ::testing::Test {
protected:
    // Declared first, so it is built before the dispatcher and the triangle and destroyed after
    // them.
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
    hkpTriangleShape triangle{hkVector4(-4, -4, 0), hkVector4(4, -4, 0), hkVector4(0, 4, 0), 0.1f};
};

class CountingPairs : public hkpCdBodyPairCollector {
public:
    void addCdBodyPair(const hkpCdBody&, const hkpCdBody&) override { ++count; }
    int count = 0;
};
} // namespace

TEST_F(MultiSphereTriangle, PointsInSphereOrderWithOwnSlots)
{
    // The fourth component is the sphere's radius, so spheres 0 and 2 are 0.3 - 0.25 - 0.1 = -0.05
    // from the triangle. Sphere 1 is out of reach and gives no point, which makes the second
    // result come from the third sphere.
    const hkVector4 both[3] = {{-1, 0, 0.3f, 0.25f}, {5, 5, 5, 0.1f}, {1, 0, 0.3f, 0.25f}};
    const hkVector4 lifted[3] = {{-1, 0, 2.0f, 0.25f}, {5, 5, 5, 0.1f}, {1, 0, 0.3f, 0.25f}};
    hkpMultiSphereShape ms(both, 3), msLifted(lifted, 3);
    ShapeBody A(&ms, translation(0, 0, 0)), B(&triangle, translation(0, 0, 0));
    AgentRun run(d, A.body, B.body, 0.1f);
    auto out = run.collide(A.body, B.body);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].m_contact.m_position.v[0], -1); // sphere 0 first
    EXPECT_FLOAT_EQ(out[1].m_contact.m_position.v[0], 1);
    EXPECT_NEAR(out[0].m_contact.getDistance(), 0.3f - 0.35f, 1e-6f);
    EXPECT_NEAR(out[0].m_contact.m_position.v[2], 0.1f, 1e-6f);

    const auto pts = d.closestPoints(A.body, B.body, 0.1f);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_FLOAT_EQ(pts[0].m_contact.m_position.v[0], -1);

    // both penetrate: the pair is reported once
    CountingPairs pairs;
    hkpCollisionAgentInput input;
    input.m_dispatcher = &d.dispatcher;
    d.funcs(A.body, B.body).m_getPenetrationsFunc(A.body, B.body, input, pairs);
    EXPECT_EQ(pairs.count, 1);

    // sphere 0 lifts off: only its id is given back
    A.body.m_shape = &msLifted;
    // The same run goes on with the swapped shape, so sphere 2 must keep the id 1 it got in the
    // first step.
    out = run.collide(A.body, B.body);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_contactPointId, 1);
    EXPECT_EQ(run.mgr.removed, std::vector<hkContactPointId>{0});
    EXPECT_EQ(run.cleanup(), std::vector<hkContactPointId>{1});
}

TEST_F(MultiSphereTriangle, NoSpheresAndTheBound)
{
    hkpMultiSphereShape none(nullptr, 0);
    ShapeBody A(&none, translation(0, 0, 0)), B(&triangle, translation(0, 0, 0));
    EXPECT_TRUE(d.closestPoints(A.body, B.body, 1.0f).empty());
    EXPECT_FALSE(d.penetrates(A.body, B.body));
    AgentRun run(d, A.body, B.body, 1.0f);
    EXPECT_TRUE(run.collide(A.body, B.body).empty());

    // exactly at Ri + tolerance: no point
    const hkVector4 one[1] = {{0, 0, 0.5f, 0.25f}};
    // The radii add up to 0.35, so the distance is 0.5 - 0.35 = 0.15. A tolerance equal to it
    // finds nothing, while 0.1501 finds the point.
    hkpMultiSphereShape ms(one, 1);
    ShapeBody M(&ms, translation(0, 0, 0));
    EXPECT_TRUE(d.closestPoints(M.body, B.body, 0.15f).empty());
    EXPECT_EQ(d.closestPoints(M.body, B.body, 0.1501f).size(), 1u);
}

TEST_F(MultiSphereTriangle, DegenerateTrianglesGetTheNullAgentAndNoPoints)
{
    // The centre lies on the collinear triangle's line, so the empty results come from the
    // degenerate shape and not from distance.
    const hkVector4 one[1] = {{0, 0, 0, 0.5f}};
    hkpMultiSphereShape ms(one, 1);
    hkpTriangleShape collinear(hkVector4(-1, 0, 0), hkVector4(0, 0, 0), hkVector4(1, 0, 0), 0.1f);
    ShapeBody A(&ms, translation(0, 0, 0)), B(&collinear, translation(0, 0, 0));
    EXPECT_TRUE(d.closestPoints(A.body, B.body, 1.0f).empty());
    EXPECT_TRUE(d.closestPoints(B.body, A.body, 1.0f).empty());
    EXPECT_FALSE(d.penetrates(A.body, B.body));
    AgentRun run(d, A.body, B.body, 1.0f);
    EXPECT_EQ(run.agent, hkpNullAgent::getNullAgent());
}
