/*
 * Checks the box-box agent in three ways: its penetration answer against a separating-axis
 * computation in doubles, its resting contacts against the GSK agent, and its manifold while one
 * box moves through the other. The helpers supply random boxes, the reference separation and the
 * invariant check, and the two tests that keep an agent alive run that check after a collide. The
 * contact manager's log of added and removed ids is the shared record: what it still counts as
 * held must equal what the manifold holds. Seeds are fixed, so a failing pair can be reproduced
 * from its printed index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "physics/agents/PrimitiveAgentTestSupport.h"
#include "physics/agents/agent/hkpBoxBoxAgent.h"
#include "physics/agents/agent/hkpGskfAgent.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/shape/hkpBoxShape.h"

// The box-box agent against independent references: its penetration query against a double-precision separating-axis
// test, its resting contacts against the convex agent, and its manifold's bookkeeping over random motion.

using namespace agents_test;
using collide_test::ThreadMemoryScope;

namespace {

float uni(std::mt19937& rng, float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

hkVector4 randomExtents(std::mt19937& rng, float lo, float hi)
{
    return hkVector4(uni(rng, lo, hi), uni(rng, lo, hi), uni(rng, lo, hi));
}

// The largest separation of two boxes (grown by their radii) over the 15 axes, in double precision; near-parallel edge
// pairs (whose axis the face axes cover) are skipped.
double maxSeparation(const hkTransform& tA, const hkVector4& eA, const hkTransform& tB, const hkVector4& eB)
{
    D3 a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = D3(tA.m_rotation.getColumn(k));
        b[k] = D3(tB.m_rotation.getColumn(k));
    }
    const D3 d = D3(tB.m_translation) - D3(tA.m_translation);
    // Signed gap along a unit axis: the centre distance projected on it, minus both boxes'
    // projected half extents. With half extents of 1 and centres 3 apart along a shared axis it
    // gives 3 - (1 + 1) = 1; with centres 1.5 apart it gives -0.5, an overlap.
    auto separation = [&](const D3& axis) {
        double r = 0;
        for (int k = 0; k < 3; ++k) {
            r += eA.v[k] * std::fabs(a[k].dot(axis)) + eB.v[k] * std::fabs(b[k].dot(axis));
        }
        return std::fabs(d.dot(axis)) - r;
    };
    // The maximum is what decides, since one axis with a positive gap already proves the boxes
    // apart. For overlapping boxes every value is negative and the maximum is the shallowest
    // overlap.
    double best = -1e30;
    for (int k = 0; k < 3; ++k) {
        best = std::max(best, separation(a[k]));
        best = std::max(best, separation(b[k]));
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const D3 axis = a[i].cross(b[j]);
            const double len = axis.len();
            // The columns are unit vectors, so len is the sine of the angle between the edges. The
            // axis is scaled to unit length below, because otherwise its gap could not be compared
            // with those of the face axes, and a tiny len would magnify rounding noise.
            if (len > 1e-3) {
                best = std::max(best, separation(axis * (1.0 / len)));
            }
        }
    }
    return best;
}

hkVector4 grown(const hkpBoxShape& box)
{
    const hkVector4& h = box.getHalfExtents();
    const float r = box.getRadius();
    return hkVector4(h.v[0] + r, h.v[1] + r, h.v[2] + r);
}

// The manifold's bookkeeping after a step: at most 8 entries, numFacePoints right, each id held once, the output
// listing the entries in order, and the manager holding exactly these ids.
void expectManifoldInvariants(const hkpBoxPairManifold& m, const std::vector<hkpProcessCdPoint>& points,
                              const std::multiset<hkContactPointId>& live, float tolerance)
{
    // Asserted before the loops use the count as an index. A failed ASSERT here leaves only this
    // helper, so a caller that wants to stop must test for failure itself.
    ASSERT_LE(m.m_numPoints, 8);
    int faces = 0;
    std::set<hkContactPointId> ids;
    for (int i = 0; i < m.m_numPoints; ++i) {
        faces += m.m_points[i].m_featureA <= 6 ? 1 : 0;
        EXPECT_TRUE(ids.insert(m.m_points[i].m_contactPointId).second) << "id held twice";
        for (int j = 0; j < i; ++j) {
            EXPECT_FALSE(m.m_points[i].sameFeatures(m.m_points[j])) << "feature pair held twice";
        }
    }
    EXPECT_EQ(m.m_numFacePoints, faces);
    // Equal sizes must hold before the loop below indexes the manifold by output position.
    ASSERT_EQ(points.size(), size_t(m.m_numPoints));
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].m_contactPointId, m.m_points[i].m_contactPointId);
        EXPECT_LE(points[i].m_contact.getDistance(), tolerance + 1e-5f);
        EXPECT_NEAR(points[i].m_contact.m_separatingNormal.length3(), 1.0f, 1e-4f);
    }
    // Compared as multisets so that an id the manager counts twice, or one the manifold dropped
    // without giving back, shows up as a difference.
    EXPECT_EQ(std::multiset<hkContactPointId>(ids.begin(), ids.end()), live);
}

// Ids the scripted manager handed out and did not get back.
std::multiset<hkContactPointId> liveIds(const ScriptedContactMgr& mgr)
{
    std::multiset<hkContactPointId> live(mgr.added.begin(), mgr.added.end());
    for (hkContactPointId id : mgr.removed) {
        auto it = live.find(id);
        EXPECT_NE(it, live.end()) << "id " << id << " given back but not held";
        if (it != live.end()) {
            // Erasing by iterator removes one occurrence; erasing by value would drop every equal
            // id. Added 0, 1, 2 and removed 1 leaves 0 and 2.
            live.erase(it);
        }
    }
    return live;
}

} // namespace

TEST(BoxBoxReference, PenetrationsAgreeWithDoubleSeparatingAxes)
{
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
    std::mt19937 rng(20261217);
    int reported = 0, checked = 0;
    for (int n = 0; n < 4000; ++n) {
        hkpBoxShape boxA(randomExtents(rng, 0.1f, 1.5f), uni(rng, 0.0f, 0.05f));
        hkpBoxShape boxB(randomExtents(rng, 0.1f, 1.5f), uni(rng, 0.0f, 0.05f));
        ShapeBody a(&boxA, randomTransform(rng, 1.0f)), b(&boxB, randomTransform(rng, 1.0f));
        const float tolerance = uni(rng, 0.0f, 0.1f);
        const double sep = maxSeparation(a.t, grown(boxA), b.t, grown(boxB));
        if (std::fabs(sep - tolerance) < 1e-3) {
            continue; // too close to the boundary for single precision to decide
        }
        // The tolerance counts as reach, so a hit is wanted for boxes that are slightly apart:
        // separation 0.03 with tolerance 0.05 is a hit, 0.08 is not.
        const bool want = sep <= tolerance;
        hkpCollisionAgentInput input;
        input.m_dispatcher = &d.dispatcher;
        input.m_tolerance = tolerance;
        hkpFlagCdBodyPairCollector collector;
        d.funcs(a.body, b.body).m_getPenetrationsFunc(a.body, b.body, input, collector);
        ASSERT_EQ(collector.hasHit(), want) << "pair " << n << " separation " << sep << " tolerance " << tolerance;
        reported += want ? 1 : 0;
        ++checked;
    }
    // both answers must occur often for the comparison to mean anything
    EXPECT_GT(reported, 500);
    // Skipped boundary pairs never reach checked, so this difference is exactly the number of
    // pairs where no hit was wanted.
    EXPECT_GT(checked - reported, 500);
}

TEST(BoxBoxReference, RestingPairsMatchTheConvexAgentsDeepestPoint)
{
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
    std::mt19937 rng(4711);
    const float tolerance = 0.05f;
    for (int n = 0; n < 3000; ++n) {
        SCOPED_TRACE(n);
        const hkVector4 hA = randomExtents(rng, 0.3f, 1.5f), hB = randomExtents(rng, 0.2f, 1.0f);
        hkpBoxShape boxA(hA, 0.0f), boxB(hB, 0.0f);
        // B on A's top face: any twist, its centre anywhere over the face, a small gap or overlap
        const float gap = uni(rng, -0.03f, 0.03f);
        // B's pose in A's frame. Turning only about z keeps the facing sides parallel, so the
        // distance is gap wherever they overlap: heights 1.0 and 0.5 with gap -0.02 put B's centre
        // at 1.48. The largest gap, 0.03, stays under the 0.05 tolerance, so points are expected
        // every time.
        hkTransform local;
        local.m_rotation.set(hkQuaternion(hkVector4(0, 0, 1), uni(rng, -3.14159f, 3.14159f)));
        local.m_translation.set(uni(rng, -hA.v[0], hA.v[0]), uni(rng, -hA.v[1], hA.v[1]), hA.v[2] + hB.v[2] + gap);
        const hkTransform poseA = randomTransform(rng, 2.0f);
        hkTransform poseB;
        poseB.setMul(poseA, local);
        ShapeBody a(&boxA, poseA), b(&boxB, poseB);

        AgentRun run(d, a.body, b.body, tolerance);
        // Also justifies the static_cast to the same type further down.
        ASSERT_NE(dynamic_cast<hkpBoxBoxAgent*>(run.agent), nullptr);
        const auto points = run.collide(a.body, b.body);
        ASSERT_FALSE(points.empty()) << "gap " << gap;
        float deepest = 1e30f;
        for (const auto& p : points) {
            deepest = std::min(deepest, p.m_contact.getDistance());
        }

        // The convex agent gets its own manager, so its ids do not enter the log that is compared
        // with the box manifold.
        ScriptedContactMgr gskMgr;
        hkpConstraintOwner owner;
        auto output = std::make_unique<hkpProcessCollisionOutput>(&owner);
        hkpProcessCollisionInput input;
        input.m_tolerance = tolerance;
        input.m_stepInfo = {0.0f, 1.0f / 60, 1.0f / 60, 60.0f};
        hkpCollisionQualityInfo quality{};
        quality.m_newPointDistance = tolerance;
        quality.m_newPointDistanceFourVertex = tolerance;
        // Only a pointer is stored, so quality has to outlive the calls that use input.
        input.m_collisionQualityInfo = &quality;
        hkpCollisionAgent* gsk = hkpGskfAgent::createGskfAgent(a.body, b.body, input, &gskMgr);
        gsk->collide(a.body, b.body, input, *output);
        float gskDeepest = 1e30f;
        // The first free pointer is one past the last written point. If nothing was written,
        // gskDeepest stays at 1e30 and the comparison below fails.
        for (const auto* p = &output->m_contactPoints[0]; p < output->m_firstFreeContactPoint; ++p) {
            gskDeepest = std::min(gskDeepest, p->m_contact.getDistance());
        }
        gsk->cleanup(owner);
        EXPECT_NEAR(deepest, gskDeepest, 1e-4f) << "gap " << gap;
        // The gap is known from the construction, so this also catches both agents agreeing on a
        // wrong depth.
        EXPECT_NEAR(deepest, gap, 1e-4f);

        const hkpBoxPairManifold& m = static_cast<hkpBoxBoxAgent*>(run.agent)->m_manifold;
        expectManifoldInvariants(m, points, liveIds(run.mgr), tolerance);
        // the same pose again: the same points, nothing asked or given back
        const size_t added = run.mgr.added.size();
        const auto again = run.collide(a.body, b.body);
        EXPECT_EQ(again.size(), points.size());
        EXPECT_EQ(run.mgr.added.size(), added);
        // The log runs from the agent's creation, so this covers the first collide as well as the
        // repeat.
        EXPECT_TRUE(run.mgr.removed.empty());
    }
}

TEST(BoxBoxReference, ManifoldKeepsItsBookkeepingUnderRandomMotion)
{
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
    std::mt19937 rng(99);
    const float tolerance = 0.06f;
    for (int pair = 0; pair < 200; ++pair) {
        SCOPED_TRACE(pair);
        hkpBoxShape boxA(randomExtents(rng, 0.3f, 1.2f), 0.0f), boxB(randomExtents(rng, 0.2f, 0.8f), 0.0f);
        ShapeBody a(&boxA, randomTransform(rng, 0.0f)), b(&boxB, randomTransform(rng, 0.0f));
        // Sum of the two half diagonals, which is the centre distance beyond which the boxes
        // cannot touch in any orientation.
        const float reach = grown(boxA).length3() + grown(boxB).length3();
        b.setTranslation(0.7f * reach, 0, 0);
        AgentRun run(d, a.body, b.body, tolerance);
        ASSERT_NE(dynamic_cast<hkpBoxBoxAgent*>(run.agent), nullptr);
        // some refusals along the way
        for (int k = 0; k < 200; ++k) {
            // Refuses one request in seven: numbers 3, 10, 17 and so on, counting from 0. A
            // refused point must not appear in the manifold or the output.
            run.mgr.addAnswers.push_back(k % 7 != 3);
        }
        // B drifts and turns towards A and through it, a small move per step
        hkVector4 axis(uni(rng, -1, 1), uni(rng, -1, 1), uni(rng, -1, 1));
        axis.normalize3();
        const hkQuaternion spin(axis, 0.02f);
        int touching = 0;
        for (int step = 0; step < 120; ++step) {
            SCOPED_TRACE(step);
            hkVector4 pos = b.t.m_translation;
            // 120 steps of 0.012 carry B 1.44 reach along x, from 0.7 to -0.74, so it enters A on
            // one side and leaves on the other.
            pos.v[0] -= 0.012f * reach;
            pos.v[1] += uni(rng, -0.01f, 0.01f);
            pos.v[2] += uni(rng, -0.01f, 0.01f);
            hkRotation r;
            r.set(spin);
            hkRotation turned;
            // The spin is multiplied on the left, so it turns about an axis fixed in the world;
            // the translation is handled separately and B turns about its own origin.
            turned.setMul(r, b.t.m_rotation);
            b.t.m_rotation = turned;
            b.t.m_translation = pos;
            const auto points = run.collide(a.body, b.body);
            touching += points.empty() ? 0 : 1;
            expectManifoldInvariants(static_cast<hkpBoxBoxAgent*>(run.agent)->m_manifold, points, liveIds(run.mgr),
                                     tolerance);
            // Ends the whole test at the first bad step, since later steps would start from a
            // manifold already known to be wrong.
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
        EXPECT_GT(touching, 0) << "B passes through A";
        run.cleanup();
        EXPECT_TRUE(liveIds(run.mgr).empty()) << "cleanup gives back every id";
    }
}
