/*
 * Pins the behaviour shared by the collision agents and their collectors with small hand-built
 * bodies and exact expected numbers. The collector checks feed contact points straight in, while
 * the cast checks run a sphere against the plane z = 0 and read the hit back from a collector.
 * Casts take two routes, an agent object's own linearCast and the static function fetched from a
 * dispatcher, and the two may report different fractions for the same start. Collectors carry
 * state between calls, so the order in which points are added matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/agents/AgentTestSupport.h"

using namespace agents_test;

TEST(AgentContract, RealMaxHasItsBitPattern)
{
    // The constant lies 17 representable steps below the largest finite float, whose bits are
    // 0x7F7FFFFF. Comparing bits catches a switch to that value, which a tolerance check could
    // miss.
    EXPECT_EQ(hkMath::floatBits(hkMath::HK_REAL_MAX), 0x7F7FFFEEu);
    hkpProcessCollisionOutput out;
    EXPECT_EQ(hkMath::floatBits(out.m_toi.m_time), 0x7F7FFFEEu);
    // A new output is empty: the write pointer stands at slot 0 and moves on as points are added.
    EXPECT_EQ(out.m_firstFreeContactPoint, &out.m_contactPoints[0]);
    EXPECT_EQ(out.m_potentialContacts, nullptr);
}

namespace {
// The distance goes into the fourth component of the normal, where getDistance reads it. The
// position's y stays 0, so a point given a different y can be told apart from these.
hkpCdPoint pointAt(float distance, const hkpCdBody* a, const hkpCdBody* b)
{
    hkpCdPoint p{{}, a, b};
    p.m_contact.m_position.set(distance, 0, 0, 0);
    p.m_contact.m_separatingNormal.set(0, 0, 1, distance);
    return p;
}
} // namespace

TEST(AgentContract, ClosestCollectorsKeepTheFirstOfEqualDistances)
{
    hkpCollidable rootA, rootB;
    hkpCdBody childA;
    childA.m_parent = &rootA;
    childA.m_shapeKey = 7;
    hkpCdBody grandChildB;
    hkpCdBody childB;
    childB.m_parent = &rootB;
    childB.m_shapeKey = 3;
    // The B chain is grandChildB (key 11), childB (key 3), rootB. The collector must walk two
    // parents up for the root yet keep 11, not the intermediate 3.
    grandChildB.m_parent = &childB;
    grandChildB.m_shapeKey = 11;

    hkpClosestCdPointCollector closest;
    EXPECT_FALSE(closest.hasHit());
    hkpCdPoint first = pointAt(0.5f, &childA, &grandChildB);
    first.m_contact.m_position.set(1, 2, 3, 0);
    closest.addCdPoint(first);
    closest.addCdPoint(pointAt(0.5f, &rootA, &rootB)); // equal: ignored
    closest.addCdPoint(pointAt(0.7f, &rootA, &rootB)); // farther: ignored
    ASSERT_TRUE(closest.hasHit());
    // Only the first point has y = 2, so this proves that the equal one did not replace it.
    EXPECT_EQ(closest.m_hitPoint.m_contact.m_position.v[1], 2.0f);
    // roots of the chains, keys of the bodies themselves
    EXPECT_EQ(closest.m_hitPoint.m_rootCollidableA, &rootA);
    EXPECT_EQ(closest.m_hitPoint.m_shapeKeyA, 7u);
    EXPECT_EQ(closest.m_hitPoint.m_rootCollidableB, &rootB);
    EXPECT_EQ(closest.m_hitPoint.m_shapeKeyB, 11u);
    EXPECT_EQ(closest.m_earlyOutDistance, 0.5f);
    closest.addCdPoint(pointAt(0.25f, &rootA, &rootB));
    // A strictly closer point replaces the whole hit. Its body A is rootA itself, which was given
    // no shape key and so reports the default, all bits set.
    EXPECT_EQ(closest.m_hitPoint.m_shapeKeyA, 0xFFFFFFFFu);
    EXPECT_EQ(closest.m_earlyOutDistance, 0.25f);

    hkpSimpleClosestContactCollector simple;
    EXPECT_FALSE(simple.m_hasHit);
    EXPECT_EQ(simple.m_earlyOutDistance, hkMath::HK_REAL_MAX);
    EXPECT_EQ(simple.m_hitPoint.getDistance(), hkMath::HK_REAL_MAX);
    simple.addCdPoint(first);
    simple.addCdPoint(pointAt(0.5f, &rootA, &rootB));
    EXPECT_TRUE(simple.m_hasHit);
    EXPECT_EQ(simple.m_hitPoint.m_position.v[1], 2.0f);
    EXPECT_EQ(simple.m_earlyOutDistance, 0.5f);

    hkpFlagCdBodyPairCollector flag;
    EXPECT_FALSE(flag.hasHit());
    flag.addCdBodyPair(rootA, rootB);
    // One pair is enough to ask for an early out, since the collector only answers whether there
    // is a hit.
    EXPECT_TRUE(flag.m_earlyOut);
}

TEST(AgentContract, NullAgentIsSharedAndSurvivesCleanup)
{
    collide_test::ThreadMemoryScope tm;
    hkpCollidable a, b;
    hkpCollisionAgentInput input;
    hkpCollisionAgent* x = hkpNullAgent::createNullAgent(a, b, input, nullptr);
    EXPECT_EQ(x, hkpNullAgent::getNullAgent());
    // Creating hands out the shared instance without adding a reference, so the count stays 1.
    EXPECT_EQ(x->getReferenceCount(), 1);
    EXPECT_EQ(x->getContactMgr(), nullptr);
    struct Owner : hkpConstraintOwner {
    } owner;
    x->cleanup(owner);
    // Cleanup must leave the shared agent alive, because other pairs may hold the same pointer;
    // the calls below still use it.
    EXPECT_EQ(hkpNullAgent::createNullAgent(a, b, input, nullptr), x);
    AllPointsCollector c;
    x->getClosestPoints(a, b, input, c);
    hkpNullAgent::staticGetClosestPoints(a, b, input, c);
    EXPECT_TRUE(c.points.empty());
}

namespace {
struct CastCase {
    const char* name;
    float startZ;      // sphere centre height (radius 1 above the plane z = 0): d = startZ - 1
    float pathZ;       // path along z
    float maxExtraPenetration;
    bool expectHit;
    // Fractions run from 0 at the start to 1 at the end of the path. With d the start distance and
    // f the distance at the end, NearStart has d = 0.005 and f = -0.995, giving 0.005 / 1 = 0.005.
    float ownFraction; // the agent's own cast
    float staticFraction;
};

class IterativeCast : public ::testing::TestWithParam<CastCase> {};

const CastCase kCastCases[] = {
    // already penetrating, moving in: fraction 0 from both forms
    {"PenetratingMovingIn", 0.95f, -1.0f, 0.0f, true, 0.0f, 0.0f},
    // penetrating, moving away (e + maxExtraPenetration >= 0): nothing
    {"PenetratingMovingAway", 0.95f, 1.0f, 0.0f, false, 0, 0},
    // within the early-out distance: own form d / (d - f), static form 0
    {"NearStart", 1.005f, -1.0f, 0.0f, true, 0.005f / 1.0f, 0.0f},
    // the path ends short of the plane (f > 0)
    {"EndsShort", 3.0f, -1.0f, 0.0f, false, 0, 0},
    // iterated: d = 1, path -2: the moved sphere touches at half the path
    {"Iterated", 2.0f, -2.0f, 0.0f, true, 0.5f, 0.5f},
    // the path does not reach deep enough to beat maxExtraPenetration
    {"NotDeepEnough", 1.005f, -1.0f, 2.0f, false, 0, 0},
};
} // namespace

TEST_P(IterativeCast, ReportsTheFractionOfTheFirstHit)
{
    const CastCase& c = GetParam();
    collide_test::ThreadMemoryScope tm;
    hkpSphereShape sphere(1.0f);
    // A zero-radius sphere stands in for the plane, so both shapes have the sphere type and the
    // lookup uses the sphere pair registered below.
    hkpSphereShape ground(0.0f);
    hkTransform ta = translation(0.25f, -0.5f, c.startZ);
    hkTransform tb = translation(0, 0, 0);
    hkpCollidable a, b;
    a.m_shape = &sphere;
    a.m_motion = &ta;
    b.m_shape = &ground;
    b.m_motion = &tb;

    hkpCollisionDispatcher d;
    hkpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = hkpNullAgent::createNullAgent;
    f.m_getClosestPointsFunc = SpherePlaneAgent::staticGetClosestPoints;
    f.m_getPenetrationsFunc = SpherePlaneAgent::staticGetPenetrations;
    f.m_linearCastFunc = hkpIterativeLinearCastAgent::staticLinearCast;
    d.registerCollisionAgent(f, HK_SHAPE_SPHERE, HK_SHAPE_SPHERE);

    hkpCollisionAgentConfig config;
    hkpLinearCastCollisionInput input;
    input.m_dispatcher = &d;
    input.setPathAndTolerance(hkVector4(0, 0, c.pathZ), 0.1f);
    input.m_maxExtraPenetration = c.maxExtraPenetration;
    input.m_config = &config;

    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form == 0 ? "own" : "static");
        AllPointsCollector cast, start;
        if (form == 0) {
            SpherePlaneAgent agent;
            agent.linearCast(a, b, input, cast, &start);
        } else {
            d.getLinearCastFunc(HK_SHAPE_SPHERE, HK_SHAPE_SPHERE)(a, b, input, cast, &start);
        }
        // a start within tolerance is reported to the start collector whatever the path does
        const float d0 = c.startZ - 1.0f;
        // The two starts at 0.95 and 1.005 give distances -0.05 and 0.005, within the 0.1
        // tolerance; 2 and 3 give 1 and 2, outside it.
        EXPECT_EQ(start.points.size(), d0 < 0.1f ? 1u : 0u);
        if (!c.expectHit) {
            EXPECT_TRUE(cast.points.empty());
            continue;
        }
        ASSERT_EQ(cast.points.size(), 1u);
        const hkContactPoint& p = cast.points[0].m_contact;
        // In a cast result the contact's distance slot holds the hit fraction, not a length.
        EXPECT_NEAR(p.getDistance(), form == 0 ? c.ownFraction : c.staticFraction, 1e-5f);
        EXPECT_EQ(p.m_separatingNormal.v[2], 1.0f);
        EXPECT_EQ(p.m_position.v[0], 0.25f);
        EXPECT_EQ(cast.points[0].m_cdBodyA, &a);
        EXPECT_EQ(cast.points[0].m_cdBodyB, &b);
    }
}

// The case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(AgentContract, IterativeCast, ::testing::ValuesIn(kCastCases),
                         [](const ::testing::TestParamInfo<CastCase>& i) { return std::string(i.param.name); });

TEST(AgentContract, IterativeCastRespectsTheCollectorsEarlyOut)
{
    collide_test::ThreadMemoryScope tm;
    hkpSphereShape sphere(1.0f);
    hkTransform ta = translation(0, 0, 2.0f);
    hkTransform tb = translation(0, 0, 0);
    hkpCollidable a, b;
    a.m_shape = &sphere;
    a.m_motion = &ta;
    b.m_shape = &sphere;
    b.m_motion = &tb;
    hkpCollisionAgentConfig config;
    hkpLinearCastCollisionInput input;
    // Same numbers as the Iterated case: distance 2 - 1 = 1 and path -2, so the hit would be at
    // 0.5.
    input.setPathAndTolerance(hkVector4(0, 0, -2.0f), 0.1f);
    input.m_config = &config;
    AllPointsCollector cast;
    cast.m_earlyOutDistance = 0.4f; // a hit at 0.5 is no better than what the collector holds
    SpherePlaneAgent agent;
    agent.linearCast(a, b, input, cast, nullptr);
    EXPECT_TRUE(cast.points.empty());
}

// Vertex ids are stored with A's first and B's after them. A flip swaps the counts and the two
// halves of the 0x31-style byte and leaves the last field alone. For one and three vertices, ids 1
// | 2 3 4 become 4 2 3 | 1: only the ends trade places, so order within a side is not kept.
TEST(AgentContract, FlippingAVertexCacheExchangesTheSides)
{
    struct Case {
        hkpGskVertexCache in, out;
    } cases[] = {
        {{{1, 2, 0, 0}, 1, 1, 0x31, 5}, {{2, 1, 0, 0}, 1, 1, 0x13, 5}},
        {{{1, 2, 3, 4}, 1, 3, 0x31, 0}, {{4, 2, 3, 1}, 3, 1, 0x13, 0}},
        // two and two: ids 0/3 and 1/2 exchange
        {{{1, 2, 3, 4}, 2, 2, 0x22, 0}, {{4, 3, 2, 1}, 2, 2, 0x22, 0}},
        {{{1, 2, 3, 0}, 2, 1, 0xF2, 0}, {{3, 2, 1, 0}, 1, 2, 0x2F, 0}},
    };
    for (const Case& c : cases) {
        hkpGskVertexCache v = c.in;
        flipGskVertexCache(v);
        // The comparison covers every byte, so unused id slots must come out as zero too.
        EXPECT_EQ(0, std::memcmp(&v, &c.out, sizeof(v))) << int(c.in.m_numVerticesA) << int(c.in.m_numVerticesB);
        // A second flip must restore the original exactly.
        flipGskVertexCache(v);
        EXPECT_EQ(0, std::memcmp(&v, &c.in, sizeof(v)));
    }
}
