/*
 * Checks that registerAllAgents fills a collision dispatcher so that each pair of shape types is
 * served by the expected agent. Two constant tables list the alternate types and the agent
 * registrations in order; replay feeds them, with null agents, to a second dispatcher, and the
 * first test compares the index tables and flags of both. The second test looks up single pairs in
 * the debug tables, which are enabled before registration so that they record it. The last test
 * registers agents by hand and reads the override warning from the error reports gathered by the
 * thread memory scope.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/agent/hkpCollisionDispatcher.h"
#include "physics/collide/CollideTestSupport.h"

using collide_test::ThreadMemoryScope;

namespace {
// Stands for every type on its side of a registration; replay passes it to the dispatcher as it
// is, and the debug table gives it back for pairs served by such a registration.
constexpr int ANY = -1;

// Except for ALTERNATE, the kind decides which registration call replay makes. AGENT_KEEP_STREAM
// differs from AGENT in that the pair's stream agent is left in place.
enum Kind { ALTERNATE, AGENT, AGENT_KEEP_STREAM, AGENT3 };
// In kAlt, a is the type and b its alternate, and the rest is unused. In kAgents, name is a label
// for the reader, except that replay compares it to set the flags of two stream agents.
struct Expected {
    Kind kind;
    const char* name;
    int a, b;
    bool flipped, predictive;
};

// An alternate lets a pair without an agent of its own be served by a more general one: 5 and 6
// both map to 1, so capsule against box is handled by the 1-1 registration.
const Expected kAlt[] = {
    {ALTERNATE, "", 2, 1, false, false},   {ALTERNATE, "", 4, 1, false, false},
    {ALTERNATE, "", 5, 1, false, false},   {ALTERNATE, "", 6, 1, false, false},
    {ALTERNATE, "", 3, 1, false, false},   {ALTERNATE, "", 7, 1, false, false},
    {ALTERNATE, "", 12, 1, false, false},  {ALTERNATE, "", 13, 1, false, false},
    {ALTERNATE, "", 19, 1, false, false},  {ALTERNATE, "", 22, 8, false, false},
    {ALTERNATE, "", 10, 8, false, false},  {ALTERNATE, "", 15, 8, false, false},
    {ALTERNATE, "", 11, 9, false, false},  {ALTERNATE, "", 1, 25, false, false},
    {ALTERNATE, "", 27, 24, false, false}, {ALTERNATE, "", 14, 24, false, false},
};

// The agent registrations in their fixed order (names: the agent each stands for).
const Expected kAgents[] = {
    {AGENT, "hkpBvAgent", ANY, 26, true, true},
    {AGENT, "hkpBvAgent", 26, ANY, false, true},
    {AGENT, "hkpMultiSphereAgent", ANY, 20, true, true},
    {AGENT, "hkpMultiSphereAgent", 20, ANY, false, true},
    {AGENT, "hkpBvTreeAgent", 9, ANY, true, true},
    {AGENT, "hkpBvTreeAgent", ANY, 9, false, true},
    {AGENT, "hkpBvTreeAgent(bvtree-bvtree)", 9, 9, false, true},
    {AGENT, "hkpBvTreeAgent(mopp linear cast)", 11, ANY, true, false},
    {AGENT, "hkpBvTreeAgent(mopp linear cast)", ANY, 11, false, false},
    {AGENT, "hkpMoppAgent", 11, 11, false, true},
    {AGENT, "hkpBvTreeStreamAgent", 9, 1, true, true},
    {AGENT, "hkpBvTreeStreamAgent", 1, 9, false, true},
    {AGENT, "hkpBvTreeStreamAgent(mopp linear cast)", 11, 1, true, true},
    {AGENT, "hkpBvTreeStreamAgent(mopp linear cast)", 1, 11, false, true},
    {AGENT, "hkpMoppAgent", 11, 11, false, true},
    {AGENT3, "BV_TREE_AGENT3", ANY, 9, false, true},
    {AGENT, "hkpShapeCollectionAgent", ANY, 8, true, true},
    {AGENT, "hkpShapeCollectionAgent", 8, ANY, false, true},
    {AGENT, "hkpListAgent", 10, ANY, true, true},
    {AGENT, "hkpListAgent", ANY, 10, false, true},
    {AGENT, "hkpConvexListAgent", 21, 1, true, true},
    {AGENT, "hkpConvexListAgent", 1, 21, false, true},
    {AGENT, "hkpConvexListAgent", 21, 21, false, true},
    {AGENT3, "CONVEX_LIST_AGENT3", 1, 21, false, true},
    {AGENT3, "CONVEX_LIST_AGENT3", 21, 21, false, true},
    {AGENT, "hkpHeightFieldAgent", 24, 25, true, true},
    {AGENT, "hkpHeightFieldAgent", 25, 24, false, true},
    {AGENT3, "LIST_AGENT3", ANY, 10, false, true},
    {AGENT3, "COLLECTION_COLLECTION_AGENT3", 9, 9, false, true},
    {AGENT3, "COLLECTION_COLLECTION_AGENT3", 8, 9, false, true},
    {AGENT3, "COLLECTION_COLLECTION_AGENT3", 9, 8, false, true},
    {AGENT3, "COLLECTION_COLLECTION_AGENT3", 8, 8, false, true},
    {AGENT, "hkpTransformAgent", ANY, 28, true, true},
    {AGENT, "hkpTransformAgent", 28, ANY, false, true},
    {AGENT, "hkpPhantomAgent", 29, ANY, false, true},
    {AGENT, "hkpPhantomAgent", ANY, 29, false, true},
    {AGENT, "hkpPredGskfAgent", 1, 1, false, true},
    {AGENT3, "PRED_GSK_AGENT3", 1, 1, false, true},
    {AGENT3, "PRED_GSK_CYLINDER_AGENT3", 3, 1, false, true},
    {AGENT3, "PRED_GSK_CYLINDER_AGENT3", 1, 3, false, true},
    {AGENT, "hkpBoxBoxAgent", 5, 5, false, false},
    {AGENT3, "BOX_BOX_AGENT3", 5, 5, false, false},
    {AGENT, "hkpSphereSphereAgent", 2, 2, false, false},
    {AGENT, "hkpSphereCapsuleAgent", 6, 2, true, false},
    {AGENT, "hkpSphereCapsuleAgent", 2, 6, false, false},
    {AGENT_KEEP_STREAM, "hkpSphereTriangleAgent", 4, 2, true, false},
    {AGENT_KEEP_STREAM, "hkpSphereTriangleAgent", 2, 4, false, false},
    {AGENT, "hkpSphereBoxAgent", 5, 2, true, false},
    {AGENT, "hkpSphereBoxAgent", 2, 5, false, false},
    {AGENT, "hkpCapsuleCapsuleAgent", 6, 6, false, false},
    {AGENT, "hkpCapsuleTriangleAgent", 4, 6, true, false},
    {AGENT, "hkpCapsuleTriangleAgent", 6, 4, false, false},
    {AGENT3, "CAPSULE_TRIANGLE_AGENT3", 6, 4, false, false},
    {AGENT, "hkpMultiSphereTriangleAgent", 4, 20, true, false},
    {AGENT, "hkpMultiSphereTriangleAgent", 20, 4, false, false},
    {AGENT, "hkpMultiRayConvexAgent", 1, 23, true, true},
    {AGENT, "hkpMultiRayConvexAgent", 23, 1, false, true},
    {AGENT, "hkpBvTreeStreamAgent(multi-ray)", 9, 23, true, true},
    {AGENT, "hkpBvTreeStreamAgent(multi-ray)", 23, 9, false, true},
};

// Replays the expected registrations on a second dispatcher in the same order; both must end
// with identical tables (the registration order decides which agent serves a pair).
void replay(hkpCollisionDispatcher& d)
{
    for (const Expected& e : kAlt) {
        d.registerAlternateShapeType(e.a, e.b);
    }
    // Overrides are silent with checks off, as the last test shows, so the replay adds no reports.
    d.setEnableChecks(false);
    for (const Expected& e : kAgents) {
        hkpCollisionDispatcher::AgentFuncs f;
        // Each entry gets the same null function, so the dispatchers can be compared by index and
        // flags, not by the agents' functions.
        f.m_createFunc = hkpNullAgent::createNullAgent;
        f.m_isFlipped = e.flipped;
        f.m_isPredictive = e.predictive;
        if (e.kind == AGENT) {
            d.registerCollisionAgent(f, e.a, e.b);
        } else if (e.kind == AGENT_KEEP_STREAM) {
            d.registerCollisionAgent2(f, e.a, e.b);
        } else {
            hkpCollisionDispatcher::Agent3Funcs f3 = hkpNullAgent3::getFuncs();
            f3.m_isPredictive = e.predictive;
            const bool cylinder = std::string(e.name) == "PRED_GSK_CYLINDER_AGENT3";
            // The 9-9 row makes the shared record; 8-9, 9-8 and 8-8 reuse it. In the same way the
            // cylinder row 1-3 reuses that of 3-1. Reuse means the entry registered just before,
            // so these rows must stay next to each other in kAgents.
            const bool collColl = std::string(e.name) == "COLLECTION_COLLECTION_AGENT3" && !(e.a == 9 && e.b == 9);
            // Nine stream rows make a new record. Four of them, such as 6-4, have unlike types and
            // no ignore flag and take a second one for the swapped pair, which gives the 13
            // counted in the first test.
            f3.m_ignoreSymmetricVersion = cylinder || collColl;
            f3.m_reusePreviousEntry = collColl || (cylinder && e.a == 1);
            d.registerAgent3(f3, e.a, e.b);
        }
    }
}
} // namespace

TEST(AgentRegistration, RegistersEveryPairInTheFixedOrderWithoutOverrideWarnings)
{
    ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    d.enableDebugTables();
    hkpAgentRegisterUtil::registerAllAgents(&d);
    EXPECT_TRUE(tm.errors.reports.empty()) << (tm.errors.reports.empty() ? "" : tm.errors.reports[0]);
    EXPECT_TRUE(d.getEnableChecks());
    EXPECT_EQ(d.m_midphaseAgent3Registered, 1);

    int agent2 = 0;
    for (const Expected& e : kAgents) {
        agent2 += e.kind != AGENT3 ? 1 : 0;
    }
    // Each row that is not a stream agent takes a record of its own, even where an agent is listed
    // twice: 46 rows and the one present from the start make 47.
    EXPECT_EQ(d.getNumAgent2Types(), 1 + agent2);
    // null, bridge and 13 stream records (swapped halves included): one left free
    EXPECT_EQ(d.getNumAgent3Types(), 15);

    hkpCollisionDispatcher expected;
    replay(expected);
    // The cells hold indices handed out in registration order, so equal bytes mean that the same
    // row serves each pair in both dispatchers.
    EXPECT_EQ(0, std::memcmp(d.m_agent2Types, expected.m_agent2Types, sizeof(d.m_agent2Types)));
    EXPECT_EQ(0, std::memcmp(d.m_agent2TypesPred, expected.m_agent2TypesPred, sizeof(d.m_agent2TypesPred)));
    EXPECT_EQ(0, std::memcmp(d.m_agent3Types, expected.m_agent3Types, sizeof(d.m_agent3Types)));
    EXPECT_EQ(0, std::memcmp(d.m_agent3TypesPred, expected.m_agent3TypesPred, sizeof(d.m_agent3TypesPred)));
    for (int i = 0; i < d.getNumAgent2Types(); ++i) {
        EXPECT_EQ(d.getAgent2FuncByIndex(i).m_isFlipped, expected.getAgent2FuncByIndex(i).m_isFlipped) << i;
        EXPECT_EQ(d.getAgent2FuncByIndex(i).m_isPredictive, expected.getAgent2FuncByIndex(i).m_isPredictive) << i;
    }
}

TEST(AgentRegistration, ResolvesThroughAlternateTypes)
{
    ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    d.enableDebugTables();
    hkpAgentRegisterUtil::registerAllAgents(&d);
    // The registration that serves a pair is named by the types it was registered for.
    struct Case {
        int a, b;
        const char* agent;
        int regA, regB;
        bool flipped;
    } cases[] = {
        {HK_SHAPE_SPHERE, HK_SHAPE_BOX, "hkpSphereBoxAgent", 2, 5, false},
        {HK_SHAPE_BOX, HK_SHAPE_SPHERE, "hkpSphereBoxAgent", 5, 2, true},
        {HK_SHAPE_BOX, HK_SHAPE_BOX, "hkpBoxBoxAgent", 5, 5, false},
        {HK_SHAPE_BOX, HK_SHAPE_LIST, "hkpListAgent", ANY, 10, false},
        {HK_SHAPE_LIST, HK_SHAPE_BOX, "hkpListAgent", 10, ANY, true},
        {HK_SHAPE_MOPP, HK_SHAPE_BOX, "hkpBvTreeStreamAgent(mopp linear cast)", 11, 1, true},
        {HK_SHAPE_CAPSULE, HK_SHAPE_BOX, "hkpPredGskfAgent", 1, 1, false},
    };
    const auto& table = *d.getDebugTable(hkpCollisionDispatcher::DEBUG_AGENT2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        // The debug cell holds the types of the registration and not those of the pair: capsule
        // against box gives 1 and 1.
        EXPECT_EQ(table[c.a][c.b].m_typeA, c.regA);
        EXPECT_EQ(table[c.a][c.b].m_typeB, c.regB);
        EXPECT_EQ(d.getAgent2Func(c.a, c.b, false).m_isFlipped, c.flipped);
    }
    // box-box is not used for time of impact: the predictive table keeps the convex agent
    const auto& pred = *d.getDebugTable(hkpCollisionDispatcher::DEBUG_AGENT2_PRED);
    EXPECT_EQ(pred[HK_SHAPE_BOX][HK_SHAPE_BOX].m_typeA, HK_SHAPE_CONVEX);
    EXPECT_EQ(pred[HK_SHAPE_BOX][HK_SHAPE_BOX].m_typeB, HK_SHAPE_CONVEX);
    // sphere-triangle keeps the stream cell of the convex stream agent
    EXPECT_NE(d.getAgent3Index(HK_SHAPE_SPHERE, HK_SHAPE_TRIANGLE, false), hkpCollisionDispatcher::BRIDGE_AGENT3_INDEX);
    // Sphere-box is registered with registerCollisionAgent, which puts the bridge into the stream
    // cell and so replaces the 1-1 stream agent there.
    EXPECT_EQ(d.getAgent3Index(HK_SHAPE_SPHERE, HK_SHAPE_BOX, false), hkpCollisionDispatcher::BRIDGE_AGENT3_INDEX);
}

TEST(AgentRegistration, OverrideCheckReportsAGeneralAgentReplacingASpecialOne)
{
    ThreadMemoryScope tm;
    hkpCollisionDispatcher d;
    d.enableDebugTables();
    hkpAgentRegisterUtil::registerAlternateShapeTypes(&d);
    hkpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = hkpNullAgent::createNullAgent;
    // The special pair goes in first. The convex registration then reaches box-box through the
    // alternate type of the box and replaces it, which is what the check looks for.
    d.registerCollisionAgent(f, HK_SHAPE_BOX, HK_SHAPE_BOX);
    d.registerCollisionAgent(f, HK_SHAPE_CONVEX, HK_SHAPE_CONVEX);
    // The warning names the pair as reached at the overriding cell and the registration it
    // replaces; once for the agent table and once for the stream table (its bridge cell).
    const std::string text =
        "Agent handling types <HK_SHAPE_BOX-HK_SHAPE_BOX> would override more specialized agent "
        "<HK_SHAPE_BOX-HK_SHAPE_BOX>\nMaybe the order of registering your collision agent is wrong, make "
        "sure you register your alternate type agents first";
    ASSERT_EQ(tm.errors.reports.size(), 2u);
    EXPECT_EQ(tm.errors.reports[0], text);
    EXPECT_EQ(tm.errors.reports[1], text);
    // checks off: the same override is silent
    tm.errors.reports.clear();
    // Puts the special agent back, as the convex one now holds the cell. Checks are still on here:
    // a special agent replacing a general one raises no report.
    d.registerCollisionAgent(f, HK_SHAPE_BOX, HK_SHAPE_BOX);
    d.setEnableChecks(false);
    d.registerCollisionAgent(f, HK_SHAPE_CONVEX, HK_SHAPE_CONVEX);
    EXPECT_TRUE(tm.errors.reports.empty());
}
