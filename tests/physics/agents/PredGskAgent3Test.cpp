#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "physics/agents/PrimitiveAgentTestSupport.h"
#include "physics/agents/stream/hkpPredGskAgent3.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/shape/hkpBoxShape.h"

using namespace agents_test;

namespace {
constexpr float kStart = 2.0f;
constexpr float kDt = 1.0f / 60.0f;

// A unit cube at the origin (A) and one (B) moving along -x over the step from a gap of gap0 to
// a gap of gap0 - approach, with the entry of the pair in an aligned buffer.
struct StreamPair {
    collide_test::ThreadMemoryScope tm;
    hkpBoxShape box{hkVector4(0.5f, 0.5f, 0.5f), 0.0f};
    hkMotionState motionA, motionB;
    hkpCollidable a, b;
    hkpCollisionQualityInfo quality{};
    hkpProcessCollisionInput input;
    hkpAgent3ProcessInput in;
    ScriptedContactMgr mgr;
    hkpConstraintOwner owner;
    std::unique_ptr<hkpProcessCollisionOutput> output = std::make_unique<hkpProcessCollisionOutput>(&owner);
    alignas(16) unsigned char bytes[160];
    hkpAgentEntry* entry = reinterpret_cast<hkpAgentEntry*>(bytes);
    hkpAgentData* data = bytes + 32;
    hkVector4 normal{0, 0, 0, 0};

    StreamPair(float gap0, float approach)
    {
        place(motionA, 0.0f, 0.0f);
        place(motionB, 1.0f + gap0, 1.0f + gap0 - approach);
        a.m_shape = &box;
        a.m_motion = &motionA;
        a.m_allowedPenetrationDepth = 0.1f;
        b.m_shape = &box;
        b.m_motion = &motionB;
        b.m_allowedPenetrationDepth = 0.2f;
        quality.m_dropContactsDistance = 0.2f;
        quality.m_refreshOnlyDistance = 0.15f;
        quality.m_newPointDistance = 0.25f;
        quality.m_newPointDistanceFourVertex = 0.25f;
        quality.m_useContinuousPhysics = 1;
        quality.m_toiDistanceFactor = -0.6f; // start = min(-0.06, s - 0.02)
        quality.m_toiExtraDistanceFactor = -0.2f;
        quality.m_toiTargetFactor = -0.3f;
        quality.m_toiTargetExtraFactor = -0.14f;
        quality.m_timeFactorA = 0.001f;
        quality.m_timeFactorB = 0.0001f;
        quality.m_toiAccuracyFactor = 0.042f;
        quality.m_timeFactorC = 0.0001f;
        input.m_tolerance = 0.3f;
        input.m_stepInfo = {kStart, kStart + kDt, kDt, 1.0f / kDt};
        input.m_collisionQualityInfo = &quality;
        in.m_bodyA = &a;
        in.m_bodyB = &b;
        in.m_input = &input;
        in.m_contactMgr = &mgr;
        in.m_aTb.setMulInverseMul(motionA.m_transform, motionB.m_transform);
        in.m_linearTimInfo.set(-approach, 0, 0, 0);
        std::memset(bytes, 0xCD, sizeof bytes);
        entry->m_streamCommand = COMMAND_AGENT_TIM;
    }
    static void place(hkMotionState& m, float x0, float x1)
    {
        m.initMotionState(hkVector4(x1, 0, 0), hkQuaternion(0, 0, 0, 1));
        m.m_sweptTransform.m_centerOfMass0.set(x0, 0, 0, kStart);
        m.m_sweptTransform.m_centerOfMass1.set(x1, 0, 0, 1.0f / kDt);
        m.m_deltaAngle.setZero4();
        m.m_objectRadius = 0.9f;
    }
    int size() const { return entry->m_size; }
    void process(float distAtT1)
    {
        output->reset();
        in.m_distAtT1 = distAtT1;
        hkpAgentData* end = hkPredGskAgent3::process(in, entry, data, &normal, *output);
        hkAgent3::setEntrySize(entry, end);
    }
    hkPredGskAgent3::Data& d() { return *static_cast<hkPredGskAgent3::Data*>(data); }
};
} // namespace

TEST(PredGskAgent3, CreateAndDataSize)
{
    StreamPair p(0.05f, 0.0f);
    hkpAgentData* end = hkPredGskAgent3::create(p.in, p.entry, p.data);
    EXPECT_EQ(static_cast<unsigned char*>(end) - p.bytes, 48) << "an empty manifold: 16 data bytes";
    EXPECT_EQ(p.entry->m_numContactPoints, 0);
    EXPECT_EQ(p.d().m_manifold.m_numPoints, 0);
    EXPECT_EQ(p.d().m_cache.m_gskFlags & hkPredGskAgent3::FLAG_WELDED, 0);
    // the collide step stores the GSK point; the entry grows with the manifold
    p.process(0.05f);
    EXPECT_EQ(p.output->getNumContactPoints(), 1);
    EXPECT_EQ(p.entry->m_numContactPoints, 1);
    const auto& m = p.d().m_manifold;
    EXPECT_EQ(p.size(), 32 + ((((m.m_numVertexIdsA + m.m_numVertexIdsB + 4 * m.m_numPoints) * 2 + 31) & ~15)));
    EXPECT_GE(p.size(), 48);
    EXPECT_LE(p.size(), 112);
    // cleanup empties it again
    hkPredGskAgent3::cleanup(p.entry, p.data, &p.mgr, p.owner);
    EXPECT_EQ(p.mgr.removed.size(), 1u);
    EXPECT_EQ(p.entry->m_numContactPoints, 0);
}

TEST(PredGskAgent3, StepChosenByTheQualityRowsDistances)
{
    // The collide step writes the pair's real distance into the separating normal; the
    // re-evaluation writes the predicted distance; the time-of-impact search offers an event.
    struct Case {
        const char* what;
        int continuous;
        float distAtT1;
        bool welded;
        bool toi;
        bool collide;
    } cases[] = {
        {"deep prediction: time of impact", 1, -0.5f, false, true, true},
        {"just below the start distance", 1, -0.0601f, false, true, true},
        {"at the start distance", 1, -0.06f, false, false, true},
        {"continuous off: never a time of impact", 0, -0.5f, false, false, true},
        {"exactly refreshOnlyDistance: collide", 1, 0.15f, false, false, true},
        {"above refreshOnlyDistance: re-evaluate", 1, 0.16f, false, false, false},
        {"welded points: collide", 1, 0.16f, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // B approaches through A within the step when the time of impact is asked for
        StreamPair p(0.05f, 0.5f);
        p.quality.m_useContinuousPhysics = c.continuous;
        hkPredGskAgent3::create(p.in, p.entry, p.data);
        p.normal.set(-1, 0, 0, 0.05f); // s = 0.05: start = min(-0.06, 0.03)
        if (c.welded) {
            p.d().m_cache.m_gskFlags |= hkPredGskAgent3::FLAG_WELDED;
        }
        p.process(c.distAtT1);
        EXPECT_EQ(p.mgr.toiCalls > 0, c.toi);
        if (c.collide) {
            // B stands at its end of step: 0.45 deep
            EXPECT_NEAR(p.normal.v[3], -0.45f, 1e-3f);
        } else {
            EXPECT_EQ(p.normal.v[3], c.distAtT1);
        }
    }
}

TEST(PredGskAgent3, ReevaluationRefreshesStoredPointsAndNamesAReference)
{
    StreamPair p(0.05f, 0.0f);
    hkPredGskAgent3::create(p.in, p.entry, p.data);
    p.process(0.05f);
    ASSERT_EQ(p.d().m_manifold.m_numPoints, 1);
    const hkContactPointId id = p.output->m_contactPoints[0].m_contactPointId;
    auto pending = std::make_unique<hkpPendingContacts>();
    p.output->reset();
    p.output->m_potentialContacts = pending.get();
    p.in.m_distAtT1 = 0.2f;
    hkPredGskAgent3::process(p.in, p.entry, p.data, &p.normal, *p.output);
    ASSERT_EQ(p.output->getNumContactPoints(), 1);
    EXPECT_EQ(p.output->m_contactPoints[0].m_contactPointId, id) << "the stored point, refreshed";
    EXPECT_NEAR(p.output->m_contactPoints[0].m_contact.getDistance(), 0.05f, 1e-4f);
    EXPECT_EQ(p.normal.v[3], 0.2f);
    ASSERT_EQ(pending->getNumReferences(), 1);
    EXPECT_EQ(pending->m_referencePoints[0], &p.output->m_contactPoints[0]);

    // point functions: clear keeps the point but stops it evaluating, remove drops it
    hkPredGskAgent3::clearPoint(p.entry, p.data, id);
    EXPECT_EQ(p.d().m_manifold.getPoint(0).m_numVerticesA, 0);
    hkPredGskAgent3::removePoint(p.entry, p.data, id);
    EXPECT_EQ(p.d().m_manifold.m_numPoints, 0);
}

TEST(PredGskAgent3, RegisteredAsThePredictiveConvexStreamType)
{
    collide_test::ThreadMemoryScope tm;
    RegisteredDispatcher reg;
    const hkpCollisionDispatcher& d = reg.dispatcher;
    const int index = d.getAgent3Index(HK_SHAPE_CONVEX, HK_SHAPE_CONVEX, true);
    EXPECT_EQ(d.getAgent3Funcs(index).m_processFunc, hkPredGskAgent3::getFuncs().m_processFunc);
    EXPECT_EQ(d.getAgent3Funcs(d.getAgent3Index(HK_SHAPE_BOX, HK_SHAPE_SPHERE, true)).m_processFunc,
              hkPredGskAgent3::getFuncs().m_processFunc)
        << "convex pairs without a special type";
    EXPECT_EQ(hkAgent3::getSerializedAgentType(hkPredGskAgent3::getFuncs().m_processFunc),
              hkpSerializedAgentNnEntry::PRED_GSK_AGENT3);
}
