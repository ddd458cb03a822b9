#include <gtest/gtest.h>

#include "physics/agents/agent/hkpSphereBoxAgent.h"
#include "physics/agents/agent/hkpSphereCapsuleAgent.h"
#include "physics/agents/agent/hkpSphereSphereAgent.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/agents/PrimitiveAgentTestSupport.h"

using namespace agents_test;
using collide_test::ThreadMemoryScope;

namespace {
class SphereAgents : public ::testing::Test {
protected:
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
};
} // namespace

TEST_F(SphereAgents, CoincidentCentresSeparateAlongX)
{
    hkpSphereShape a(0.5f), b(0.25f);
    ShapeBody A(&a, translation(1, 2, 3)), B(&b, translation(1, 2, 3));
    const auto pts = d.closestPoints(A.body, B.body, 0.1f);
    ASSERT_EQ(pts.size(), 1u);
    const hkContactPoint& p = pts[0].m_contact;
    EXPECT_EQ(p.m_separatingNormal.v[0], 1.0f);
    EXPECT_EQ(p.m_separatingNormal.v[1], 0.0f);
    EXPECT_EQ(p.getDistance(), -0.75f);
    EXPECT_EQ(p.m_position.v[0], 1.25f);
    EXPECT_EQ(p.m_position.v[1], 2.0f);
    EXPECT_EQ(pts[0].m_cdBodyA, &A.body);
    EXPECT_EQ(pts[0].m_cdBodyB, &B.body);

    // radius 0 at the same place: no penetration (0 < 0 fails), a point at distance 0
    hkpSphereShape z0(0.0f), z1(0.0f);
    ShapeBody Z0(&z0, translation(0, 0, 0)), Z1(&z1, translation(0, 0, 0));
    EXPECT_FALSE(d.penetrates(Z0.body, Z1.body));
    AgentRun run(d, Z0.body, Z1.body, 0.01f);
    const auto out = run.collide(Z0.body, Z1.body);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_contact.getDistance(), 0.0f);
}

TEST_F(SphereAgents, BoundsOfTheRangeAndOfPenetration)
{
    // Distances exactly at the bound: sphere-sphere and sphere-capsule drop the point, sphere-box
    // keeps it (its test is distance <= tolerance); penetration is strict for all three.
    hkpSphereShape s(0.5f);
    hkpSphereShape s2(0.5f);
    const hkVector4 ca(0, 0, -1), cb(0, 0, 1);
    hkpCapsuleShape cap(ca, cb, 0.5f);
    hkpBoxShape box(hkVector4(1, 1, 1), 0.5f);
    struct Case {
        const hkpShape* b;
        float x;         // sphere centre x with B at the origin
        float tolerance;
        bool point, penetrates;
    } cases[] = {
        {&s2, 1.25f, 0.25f, false, false}, {&s2, 1.0f, 0.25f, true, false}, {&s2, 0.999f, 0.0f, true, true},
        {&cap, 1.25f, 0.25f, false, false}, {&cap, 1.0f, 0.25f, true, false},
        {&box, 2.25f, 0.25f, true, false},  {&box, 2.2501f, 0.25f, false, false}, {&box, 2.0f, 0.0f, true, false},
        {&box, 1.999f, 0.0f, true, true},
    };
    for (const Case& c : cases) {
        ShapeBody A(&s, translation(c.x, 0, 0)), B(c.b, translation(0, 0, 0));
        SCOPED_TRACE(testing::Message() << "type " << c.b->getType() << " x " << c.x);
        EXPECT_EQ(d.closestPoints(A.body, B.body, c.tolerance).size(), c.point ? 1u : 0u);
        EXPECT_EQ(d.penetrates(A.body, B.body), c.penetrates);
        AgentRun run(d, A.body, B.body, c.tolerance);
        EXPECT_EQ(run.collide(A.body, B.body).size(), c.point ? 1u : 0u);
    }
}

TEST_F(SphereAgents, IdSlotProtocol)
{
    hkpSphereShape a(0.5f), b(0.5f);
    ShapeBody A(&a, translation(0.9f, 0, 0)), B(&b, translation(0, 0, 0));
    AgentRun run(d, A.body, B.body, 0.1f);
    run.mgr.nextId = 40;

    // refused: nothing written, slot empty; asked again next step
    run.mgr.addAnswers = {false};
    EXPECT_TRUE(run.collide(A.body, B.body).empty());
    EXPECT_TRUE(run.mgr.added.empty());
    auto out = run.collide(A.body, B.body);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_contactPointId, 40);
    // kept while in range, without asking again
    A.setTranslation(1.05f, 0, 0);
    out = run.collide(A.body, B.body);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_contactPointId, 40);
    EXPECT_EQ(run.mgr.added.size(), 1u);
    // out of range: given back with the output's constraint owner
    A.setTranslation(1.1f, 0, 0);
    EXPECT_TRUE(run.collide(A.body, B.body).empty());
    ASSERT_EQ(run.mgr.removed.size(), 1u);
    EXPECT_EQ(run.mgr.removed[0], 40);
    EXPECT_EQ(run.mgr.removeOwners[0], &run.owner);
    // back in range: a new id; cleanup gives back exactly that one
    A.setTranslation(1.0f, 0, 0);
    EXPECT_EQ(run.collide(A.body, B.body).size(), 1u);
    EXPECT_EQ(run.cleanup(), std::vector<hkContactPointId>{41});
}

TEST_F(SphereAgents, CleanupWithoutPointsCallsNothingAndAFullOutputHoldsNoId)
{
    hkpSphereShape a(0.5f), b(0.5f);
    ShapeBody A(&a, translation(0.9f, 0, 0)), B(&b, translation(0, 0, 0));
    {
        AgentRun run(d, A.body, B.body, 0.1f);
        EXPECT_TRUE(run.cleanup().empty());
    }
    AgentRun run(d, A.body, B.body, 0.1f);
    EXPECT_EQ(run.collide(A.body, B.body).size(), 1u);
    // an output filled by other pairs: the point cannot be listed, so its id is given back
    run.output->m_firstFreeContactPoint = &run.output->m_contactPoints[hkpProcessCollisionOutput::MAX_CONTACT_POINTS];
    run.agent->collide(A.body, B.body, run.input, *run.output);
    EXPECT_EQ(run.mgr.removed, std::vector<hkContactPointId>{0});
    EXPECT_TRUE(run.cleanup().empty());
}

TEST_F(SphereAgents, CentreOnTheCapsuleAxis)
{
    hkpSphereShape s(0.25f);
    struct Case {
        hkVector4 a, b, n;
    } cases[] = {
        {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}},  // axis +x: i = x, j = z
        {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}},  // axis +y: i = y, j = z
        {{0, 0, -1}, {0, 0, 2}, {0, 1, 0}},   // axis +z: i = y, j = z
        {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},    // zero length: any unit direction, here +x
    };
    for (const Case& c : cases) {
        hkpCapsuleShape cap(c.a, c.b, 0.5f);
        ShapeBody A(&s, translation(0, 0, 0)), B(&cap, translation(0, 0, 0));
        const auto pts = d.closestPoints(A.body, B.body, 0.0f);
        ASSERT_EQ(pts.size(), 1u);
        const hkContactPoint& p = pts[0].m_contact;
        EXPECT_FLOAT_EQ(p.getDistance(), -0.75f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(p.m_separatingNormal.v[i], c.n.v[i]) << i;
            EXPECT_FLOAT_EQ(p.m_position.v[i], 0.5f * c.n.v[i]) << i; // on the capsule's surface
        }
    }
}

TEST_F(SphereAgents, CentreInsideTheBox)
{
    hkpSphereShape s(0.25f);
    struct Case {
        hkVector4 half;
        hkVector4 centre;
        int axis;
        float sign, distance;
    } cases[] = {
        {{1, 2, 3}, {0, 0, 0}, 0, 1, -(1 + 0.5f + 0.25f)},     // smallest half extent
        {{2, 1, 1}, {0, 0, 0}, 2, 1, -(1 + 0.5f + 0.25f)},     // tie of y and z: the later axis
        {{1, 1, 1}, {0, 0, 0}, 2, 1, -(1 + 0.5f + 0.25f)},     // three-way tie: z
        {{1, 2, 3}, {0, -1.5f, 0}, 1, -1, -(0.5f + 0.5f + 0.25f)}, // nearest face below
        {{1, 2, 3}, {0, 0, 3}, 2, 1, -(0.5f + 0.25f)},         // exactly on a face: inside
    };
    for (const Case& c : cases) {
        hkpBoxShape box(c.half, 0.5f);
        hkTransform tb;
        tb.m_rotation.setAxisAngle(hkVector4(0, 0, 1), 1.5707963f); // box x = world y, box y = world -x
        tb.m_translation.set(5, 0, 0, 0);
        hkVector4 centre;
        centre.setTransformedPos(tb, c.centre);
        ShapeBody A(&s, translation(centre.v[0], centre.v[1], centre.v[2])), B(&box, tb);
        const auto pts = d.closestPoints(A.body, B.body, 0.0f);
        ASSERT_EQ(pts.size(), 1u);
        const hkContactPoint& p = pts[0].m_contact;
        EXPECT_NEAR(p.getDistance(), c.distance, 1e-5f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p.m_separatingNormal.v[i], c.sign * tb.m_rotation.getColumn(c.axis).v[i], 1e-6f);
        }
        EXPECT_TRUE(d.penetrates(A.body, B.body));
    }
}

TEST_F(SphereAgents, BeyondABoxCorner)
{
    hkpSphereShape s(0.25f);
    hkpBoxShape box(hkVector4(1, 2, 3), 0.5f);
    ShapeBody A(&s, translation(2, 3, 4)), B(&box, translation(0, 0, 0));
    const auto pts = d.closestPoints(A.body, B.body, 1.0f);
    ASSERT_EQ(pts.size(), 1u);
    const float r3 = std::sqrt(3.0f);
    const hkContactPoint& p = pts[0].m_contact;
    EXPECT_NEAR(p.m_separatingNormal.v[0], 1 / r3, 1e-6f);
    EXPECT_NEAR(p.m_separatingNormal.v[1], 1 / r3, 1e-6f);
    EXPECT_NEAR(p.getDistance(), r3 - 0.75f, 1e-6f);
    EXPECT_NEAR(p.m_position.v[0], 1 + 0.5f / r3, 1e-6f); // the corner grown by the box's radius
}
