/*
 * Runs the capsule-capsule agent through the dispatcher and checks which of its three contact
 * slots produce points and which ids they carry. Slot 0 is the closest pair; slots 1 and 2 are end
 * pairs that appear only while the axes are nearly parallel. The scripted manager numbers the ids
 * it grants from 0, so the expected ids show the order in which slots asked.
 */
#include <gtest/gtest.h>

#include "physics/agents/agent/hkpCapsuleCapsuleAgent.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/agents/PrimitiveAgentTestSupport.h"

using namespace agents_test;
using collide_test::ThreadMemoryScope;

namespace {
// tm is declared before d, so it is constructed first and destroyed last.
class CapsuleAgents : public ::testing::Test {
protected:
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
};

hkTransform rotatedZ(float angle, float x, float y, float z)
{
    hkTransform t;
    t.m_rotation.setAxisAngle(hkVector4(0, 0, 1), angle);
    t.m_translation.set(x, y, z, 0);
    return t;
}
} // namespace

TEST_F(CapsuleAgents, SideBySideThreeSlotsThenTurningApartGivesBackTheEndSlots)
{
    hkpCapsuleShape a(hkVector4(-2, 0, 0), hkVector4(2, 0, 0), 0.3f);
    hkpCapsuleShape b(hkVector4(-2, 0, 0), hkVector4(2, 0, 0), 0.3f);
    // B lies under A, turned slightly about z and tilted so its closest pair is interior
    hkTransform tb;
    // The axis (0.1, 0, 1) is slightly longer than 1, hence the renormalize that follows.
    tb.m_rotation.setAxisAngle(hkVector4(0.1f, 0, 1), 0.08f);
    tb.m_rotation.renormalize();
    tb.m_translation.set(0.3f, 0, 0, 0);
    ShapeBody A(&a, translation(0, 0, 0.62f)), B(&b, tb);
    AgentRun run(d, A.body, B.body, 0.1f);
    auto out = run.collide(A.body, B.body);
    // The axes differ by about 0.08 radians, a squared sine near 0.006, so both end pairs join the
    // closest pair. The gap is about 0.62 - 0.6 = 0.02, well inside the tolerance.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].m_contactPointId, 0);
    EXPECT_EQ(out[1].m_contactPointId, 1);
    EXPECT_EQ(out[2].m_contactPointId, 2);
    for (const auto& p : out) {
        EXPECT_GT(p.m_contact.m_separatingNormal.v[2], 0.95f);
        EXPECT_LT(p.m_contact.getDistance(), 0.1f);
    }
    // turned to a right angle: only the closest pair remains, keeping its id
    B.t = rotatedZ(1.5707963f, 0.3f, 0, 0);
    out = run.collide(A.body, B.body);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_contactPointId, 0);
    EXPECT_EQ(run.mgr.removed, (std::vector<hkContactPointId>{1, 2}));
    // Cleanup returns only id 0, since 1 and 2 went back during the second collide.
    EXPECT_EQ(run.cleanup(), std::vector<hkContactPointId>{0});
}

TEST_F(CapsuleAgents, CrossingCapsulesAndTheBounds)
{
    hkpCapsuleShape a(hkVector4(-1, 0, 0), hkVector4(1, 0, 0), 0.25f);
    hkpCapsuleShape b(hkVector4(-1, 0, 0), hkVector4(1, 0, 0), 0.25f);
    ShapeBody A(&a, translation(0, 0, 0.75f)), B(&b, rotatedZ(1.5707963f, 0, 0, 0));
    // gap 0.25 exactly at the tolerance: out of range everywhere
    AgentRun run(d, A.body, B.body, 0.25f);
    // 0.75, 0.25 and the radius sum 0.5 are exact in binary, so this really tests equality: a gap
    // equal to the tolerance yields no point. At 0.74 the gap is 0.24 and one appears.
    EXPECT_TRUE(run.collide(A.body, B.body).empty());
    EXPECT_TRUE(d.closestPoints(A.body, B.body, 0.25f).empty());
    A.setTranslation(0, 0, 0.74f);
    const auto out = run.collide(A.body, B.body);
    ASSERT_EQ(out.size(), 1u); // crossing: slot 0 only
    EXPECT_EQ(d.closestPoints(A.body, B.body, 0.25f).size(), 1u);
    // penetration is strict at rA + rB
    A.setTranslation(0, 0, 0.5f);
    EXPECT_FALSE(d.penetrates(A.body, B.body));
    A.setTranslation(0, 0, 0.49f);
    EXPECT_TRUE(d.penetrates(A.body, B.body));
}

TEST_F(CapsuleAgents, ARefusedSlotIsAskedAgainWhileTheOthersKeepTheirIds)
{
    hkpCapsuleShape a(hkVector4(-2, 0, 0), hkVector4(2, 0, 0), 0.3f);
    hkTransform tb;
    tb.m_rotation.setAxisAngle(hkVector4(0.1f, 0, 1), 0.08f);
    tb.m_rotation.renormalize();
    tb.m_translation.set(0.3f, 0, 0, 0);
    ShapeBody A(&a, translation(0, 0, 0.62f)), B(&a, tb);
    AgentRun run(d, A.body, B.body, 0.1f);
    // Answers are used in slot order: slot 0 granted, slot 1 refused, slot 2 granted.
    run.mgr.addAnswers = {true, false, true};
    auto out = run.collide(A.body, B.body);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].m_contactPointId, 0);
    EXPECT_EQ(out[1].m_contactPointId, 1); // slot 2's point, slot 1 refused
    out = run.collide(A.body, B.body);
    ASSERT_EQ(out.size(), 3u);
    // Output follows slot order, not id order, so the late grant for slot 1 puts id 2 between 0
    // and 1.
    EXPECT_EQ(out[1].m_contactPointId, 2); // slot 1 asked again
    EXPECT_EQ(out[2].m_contactPointId, 1);
    // Two grants in the first collide and one in the second; the refusal is not logged as added.
    EXPECT_EQ(run.mgr.added.size(), 3u);
}
