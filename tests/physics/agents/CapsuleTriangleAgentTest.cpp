#include <gtest/gtest.h>

#include "physics/agents/agent/hkpCapsuleTriangleAgent.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/agents/PrimitiveAgentTestSupport.h"

using namespace agents_test;
using collide_test::ThreadMemoryScope;

namespace {
class CapsuleTriangleAgent : public ::testing::Test {
protected:
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
    hkpTriangleShape triangle{hkVector4(0, 0, 0), hkVector4(4, 0, 0), hkVector4(0, 4, 0), 0.1f};
    hkpCapsuleShape flat{hkVector4(0.5f, 1, 0), hkVector4(2, 1, 0), 0.25f};
};
} // namespace

TEST_F(CapsuleTriangleAgent, LyingFlatGivesTwoPointsInCollideAndTheSecondOfEqualsFromTheQuery)
{
    ShapeBody A(&flat, translation(0, 0, 0.5f)), B(&triangle, translation(0, 0, 0));
    AgentRun run(d, A.body, B.body, 0.2f);
    const auto out = run.collide(A.body, B.body);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].m_contact.m_position.v[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1].m_contact.m_position.v[0], 2.0f);
    const auto pts = d.closestPoints(A.body, B.body, 0.2f);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_FLOAT_EQ(pts[0].m_contact.m_position.v[0], 2.0f); // equal distances: point 1
    EXPECT_NEAR(pts[0].m_contact.getDistance(), 0.15f, 1e-6f);

    // exactly at the tolerance: out of range in every operation, held points given back
    A.setTranslation(0, 0, 0.55f);
    EXPECT_TRUE(run.collide(A.body, B.body).empty());
    EXPECT_EQ(run.mgr.removed, (std::vector<hkContactPointId>{0, 1}));
    EXPECT_TRUE(d.closestPoints(A.body, B.body, 0.2f).empty());
}

TEST_F(CapsuleTriangleAgent, TouchingIsNotPenetratingAndPiercingIsOnePoint)
{
    ShapeBody A(&flat, translation(0, 0, 0.35f)), B(&triangle, translation(0, 0, 0));
    EXPECT_FALSE(d.penetrates(A.body, B.body));
    A.setTranslation(0, 0, 0.34f);
    EXPECT_TRUE(d.penetrates(A.body, B.body));

    hkpCapsuleShape upright(hkVector4(1, 1, -2), hkVector4(1, 1, 0.2f), 0.25f);
    ShapeBody U(&upright, translation(0, 0, 0));
    AgentRun run(d, U.body, B.body, 0.2f);
    const auto out = run.collide(U.body, B.body);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].m_contact.getDistance(), -0.2f - 0.35f, 1e-5f);
    EXPECT_NEAR(out[0].m_contact.m_separatingNormal.v[2], -1, 1e-6f);
    EXPECT_TRUE(d.penetrates(U.body, B.body));
}

TEST_F(CapsuleTriangleAgent, DegenerateTrianglesGetTheNullAgentAndNoPoints)
{
    hkpTriangleShape zeroArea(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(3, 0, 0), 0.1f);
    ShapeBody A(&flat, translation(0, 0, 0)), B(&zeroArea, translation(0, 0, 0));
    EXPECT_TRUE(d.closestPoints(A.body, B.body, 1.0f).empty());
    EXPECT_TRUE(d.closestPoints(B.body, A.body, 1.0f).empty());
    EXPECT_FALSE(d.penetrates(A.body, B.body));
    AgentRun run(d, A.body, B.body, 1.0f);
    EXPECT_EQ(run.agent, hkpNullAgent::getNullAgent());
    AgentRun swapped(d, B.body, A.body, 1.0f);
    EXPECT_EQ(swapped.agent, hkpNullAgent::getNullAgent());
}
