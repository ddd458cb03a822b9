#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/agent/hkpCollisionDispatcher.h"
#include "physics/collide/CollideTestSupport.h"

using collide_test::ThreadMemoryScope;
using Reg = hkpCollisionDispatcher::Registration;

namespace {
constexpr int ANY = -1;

struct Expected {
    Reg::Kind kind;
    const char* name;
    int a, b;
    bool flipped, predictive;
};

const Expected kAlt[] = {
    {Reg::ALTERNATE, "", 2, 1, false, false},   {Reg::ALTERNATE, "", 4, 1, false, false},
    {Reg::ALTERNATE, "", 5, 1, false, false},   {Reg::ALTERNATE, "", 6, 1, false, false},
    {Reg::ALTERNATE, "", 3, 1, false, false},   {Reg::ALTERNATE, "", 7, 1, false, false},
    {Reg::ALTERNATE, "", 12, 1, false, false},  {Reg::ALTERNATE, "", 13, 1, false, false},
    {Reg::ALTERNATE, "", 19, 1, false, false},  {Reg::ALTERNATE, "", 22, 8, false, false},
    {Reg::ALTERNATE, "", 10, 8, false, false},  {Reg::ALTERNATE, "", 15, 8, false, false},
    {Reg::ALTERNATE, "", 11, 9, false, false},  {Reg::ALTERNATE, "", 1, 25, false, false},
    {Reg::ALTERNATE, "", 27, 24, false, false}, {Reg::ALTERNATE, "", 14, 24, false, false},
};

// The agent registrations in their fixed order (names are this dispatcher's record names).
const Expected kAgents[] = {
    {Reg::AGENT, "hkpBvAgent", ANY, 26, true, true},
    {Reg::AGENT, "hkpBvAgent", 26, ANY, false, true},
    {Reg::AGENT, "hkpMultiSphereAgent", ANY, 20, true, true},
    {Reg::AGENT, "hkpMultiSphereAgent", 20, ANY, false, true},
    {Reg::AGENT, "hkpBvTreeAgent", 9, ANY, true, true},
    {Reg::AGENT, "hkpBvTreeAgent", ANY, 9, false, true},
    {Reg::AGENT, "hkpBvTreeAgent(bvtree-bvtree)", 9, 9, false, true},
    {Reg::AGENT, "hkpBvTreeAgent(mopp linear cast)", 11, ANY, true, false},
    {Reg::AGENT, "hkpBvTreeAgent(mopp linear cast)", ANY, 11, false, false},
    {Reg::AGENT, "hkpMoppAgent", 11, 11, false, true},
    {Reg::AGENT, "hkpBvTreeStreamAgent", 9, 1, true, true},
    {Reg::AGENT, "hkpBvTreeStreamAgent", 1, 9, false, true},
    {Reg::AGENT, "hkpBvTreeStreamAgent(mopp linear cast)", 11, 1, true, true},
    {Reg::AGENT, "hkpBvTreeStreamAgent(mopp linear cast)", 1, 11, false, true},
    {Reg::AGENT, "hkpMoppAgent", 11, 11, false, true},
    {Reg::AGENT3, "BV_TREE_AGENT3", ANY, 9, false, true},
    {Reg::AGENT, "hkpShapeCollectionAgent", ANY, 8, true, true},
    {Reg::AGENT, "hkpShapeCollectionAgent", 8, ANY, false, true},
    {Reg::AGENT, "hkpListAgent", 10, ANY, true, true},
    {Reg::AGENT, "hkpListAgent", ANY, 10, false, true},
    {Reg::AGENT, "hkpConvexListAgent", 21, 1, true, true},
    {Reg::AGENT, "hkpConvexListAgent", 1, 21, false, true},
    {Reg::AGENT, "hkpConvexListAgent", 21, 21, false, true},
    {Reg::AGENT3, "CONVEX_LIST_AGENT3", 1, 21, false, true},
    {Reg::AGENT3, "CONVEX_LIST_AGENT3", 21, 21, false, true},
    {Reg::AGENT, "hkpHeightFieldAgent", 24, 25, true, true},
    {Reg::AGENT, "hkpHeightFieldAgent", 25, 24, false, true},
    {Reg::AGENT3, "LIST_AGENT3", ANY, 10, false, true},
    {Reg::AGENT3, "COLLECTION_COLLECTION_AGENT3", 9, 9, false, true},
    {Reg::AGENT3, "COLLECTION_COLLECTION_AGENT3", 8, 9, false, true},
    {Reg::AGENT3, "COLLECTION_COLLECTION_AGENT3", 9, 8, false, true},
    {Reg::AGENT3, "COLLECTION_COLLECTION_AGENT3", 8, 8, false, true},
    {Reg::AGENT, "hkpTransformAgent", ANY, 28, true, true},
    {Reg::AGENT, "hkpTransformAgent", 28, ANY, false, true},
    {Reg::AGENT, "hkpPhantomAgent", 29, ANY, false, true},
    {Reg::AGENT, "hkpPhantomAgent", ANY, 29, false, true},
    {Reg::AGENT, "hkpPredGskfAgent", 1, 1, false, true},
    {Reg::AGENT3, "PRED_GSK_AGENT3", 1, 1, false, true},
    {Reg::AGENT3, "PRED_GSK_CYLINDER_AGENT3", 3, 1, false, true},
    {Reg::AGENT3, "PRED_GSK_CYLINDER_AGENT3", 1, 3, false, true},
    {Reg::AGENT, "hkpBoxBoxAgent", 5, 5, false, false},
    {Reg::AGENT3, "BOX_BOX_AGENT3", 5, 5, false, false},
    {Reg::AGENT, "hkpSphereSphereAgent", 2, 2, false, false},
    {Reg::AGENT, "hkpSphereCapsuleAgent", 6, 2, true, false},
    {Reg::AGENT, "hkpSphereCapsuleAgent", 2, 6, false, false},
    {Reg::AGENT_KEEP_STREAM, "hkpSphereTriangleAgent", 4, 2, true, false},
    {Reg::AGENT_KEEP_STREAM, "hkpSphereTriangleAgent", 2, 4, false, false},
    {Reg::AGENT, "hkpSphereBoxAgent", 5, 2, true, false},
    {Reg::AGENT, "hkpSphereBoxAgent", 2, 5, false, false},
    {Reg::AGENT, "hkpCapsuleCapsuleAgent", 6, 6, false, false},
    {Reg::AGENT, "hkpCapsuleTriangleAgent", 4, 6, true, false},
    {Reg::AGENT, "hkpCapsuleTriangleAgent", 6, 4, false, false},
    {Reg::AGENT3, "CAPSULE_TRIANGLE_AGENT3", 6, 4, false, false},
    {Reg::AGENT, "hkpMultiSphereTriangleAgent", 4, 20, true, false},
    {Reg::AGENT, "hkpMultiSphereTriangleAgent", 20, 4, false, false},
    {Reg::AGENT, "hkpMultiRayConvexAgent", 1, 23, true, true},
    {Reg::AGENT, "hkpMultiRayConvexAgent", 23, 1, false, true},
    {Reg::AGENT, "hkpBvTreeStreamAgent(multi-ray)", 9, 23, true, true},
    {Reg::AGENT, "hkpBvTreeStreamAgent(multi-ray)", 23, 9, false, true},
};
} // namespace

TEST(AgentRegistration, RegistersEveryPairInTheFixedOrderWithoutOverrideWarnings)
{
    ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    hkpAgentRegisterUtil::registerAllAgents(&d);

    std::vector<Expected> expected(std::begin(kAlt), std::end(kAlt));
    expected.insert(expected.end(), std::begin(kAgents), std::end(kAgents));
    ASSERT_EQ(d.m_log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Reg& r = d.m_log[i];
        EXPECT_EQ(r.kind, expected[i].kind);
        EXPECT_EQ(r.name, expected[i].name);
        EXPECT_EQ(r.typeA, expected[i].a);
        EXPECT_EQ(r.typeB, expected[i].b);
        if (r.kind != Reg::ALTERNATE && r.kind != Reg::AGENT3) {
            EXPECT_EQ(r.flipped, expected[i].flipped);
        }
        if (r.kind != Reg::ALTERNATE) {
            EXPECT_EQ(r.predictive, expected[i].predictive);
        }
    }
    EXPECT_EQ(d.m_numOverrideReports, 0);
    EXPECT_TRUE(tm.errors.reports.empty());
    EXPECT_TRUE(d.getOverrideCheck());
    EXPECT_EQ(d.m_midphaseAgent3Registered, 1);
}

TEST(AgentRegistration, ResolvesThroughAlternateTypes)
{
    ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    hkpAgentRegisterUtil::registerAllAgents(&d);
    struct Case {
        int a, b;
        const char* agent;
        bool flipped;
    } cases[] = {
        {HK_SHAPE_SPHERE, HK_SHAPE_BOX, "hkpSphereBoxAgent", false},
        {HK_SHAPE_BOX, HK_SHAPE_SPHERE, "hkpSphereBoxAgent", true},
        {HK_SHAPE_BOX, HK_SHAPE_BOX, "hkpBoxBoxAgent", false},
        {HK_SHAPE_BOX, HK_SHAPE_LIST, "hkpListAgent", false},
        {HK_SHAPE_LIST, HK_SHAPE_BOX, "hkpListAgent", true},
        {HK_SHAPE_MOPP, HK_SHAPE_BOX, "hkpBvTreeStreamAgent(mopp linear cast)", true},
        {HK_SHAPE_CAPSULE, HK_SHAPE_BOX, "hkpPredGskfAgent", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        const hkpCollisionAgentRecord* r = d.getAgent(c.a, c.b);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->m_name, c.agent);
        EXPECT_EQ(r->m_isFlipped, c.flipped);
    }
    // box-box is not used for time of impact: the predictive table keeps the convex agent
    EXPECT_STREQ(d.getPredictiveAgent(HK_SHAPE_BOX, HK_SHAPE_BOX)->m_name, "hkpPredGskfAgent");
}

TEST(AgentRegistration, OverrideCheckReportsAGeneralAgentReplacingASpecialOne)
{
    ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    hkpAgentRegisterUtil::registerAlternateShapeTypes(&d);
    d.registerCollisionAgent({"special", false, false}, HK_SHAPE_BOX, HK_SHAPE_BOX);
    d.registerCollisionAgent({"general", false, false}, HK_SHAPE_CONVEX, HK_SHAPE_CONVEX);
    ASSERT_EQ(tm.errors.reports.size(), 1u);
    EXPECT_EQ(tm.errors.reports[0],
              "Agent handling types <HK_SHAPE_CONVEX-HK_SHAPE_CONVEX> would override more specialized agent "
              "<HK_SHAPE_BOX-HK_SHAPE_BOX>\nMaybe the order of registering your collision agent is wrong, make "
              "sure you register your alternate type agents first");
}
