#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/agents/agent/hkpSymmetricAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/agents/AgentTestSupport.h"

using namespace agents_test;

namespace {
// Collide writes the given points and, when asked, a time of impact; remembers its bodies.
class ScriptedCollideAgent : public SpherePlaneAgent {
public:
    void collide(const hkpCdBody& a, const hkpCdBody& b, const hkpProcessCollisionInput&,
                 hkpProcessCollisionOutput& output) override
    {
        seenA = &a;
        seenB = &b;
        for (const hkContactPoint& p : points) {
            output.m_firstFreeContactPoint->m_contact = p;
            output.m_firstFreeContactPoint->m_contactPointId = 5;
            ++output.m_firstFreeContactPoint;
        }
        if (setToi) {
            output.m_toi.m_time = 0.25f;
            output.m_toi.m_contactPoint.m_separatingNormal.set(0, 1, 0, 0.5f);
            output.m_toi.m_gskCache = {{1, 2, 3, 0}, 1, 2, 0x31, 0};
        }
    }
    std::vector<hkContactPoint> points;
    bool setToi = false;
    const hkpCdBody* seenA = nullptr;
    const hkpCdBody* seenB = nullptr;
};

struct Bodies {
    hkpSphereShape sphere{1.0f};
    hkpSphereShape ground{0.0f};
    hkTransform ts = translation(0.25f, -0.5f, 3.0f);
    hkTransform tg = translation(0, 0, 0);
    hkpCollidable s, g;
    Bodies()
    {
        s.m_shape = &sphere;
        s.m_motion = &ts;
        g.m_shape = &ground;
        g.m_motion = &tg;
    }
};
} // namespace

TEST(SymmetricAgent, AFlippedPointComesBackOnTheOuterBsSurface)
{
    collide_test::ThreadMemoryScope tm;
    Bodies w;
    hkpSymmetricAgentLinearCast<SpherePlaneAgent> agent;
    hkpCollisionAgentInput input;
    input.m_tolerance = 10.0f;
    AllPointsCollector c;
    // outer (A = ground, B = sphere); the inner agent sees (sphere, ground) and reports the point
    // on the ground at distance 2
    agent.getClosestPoints(w.g, w.s, input, c);
    ASSERT_EQ(c.points.size(), 1u);
    const hkContactPoint& p = c.points[0].m_contact;
    EXPECT_EQ(p.m_position.v[0], 0.25f);
    EXPECT_EQ(p.m_position.v[1], -0.5f);
    EXPECT_EQ(p.m_position.v[2], 2.0f); // the sphere's lowest point
    EXPECT_EQ(p.m_separatingNormal.v[2], -1.0f);
    EXPECT_EQ(p.getDistance(), 2.0f);
    EXPECT_EQ(c.points[0].m_cdBodyA, &w.g);
    EXPECT_EQ(c.points[0].m_cdBodyB, &w.s);

    // the static form does the same
    AllPointsCollector c2;
    hkpSymmetricGetClosestPoints<SpherePlaneAgent::staticGetClosestPoints>(w.g, w.s, input, c2);
    ASSERT_EQ(c2.points.size(), 1u);
    EXPECT_EQ(0, std::memcmp(&c2.points[0].m_contact, &p, sizeof(p)));

    // penetrations: the pair is reported in the caller's order and earlyOut copied back
    w.ts = translation(0, 0, 0.5f);
    struct Pairs : hkpCdBodyPairCollector {
        void addCdBodyPair(const hkpCdBody& a, const hkpCdBody& b) override
        {
            first = &a;
            second = &b;
            m_earlyOut = true;
        }
        const hkpCdBody* first = nullptr;
        const hkpCdBody* second = nullptr;
    } pairs;
    agent.getPenetrations(w.g, w.s, input, pairs);
    EXPECT_EQ(pairs.first, &w.g);
    EXPECT_EQ(pairs.second, &w.s);
}

TEST(SymmetricAgent, FlippedCollideTurnsPointsAndTheTimeOfImpactBack)
{
    collide_test::ThreadMemoryScope tm;
    Bodies w;
    hkpSymmetricAgent<ScriptedCollideAgent> agent;
    hkContactPoint p;
    p.m_position.set(1, 2, 3, 0);
    p.m_separatingNormal.set(0, 0, 1, -0.5f);
    agent.points = {p, p};
    hkpProcessCollisionInput input;
    hkpProcessCollisionOutput output;
    // a point already in the output is not touched
    output.m_firstFreeContactPoint->m_contact = p;
    ++output.m_firstFreeContactPoint;
    const hkpProcessCollisionOutputToi toiBefore = output.m_toi;

    agent.collide(w.g, w.s, input, output);
    EXPECT_EQ(agent.seenA, &w.s);
    EXPECT_EQ(agent.seenB, &w.g);
    ASSERT_EQ(output.getNumContactPoints(), 3);
    EXPECT_EQ(output.m_contactPoints[0].m_contact.m_position.v[2], 3.0f);
    for (int i = 1; i < 3; ++i) {
        const hkContactPoint& q = output.m_contactPoints[i].m_contact;
        EXPECT_EQ(q.m_position.v[2], 2.5f);
        EXPECT_EQ(q.m_separatingNormal.v[2], -1.0f);
        EXPECT_EQ(q.getDistance(), -0.5f);
        EXPECT_EQ(output.m_contactPoints[i].m_contactPointId, 5);
    }
    // no new time of impact: the record is left as it was
    EXPECT_EQ(0, std::memcmp(&output.m_toi, &toiBefore, sizeof(toiBefore)));

    agent.setToi = true;
    output.reset();
    agent.collide(w.g, w.s, input, output);
    EXPECT_EQ(output.m_toi.m_time, 0.25f);
    EXPECT_EQ(output.m_toi.m_contactPoint.m_separatingNormal.v[1], -1.0f);
    EXPECT_EQ(output.m_toi.m_contactPoint.m_separatingNormal.v[3], 0.5f);
    const hkpGskVertexCache flipped = {{3, 2, 1, 0}, 2, 1, 0x13, 0};
    EXPECT_EQ(0, std::memcmp(&output.m_toi.m_gskCache, &flipped, sizeof(flipped)));
}

TEST(SymmetricAgent, FlippedCastsMoveAlongTheCallersPath)
{
    collide_test::ThreadMemoryScope tm;
    Bodies w;
    hkpCollisionDispatcher d;
    hkpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = hkpNullAgent::createNullAgent;
    f.m_getClosestPointsFunc = SpherePlaneAgent::staticGetClosestPoints;
    f.m_linearCastFunc = hkpIterativeLinearCastAgent::staticLinearCast;
    d.registerCollisionAgent(f, HK_SHAPE_SPHERE, HK_SHAPE_SPHERE);

    hkpCollisionAgentConfig config;
    hkpLinearCastCollisionInput input;
    input.m_dispatcher = &d;
    input.m_config = &config;
    // the ground (outer A) moves up by 4 towards the sphere at height 3 (radius 1): the inner cast
    // moves the sphere down by 4 and meets the ground at half the path
    input.setPathAndTolerance(hkVector4(0, 0, 4.0f), 0.1f);

    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        AllPointsCollector cast;
        if (form == 0) {
            hkpSymmetricAgentLinearCast<SpherePlaneAgent> agent;
            agent.linearCast(w.g, w.s, input, cast, nullptr);
        } else {
            hkpSymmetricAgentLinearCast<SpherePlaneAgent>::staticLinearCast(w.g, w.s, input, cast, nullptr);
        }
        ASSERT_EQ(cast.points.size(), 1u);
        const hkContactPoint& p = cast.points[0].m_contact;
        // form 0 iterates over the swapped closest points (the moved ground meets the sphere's
        // bottom); form 1 flips the inner hit on the ground (fraction 0.5) by path x fraction
        EXPECT_NEAR(p.getDistance(), 0.5f, 1e-5f);
        EXPECT_EQ(p.m_separatingNormal.v[2], -1.0f);
        EXPECT_NEAR(p.m_position.v[2], 2.0f, 1e-5f);
        EXPECT_EQ(p.m_position.v[0], 0.25f);
        EXPECT_EQ(cast.points[0].m_cdBodyA, &w.g);
        EXPECT_EQ(cast.points[0].m_cdBodyB, &w.s);
    }
}
