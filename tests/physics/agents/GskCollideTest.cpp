/*
 * Runs gskCollideWithManifold on pairs of convex shapes and checks the written points, the stored
 * manifold and the contact ids added or removed. GskPair keeps the vertex cache, flags, manifold
 * and contact manager from one step to the next, so a test moves a body, steps again and sees the
 * effect of earlier steps. The tests cover the distance limits, triangle welding, deferred ids,
 * and the growth and clearing of a manifold.
 */
#include <gtest/gtest.h>

#include "physics/agents/convex/hkpGskCollide.h"
#include "physics/agents/convex/hkpGskSolver.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/agents/PrimitiveAgentTestSupport.h"

using namespace agents_test;

namespace {
// A triangle whose welding answers as scripted.
class ScriptedWeldTriangle : public hkpTriangleShape {
public:
    using hkpTriangleShape::hkpTriangleShape;
    int answer = WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
    int calls = 0;
    int weldContactPoint(uint16_t*, uint8_t&, hkVector4&, const hkTransform*, const hkpConvexShape*,
                         const hkTransform*, hkVector4& n) const override
    {
        // The overridden method is const, so the cast is needed to count the call. It is valid
        // because the test's triangle itself is not a const object.
        ++const_cast<ScriptedWeldTriangle*>(this)->calls;
        if (answer == WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED) {
            // Replaces the direction but keeps the fourth component, where the normal carries the
            // distance.
            n.set(0, 0, 1, n.v[3]);
        }
        return answer;
    }
};

// Holds everything one pair needs across steps. The bodies are built on the addresses of ta and
// tb, so a test moves a body by assigning to the transform in place.
struct GskPair {
    const hkpShape* a;
    const hkpShape* b;
    hkTransform ta = translation(0, 0, 0), tb = translation(0, 0, 0);
    hkpCdBody bodyA{a, &ta}, bodyB{b, &tb};
    ScriptedContactMgr mgr;
    hkpConstraintOwner owner;
    hkpCollisionQualityInfo quality{};
    hkpProcessCollisionInput input;
    std::unique_ptr<hkpProcessCollisionOutput> output = std::make_unique<hkpProcessCollisionOutput>(&owner);
    hkpGskVertexCache cache{};
    hkpGskVertexCache flags{};
    hkpGskPointManifold manifold{};
    hkVector4 separatingNormal{0, 0, 0, 0};
    hkpAgentEntry entry{};
    hkpPendingContacts* pending = nullptr; // the output's record after each reset

    GskPair(const hkpShape* sa, const hkpShape* sb) : a(sa), b(sb)
    {
        bodyA = hkpCdBody(a, &ta);
        bodyB = hkpCdBody(b, &tb);
        // The limit for new points, 0.05, is below the tolerance, 0.1. At a gap between the two no
        // new point is made, but a stored one is kept, and the first test depends on that range.
        quality.m_newPointDistance = 0.05f;
        quality.m_newPointDistanceFourVertex = 0.05f;
        input.m_tolerance = 0.1f;
        input.m_collisionQualityInfo = &quality;
    }
    std::vector<hkpProcessCdPoint> step(hkpAgentEntry* owner = nullptr)
    {
        hkpAgent3Input ctx;
        ctx.m_bodyA = &bodyA;
        ctx.m_bodyB = &bodyB;
        ctx.m_input = &input;
        ctx.m_contactMgr = &mgr;
        // Computed again on each step, because tests change the transforms in between.
        ctx.m_aTb.setMulInverseMul(ta, tb);
        // An empty cache is set up on the first step alone; later steps go on from the vertices
        // found before.
        if (cache.m_numVerticesA == 0) {
            cache.init(static_cast<const hkpConvexShape*>(a), static_cast<const hkpConvexShape*>(b), ctx.m_aTb);
        }
        output->reset();
        output->m_potentialContacts = pending;
        gskCollideWithManifold(ctx, owner, flags, cache, manifold, separatingNormal, *output);
        // Copies the range from the first point to the first free slot, because the next step
        // resets the output.
        return std::vector<hkpProcessCdPoint>(&output->m_contactPoints[0], output->m_firstFreeContactPoint);
    }
};
} // namespace

TEST(GskCollide, StoredPointsAreAlwaysWrittenAndSeparationRemovesThem)
{
    collide_test::ThreadMemoryScope tm;
    hkpSphereShape s(0.25f);
    hkpBoxShape box(hkVector4(2, 2, 0.5f), 0.0f);
    GskPair p(&s, &box);
    // The height 0.77 less the half extent 0.5 and the radius 0.25 leaves the gap of 0.02, which
    // is below the new-point limit.
    p.ta = translation(0.3f, 0.2f, 0.77f); // gap 0.02
    auto out = p.step();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_contactPointId, 0);
    EXPECT_EQ(p.manifold.m_numPoints, 1);
    EXPECT_NEAR(p.separatingNormal.v[3], 0.02f, 1e-5f);
    // further than the new-point limit but within the tolerance: the stored point is written
    p.ta = translation(0.3f, 0.2f, 0.83f); // gap 0.08
    out = p.step();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_contactPointId, 0);
    EXPECT_NEAR(out[0].m_contact.getDistance(), 0.08f, 1e-5f);
    // Still a single addition: the point kept its id while moving from 0.02 to 0.08, instead of
    // being removed and added again.
    EXPECT_EQ(p.mgr.added.size(), 1u);
    // beyond the tolerance: every stored point goes, nothing is written
    p.ta = translation(0.3f, 0.2f, 1.5f);
    out = p.step();
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(p.manifold.m_numPoints, 0);
    EXPECT_EQ(p.mgr.removed, std::vector<hkContactPointId>{0});
    // The gap is 1.5 - 0.75 = 0.75, well beyond the tolerance.
    EXPECT_NEAR(p.separatingNormal.v[3], 0.75f, 1e-5f); // the normal is written in any case
}

// Uses a first pair to measure the computed distance, since rounding can keep it from being
// exactly 0.05, and then uses that same float as the limit for a second pair.
TEST(GskCollide, ANewPointAtExactlyTheLimitIsNotStored)
{
    collide_test::ThreadMemoryScope tm;
    hkpSphereShape s(0.25f);
    hkpBoxShape box(hkVector4(2, 2, 0.5f), 0.0f);
    GskPair probe(&s, &box);
    probe.ta = translation(0.3f, 0.2f, 0.8f);
    // With both limits at zero no point is stored for this positive gap, but the separating normal
    // still delivers the distance.
    probe.quality.m_newPointDistance = 0.0f;
    probe.quality.m_newPointDistanceFourVertex = 0.0f;
    probe.step();
    const float d = probe.separatingNormal.v[3];

    GskPair p(&s, &box);
    p.ta = probe.ta;
    // a sphere over a box face is a vertex-triangle pair: the four-vertex limit applies
    p.quality.m_newPointDistance = 1.0f;
    // The other limit is set to 1, so a point would be stored if that one were applied by mistake.
    p.quality.m_newPointDistanceFourVertex = d;
    EXPECT_TRUE(p.step().empty());
    EXPECT_EQ(p.manifold.m_numPoints, 0);
    EXPECT_TRUE(p.mgr.added.empty());
    // The next larger float is enough to let the point in, which shows that the comparison is
    // strictly less than.
    p.quality.m_newPointDistanceFourVertex = std::nextafter(d, 1.0f);
    EXPECT_EQ(p.step().size(), 1u);
    EXPECT_EQ(p.manifold.m_numPoints, 1);
}

// Steps through the three welding answers in turn with the bodies at rest, so changes in the
// points come from the answer alone.
TEST(GskCollide, ATriangleWeldThatRejectsRemovesAllPoints)
{
    collide_test::ThreadMemoryScope tm;
    hkpSphereShape s(0.25f);
    ScriptedWeldTriangle tri(hkVector4(-2, -2, 0), hkVector4(2, -2, 0), hkVector4(0, 2, 0));
    GskPair p(&s, &tri);
    // The triangle lies in the plane z = 0, so the gap is 0.27 - 0.25 = 0.02 and a point is
    // stored.
    p.ta = translation(0.1f, 0, 0.27f);
    ASSERT_EQ(p.step().size(), 1u);
    EXPECT_EQ(tri.calls, 1);
    tri.answer = hkpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED;
    ASSERT_EQ(p.step().size(), 1u);
    // The flag marks a normal changed by welding. It must be cleared once the contact is rejected,
    // as the last check expects.
    EXPECT_EQ(p.flags.m_gskFlags & HK_GSK_FLAG_WELDED, HK_GSK_FLAG_WELDED);
    tri.answer = hkpConvexShape::WELD_RESULT_REJECT_CONTACT_POINT;
    EXPECT_TRUE(p.step().empty());
    EXPECT_EQ(p.manifold.m_numPoints, 0);
    EXPECT_EQ(p.mgr.removed, std::vector<hkContactPointId>{0});
    EXPECT_EQ(p.flags.m_gskFlags & HK_GSK_FLAG_WELDED, 0);
}

TEST(GskCollide, DeferredIdsGoToThePendingRecordAfterAReservation)
{
    collide_test::ThreadMemoryScope tm;
    // sphere against sphere: a vertex-vertex pair, whose id may be deferred
    hkpSphereShape s(0.25f);
    hkpSphereShape box(0.5f);
    hkpPendingContacts pending;
    {
        GskPair p(&s, &box);
        p.ta = translation(0, 0, 0.77f);
        // This switch alone does not defer the id: the last block sets it too, but has no pending
        // record and gets an id at once.
        p.input.m_enableDeprecatedWelding = true;
        p.pending = &pending;
        const auto out = p.step(&p.entry);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].m_contactPointId, HK_INVALID_CONTACT_POINT);
        // The manager is asked for room now, although the id is not, so that the later request has
        // a place.
        EXPECT_EQ(p.mgr.reserveCalls, 1);
        EXPECT_TRUE(p.mgr.added.empty());
        ASSERT_EQ(pending.getNumPending(), 1);
        EXPECT_EQ(pending.m_pendingPoints[0].m_entry, &p.entry);
        EXPECT_EQ(pending.m_pendingPoints[0].m_agentData, &p.flags);
        // The record points into the pair's own output, entry and flags, so these must outlive its
        // use.
        EXPECT_EQ(pending.m_pendingPoints[0].m_contactPoint, &p.output->m_contactPoints[0]);
        ASSERT_EQ(pending.getNumReferences(), 1);
        EXPECT_EQ(pending.m_referencePoints[0], &p.output->m_contactPoints[0]);
    }
    // The pair of the first block is gone, and the record still holds pointers into it, so it is
    // emptied before being used again.
    pending.reset();
    {
        // a refused reservation takes the point out again: nothing counted
        GskPair p(&s, &box);
        p.ta = translation(0, 0, 0.77f);
        p.input.m_enableDeprecatedWelding = true;
        p.pending = &pending;
        p.mgr.reserveAnswers = {false};
        EXPECT_TRUE(p.step(&p.entry).empty());
        EXPECT_EQ(p.manifold.m_numPoints, 0);
        EXPECT_EQ(pending.getNumPending(), 0);
        EXPECT_EQ(pending.getNumReferences(), 0);
    }
    {
        // no pending record: the id is asked at once
        GskPair p(&s, &box);
        p.ta = translation(0, 0, 0.77f);
        p.input.m_enableDeprecatedWelding = true;
        const auto out = p.step(&p.entry);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].m_contactPointId, 0);
        EXPECT_EQ(p.manifold.getPoint(0).m_contactPointId, 0);
    }
}

TEST(GskCollide, ABoxRestingOnABoxBuildsUpToFourPoints)
{
    collide_test::ThreadMemoryScope tm;
    hkpBoxShape a(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
    hkpBoxShape b(hkVector4(3, 3, 0.5f), 0.0f);
    GskPair p(&a, &b);
    // The fixed seed makes the sequence of poses, and so the largest point count, repeatable.
    std::mt19937 rng(16);
    std::uniform_real_distribution<float> u(-0.03f, 0.03f);
    size_t most = 0;
    for (int i = 0; i < 200; ++i) {
        hkTransform t;
        t.m_rotation.setAxisAngle(hkVector4(1, 0, 0), u(rng));
        hkRotation r2;
        r2.setAxisAngle(hkVector4(0, 1, 0), u(rng));
        t.m_rotation.mul(r2);
        // The half extents add up to 1, so the centre stays about 0.01 above contact. Tilts of up
        // to 0.03 move the corners by about 0.015 per axis, so the nearest corner changes between
        // steps and the manifold can grow.
        t.m_translation.set(0, 0, 1.0f + 0.01f + u(rng) * 0.1f, 0);
        p.ta = t;
        const auto out = p.step();
        ASSERT_LE(out.size(), 4u);
        ASSERT_LE(p.manifold.m_numPoints, 4);
        most = std::max(most, out.size());
        for (const auto& q : out) {
            EXPECT_LT(q.m_contact.getDistance(), p.input.m_tolerance);
            EXPECT_TRUE(q.m_contact.m_separatingNormal.isNormalized3(1e-3f));
        }
    }
    // An upper bound alone would also pass with one point per step, so this asks for at least
    // three at some step.
    EXPECT_GE(most, 3u);
    // Ids added but not yet removed are the ones the manifold should still hold.
    std::set<hkContactPointId> held(p.mgr.added.begin(), p.mgr.added.end());
    for (hkContactPointId id : p.mgr.removed) {
        held.erase(id);
    }
    // Remembers where the removals of the steps end, so that the comparison covers just those made
    // by removeAllPoints. They must match the held ids: a leaked id or an unknown one makes the
    // sets differ.
    const size_t rb = p.mgr.removed.size();
    p.manifold.removeAllPoints(&p.mgr, &p.owner);
    EXPECT_EQ(std::set<hkContactPointId>(p.mgr.removed.begin() + long(rb), p.mgr.removed.end()), held);
}
