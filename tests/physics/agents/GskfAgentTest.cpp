#include <gtest/gtest.h>

#include "physics/agents/agent/hkpGskfAgent.h"
#include "physics/agents/convex/hkpGskTimeOfImpact.h"
#include "physics/agents/stream/hkpAgent3.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/agents/AgentTestSupport.h"
#include "physics/agents/ScriptedContactMgr.h"
#include "physics/collide/CollideTestSupport.h"

using namespace agents_test;

namespace {
constexpr float kGskfStart = 2.0f;
constexpr float kGskfDt = 1.0f / 60.0f;

// A unit cube resting at the origin (A) and one (B) moving along -x over the step from a gap
// of gap0 to a gap of gap0 - approach.
struct BoxPair {
    hkpBoxShape box{hkVector4(0.5f, 0.5f, 0.5f), 0.0f};
    hkMotionState motionA, motionB;
    hkpCollidable a, b;
    hkpCollisionQualityInfo quality{};
    hkpProcessCollisionInput input;
    ScriptedContactMgr mgr;
    hkpProcessCollisionOutput output;

    BoxPair(float gap0, float approach)
    {
        place(motionA, 0.0f, 0.0f);
        place(motionB, 1.0f + gap0, 1.0f + gap0 - approach);
        a.m_shape = &box;
        a.m_motion = &motionA;
        a.m_allowedPenetrationDepth = 0.1f;
        b.m_shape = &box;
        b.m_motion = &motionB;
        b.m_allowedPenetrationDepth = 0.2f; // the pair uses the smaller
        quality.m_dropContactsDistance = 0.2f;
        quality.m_refreshOnlyDistance = 0.15f;
        quality.m_newPointDistance = 0.25f;
        quality.m_newPointDistanceFourVertex = 0.25f;
        quality.m_useContinuousPhysics = 1;
        quality.m_toiDistanceFactor = -0.6f; // b1 = min(-0.06, w - 0.02)
        quality.m_toiExtraDistanceFactor = -0.2f;
        quality.m_toiTargetFactor = -0.3f; // b2 = min(-0.03, w - 0.014)
        quality.m_toiTargetExtraFactor = -0.14f;
        quality.m_timeFactorA = 0.001f;
        quality.m_timeFactorB = 0.0001f;
        quality.m_toiAccuracyFactor = 0.042f; // accuracy 0.0042
        quality.m_timeFactorC = 0.0001f;
        input.m_tolerance = 0.3f;
        input.m_stepInfo = {kGskfStart, kGskfStart + kGskfDt, kGskfDt, 1.0f / kGskfDt};
        input.m_collisionQualityInfo = &quality;
    }
    static void place(hkMotionState& m, float x0, float x1)
    {
        const hkQuaternion q(0, 0, 0, 1);
        m.initMotionState(hkVector4(x1, 0, 0), q); // the body stands at the end of the step
        m.m_sweptTransform.m_centerOfMass0.set(x0, 0, 0, kGskfStart);
        m.m_sweptTransform.m_centerOfMass1.set(x1, 0, 0, 1.0f / kGskfDt);
        m.m_deltaAngle.setZero4();
        m.m_objectRadius = 0.9f;
    }
};
} // namespace

TEST(GskfAgent, FreshAndInvalidatedAgentsRunTheManifoldStep)
{
    collide_test::ThreadMemoryScope tm;
    BoxPair p(2.0f, 0.0f); // far apart: only the manifold step would look
    auto* agent = static_cast<hkpGskfAgent*>(hkpGskfAgent::createGskfAgent(p.a, p.b, p.input, &p.mgr));
    EXPECT_EQ(agent->m_separatingNormal.v[3], -1.0f);
    EXPECT_EQ(agent->m_separatingNormalTime, -1.0f);
    EXPECT_EQ(agent->m_allowedPenetrationDepth, 0.1f);
    agent->collide(p.a, p.b, p.input, p.output);
    EXPECT_EQ(agent->m_separatingNormalTime, kGskfStart + kGskfDt); // the manifold step ran
    EXPECT_NEAR(agent->m_separatingNormal.v[3], 2.0f, 1e-5f);
    EXPECT_NEAR(agent->m_separatingNormal.v[0], -1.0f, 1e-5f);

    // a later step (a gap in time): the projected distance stays above the tolerance, nothing runs
    p.input.m_stepInfo = {kGskfStart + 1.0f, kGskfStart + 1.0f + kGskfDt, kGskfDt, 1.0f / kGskfDt};
    BoxPair::place(p.motionB, 3.0f, 2.9f);
    agent->collide(p.a, p.b, p.input, p.output);
    EXPECT_EQ(agent->m_separatingNormalTime, kGskfStart + kGskfDt);
    EXPECT_NEAR(agent->m_separatingNormal.v[3], 1.9f, 1e-5f); // lowered by the approach

    // shiftTime with another old time invalidates; the next collide runs the manifold step
    agent->shiftTime(5.0f, 6.0f, p.input);
    EXPECT_EQ(agent->m_separatingNormal.v[3], 0.0f);
    EXPECT_EQ(agent->m_separatingNormalTime, -1.0f);
    agent->collide(p.a, p.b, p.input, p.output);
    EXPECT_EQ(agent->m_separatingNormalTime, kGskfStart + 1.0f + kGskfDt);
    agent->invalidateTim(p.input);
    EXPECT_EQ(agent->m_separatingNormal.v[3], 0.0f);
    EXPECT_EQ(agent->m_separatingNormalTime, -1.0f);
    p.input.m_stepInfo = {kGskfStart + 3.0f, kGskfStart + 3.0f + kGskfDt, kGskfDt, 1.0f / kGskfDt};
    agent->collide(p.a, p.b, p.input, p.output); // distance 0 is within the tolerance: manifold
    EXPECT_EQ(agent->m_separatingNormalTime, kGskfStart + 3.0f + kGskfDt);
    agent->invalidateTim(p.input);
    agent->shiftTime(-1.0f, 7.0f, p.input); // matching old time: rebased
    EXPECT_EQ(agent->m_separatingNormalTime, 7.0f);

    hkpConstraintOwner owner;
    agent->cleanup(owner);
}

TEST(GskfAgent, TouchingBoxesGetPointsAndGiveEveryIdBack)
{
    collide_test::ThreadMemoryScope tm;
    BoxPair p(0.05f, 0.0f);
    auto* agent = static_cast<hkpGskfAgent*>(hkpGskfAgent::createGskfAgent(p.a, p.b, p.input, &p.mgr));
    for (int step = 0; step < 3; ++step) {
        p.output.reset();
        agent->collide(p.a, p.b, p.input, p.output);
        EXPECT_GE(p.output.getNumContactPoints(), 1) << step;
        EXPECT_LE(agent->m_manifold.getNumPoints(), 4);
    }
    // commitPoint with no point lacking an id changes nothing
    const hkpGskPointManifold before = agent->m_manifold;
    agent->commitPoint(77);
    EXPECT_EQ(std::memcmp(&before, &agent->m_manifold, sizeof(before)), 0);
    hkpConstraintOwner owner;
    agent->cleanup(owner);
    EXPECT_EQ(p.mgr.added.size(), p.mgr.removed.size());
}

TEST(GskfAgent, WithoutContactManagerTheBaseAgentAnswersQueries)
{
    collide_test::ThreadMemoryScope tm;
    BoxPair p(0.05f, 0.0f);
    hkpCollisionAgent* agent = hkpGskfAgent::createGskfAgent(p.a, p.b, p.input, nullptr);
    EXPECT_EQ(dynamic_cast<hkpGskfAgent*>(agent), nullptr);
    hkpConstraintOwner owner;
    agent->cleanup(owner);
}

TEST(PredGskfAgent, ChoosesDropRefreshTimeOfImpactOrManifoldByDistance)
{
    collide_test::ThreadMemoryScope tm;
    // P = 0.1: drop above 0.2 (and 0.05), refresh above 0.15, TOI search below b1 = -0.06
    struct Case {
        float gap0, approach; // projected distance d = gap0 - approach
        bool dropped, toiSearched, manifold;
    };
    const Case cases[] = {
        {0.50f, 0.25f, true, false, false},  // d 0.25
        {0.45f, 0.25f, false, false, false}, // d 0.20: not above the drop distance; refresh only
        {0.40f, 0.25f, false, false, true},  // d 0.15: not above refresh-only: manifold
        {0.20f, 0.26f, false, false, true},  // d -0.06: not below b1
        {0.30f, 0.40f, false, true, true},   // d -0.10: TOI search (the path crosses b2), then manifold
    };
    for (const Case& c : cases) {
        BoxPair p(c.gap0, c.approach);
        auto* agent = static_cast<hkpPredGskfAgent*>(hkpPredGskfAgent::createPredGskfAgent(p.a, p.b, p.input, &p.mgr));
        agent->m_separatingNormalTime = kGskfStart; // known at the start of this step
        agent->m_separatingNormal.set(-1, 0, 0, c.gap0);
        agent->collide(p.a, p.b, p.input, p.output);
        const float d = c.gap0 - c.approach;
        EXPECT_EQ(agent->m_separatingNormalTime, kGskfStart + kGskfDt) << d;
        EXPECT_EQ(p.mgr.toiCalls > 0, c.toiSearched) << d;
        EXPECT_EQ(p.output.getNumContactPoints() > 0, c.manifold) << d;
        if (!c.manifold && !c.toiSearched) {
            EXPECT_NEAR(agent->m_separatingNormal.v[3], d, 1e-5f) << d;
        }
        if (c.toiSearched) {
            EXPECT_NEAR((p.output.m_toi.m_time - kGskfStart) / kGskfDt, (0.30f + 0.03f) / 0.40f, 0.005f / 0.40f) << d;
        }
        hkpConstraintOwner owner;
        agent->cleanup(owner);
        EXPECT_EQ(p.mgr.added.size(), p.mgr.removed.size()) << d;
    }
}

TEST(PredGskfAgent, WithoutADropDistanceAPairIsDroppedAboveHalfTheAllowedPenetration)
{
    collide_test::ThreadMemoryScope tm;
    // With no drop distance, the pair is dropped only when its projected distance d is above
    // half the allowed penetration (P = 0.1): 0.06 drops, 0.04 goes on to the manifold.
    struct Case {
        float gap0, approach;
        bool dropped;
    };
    const Case cases[] = {{0.30f, 0.24f, true}, {0.30f, 0.26f, false}};
    for (const Case& c : cases) {
        const float d = c.gap0 - c.approach;
        BoxPair p(c.gap0, c.approach);
        p.quality.m_dropContactsDistance = 0.0f;
        auto* agent = static_cast<hkpPredGskfAgent*>(hkpPredGskfAgent::createPredGskfAgent(p.a, p.b, p.input, &p.mgr));
        agent->m_separatingNormalTime = kGskfStart;
        agent->m_separatingNormal.set(-1, 0, 0, c.gap0);
        agent->collide(p.a, p.b, p.input, p.output);
        EXPECT_EQ(p.output.getNumContactPoints() == 0, c.dropped) << d;
        EXPECT_EQ(p.mgr.toiCalls, 0) << d;
        if (c.dropped) {
            EXPECT_NEAR(agent->m_separatingNormal.v[3], d, 1e-5f);
        }
        hkpConstraintOwner owner;
        agent->cleanup(owner);
    }
}

TEST(PredGskfAgent, FarPairKeepsNoPointsAndOnlyLowersItsDistance)
{
    collide_test::ThreadMemoryScope tm;
    BoxPair p(0.05f, 0.0f);
    auto* agent = static_cast<hkpPredGskfAgent*>(hkpPredGskfAgent::createPredGskfAgent(p.a, p.b, p.input, &p.mgr));
    agent->collide(p.a, p.b, p.input, p.output); // first step: normal at the start, manifold
    ASSERT_GT(agent->m_manifold.getNumPoints(), 0);
    // B is 1 away and closes in by 0.1 per step: every step drops to nothing and lowers the distance
    agent->m_separatingNormal.set(-1, 0, 0, 1.0f);
    for (int step = 1; step <= 3; ++step) {
        const float t0 = kGskfStart + step * kGskfDt;
        p.input.m_stepInfo = {t0, t0 + kGskfDt, kGskfDt, 1.0f / kGskfDt};
        const float x0 = 2.0f - 0.1f * float(step - 1);
        BoxPair::place(p.motionB, x0, x0 - 0.1f);
        p.motionB.m_sweptTransform.m_centerOfMass0.v[3] = t0;
        agent->m_separatingNormalTime = t0; // a continuous run of steps
        p.output.reset();
        agent->collide(p.a, p.b, p.input, p.output);
        EXPECT_EQ(agent->m_manifold.getNumPoints(), 0) << step;
        EXPECT_EQ(p.output.getNumContactPoints(), 0) << step;
        EXPECT_NEAR(agent->m_separatingNormal.v[3], 1.0f - 0.1f * float(step), 1e-5f) << step;
    }
    EXPECT_EQ(p.mgr.added.size(), p.mgr.removed.size());
    hkpConstraintOwner owner;
    agent->cleanup(owner);
}

TEST(GskfAgent, ADeferrablePointIsNeverRecordedWithAStackAddress)
{
    collide_test::ThreadMemoryScope tm;
    // Deferred ids need an owning stream entry; the object agent has none and passes null, so
    // the point takes its id from the manager at once and the pending record stays empty.
    BoxPair p(0.05f, 0.0f);
    hkpSphereShape ball(0.5f); // a vertex-vertex pair, whose id may be deferred
    p.a.m_shape = &ball;
    p.b.m_shape = &ball;
    p.input.m_enableDeprecatedWelding = true;
    hkpPendingContacts pending;
    p.output.m_potentialContacts = &pending;
    auto* agent = static_cast<hkpGskfAgent*>(hkpGskfAgent::createGskfAgent(p.a, p.b, p.input, &p.mgr));
    agent->collide(p.a, p.b, p.input, p.output);
    ASSERT_EQ(p.output.getNumContactPoints(), 1);
    EXPECT_EQ(pending.getNumPending(), 0);
    EXPECT_EQ(p.mgr.reserveCalls, 0);
    EXPECT_EQ(p.mgr.added.size(), 1u);
    EXPECT_NE(p.output.m_contactPoints[0].m_contactPointId, HK_INVALID_CONTACT_POINT);
    hkpConstraintOwner owner;
    agent->cleanup(owner);
}

TEST(GskBaseAgent, QueriesAnswerThroughTheSolver)
{
    collide_test::ThreadMemoryScope tm;
    struct Case {
        float gap;
        bool penetrating;
        bool point; // within the tolerance 0.3
    };
    for (const Case c : {Case{0.05f, false, true}, Case{-0.1f, true, true}, Case{1.0f, false, false}}) {
        BoxPair p(c.gap, 0.0f);
        hkpCollisionAgent* agent = hkpGskfAgent::createGskfAgent(p.a, p.b, p.input, &p.mgr);
        hkpFlagCdBodyPairCollector member, statics;
        agent->getPenetrations(p.a, p.b, p.input, member);
        hkpGskBaseAgent::staticGetPenetrations(p.a, p.b, p.input, statics);
        EXPECT_EQ(member.hasHit(), c.penetrating) << c.gap;
        EXPECT_EQ(statics.hasHit(), c.penetrating) << c.gap;
        AllPointsCollector mine, once;
        agent->getClosestPoints(p.a, p.b, p.input, mine);
        hkpGskBaseAgent::staticGetClosestPoints(p.a, p.b, p.input, once);
        if (c.penetrating) {
            ASSERT_EQ(once.points.size(), 1u) << c.gap;
            EXPECT_NEAR(once.points[0].m_contact.getDistance(), c.gap, 1e-4f);
            hkpConstraintOwner owner;
            agent->cleanup(owner);
            continue;
        }
        ASSERT_EQ(mine.points.size(), c.point ? 1u : 0u) << c.gap;
        ASSERT_EQ(once.points.size(), c.point ? 1u : 0u) << c.gap;
        if (c.point) {
            for (const auto* pts : {&mine.points, &once.points}) {
                const hkContactPoint& cp = (*pts)[0].m_contact;
                EXPECT_NEAR(cp.getDistance(), c.gap, 1e-5f);
                EXPECT_NEAR(cp.m_separatingNormal.v[0], -1.0f, 1e-5f);
                EXPECT_NEAR(cp.m_position.v[0], 1.0f + c.gap - 0.5f, 1e-5f); // on B's surface
            }
        }
        hkpConstraintOwner owner;
        agent->cleanup(owner);
    }
}
