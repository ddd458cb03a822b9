/*
 * Drives the predictive convex agent of the agent stream, and its cylinder variant, on pairs laid
 * out by hand. Each fixture owns the bodies, the quality distances and a raw buffer holding an
 * entry header followed by the agent's data. A test calls create on that buffer first, may then
 * set flags in the data, and runs process, which updates the manifold, the separating normal and
 * the contact manager's records. Later steps depend on what earlier ones left in the buffer and in
 * the normal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "physics/agents/PrimitiveAgentTestSupport.h"
#include "physics/agents/stream/hkpPredGskAgent3.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpCylinderShape.h"

using namespace agents_test;

namespace {
constexpr float kPredStart = 2.0f;
constexpr float kPredDt = 1.0f / 60.0f;

// A unit cube at the origin (A) and one (B) moving along -x over the step from a gap of gap0 to
// a gap of gap0 - approach, with the entry of the pair in an aligned buffer.
struct StreamPair {
    // Members are built in this order and destroyed in reverse, so thread memory is there before
    // the shapes and the output and outlives them.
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
    // The first 32 bytes serve as the entry header and leave 128 for the agent's data.
    alignas(16) unsigned char bytes[160];
    hkpAgentEntry* entry = reinterpret_cast<hkpAgentEntry*>(bytes);
    hkpAgentData* data = bytes + 32;
    hkVector4 normal{0, 0, 0, 0};

    StreamPair(float gap0, float approach)
    {
        place(motionA, 0.0f, 0.0f);
        // The half extents add up to 1, so the centre distance is 1 plus the gap. With gap0 = 0.05
        // and approach = 0.5, B goes from x = 1.05 to 0.55 and ends 0.45 deep.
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
        // The figures come from an allowed depth of 0.1, which is A's and not B's 0.2: -0.6 * 0.1
        // = -0.06, and the extra factor gives -0.2 * 0.1 = -0.02.
        quality.m_toiDistanceFactor = -0.6f; // start = min(-0.06, s - 0.02)
        quality.m_toiExtraDistanceFactor = -0.2f;
        quality.m_toiTargetFactor = -0.3f;
        quality.m_toiTargetExtraFactor = -0.14f;
        quality.m_timeFactorA = 0.001f;
        quality.m_timeFactorB = 0.0001f;
        quality.m_toiAccuracyFactor = 0.042f;
        quality.m_timeFactorC = 0.0001f;
        input.m_tolerance = 0.3f;
        input.m_stepInfo = {kPredStart, kPredStart + kPredDt, kPredDt, 1.0f / kPredDt};
        input.m_collisionQualityInfo = &quality;
        in.m_bodyA = &a;
        in.m_bodyB = &b;
        in.m_input = &input;
        in.m_contactMgr = &mgr;
        // The motions' transforms hold the end-of-step poses, so the collide step sees B where it
        // finishes and not where it starts.
        in.m_aTb.setMulInverseMul(motionA.m_transform, motionB.m_transform);
        in.m_linearTimInfo.set(-approach, 0, 0, 0);
        // The fill makes a field that create leaves unset show up as garbage instead of a harmless
        // zero. It has to come before the stream command is written, or it would wipe it.
        std::memset(bytes, 0xCD, sizeof bytes);
        entry->m_streamCommand = COMMAND_AGENT_TIM;
    }
    static void place(hkMotionState& m, float x0, float x1)
    {
        // This puts the body at its end position. The swept centres are set afterwards, so that
        // they carry the start position too, with the start time and the inverse step length in
        // their fourth components.
        m.initMotionState(hkVector4(x1, 0, 0), hkQuaternion(0, 0, 0, 1));
        m.m_sweptTransform.m_centerOfMass0.set(x0, 0, 0, kPredStart);
        m.m_sweptTransform.m_centerOfMass1.set(x1, 0, 0, 1.0f / kPredDt);
        m.m_deltaAngle.setZero4();
        // Covers the unit cube, whose half diagonal is about 0.866.
        m.m_objectRadius = 0.9f;
    }
    int size() const { return entry->m_size; }
    void process(float distAtT1)
    {
        output->reset();
        in.m_distAtT1 = distAtT1;
        // The agent returns the end of its data, which moves as the manifold grows or shrinks. The
        // entry size must be updated from it for size() to be right.
        hkpAgentData* end = hkPredGskAgent3::process(in, entry, data, &normal, *output);
        hkAgent3::setEntrySize(entry, end);
    }
    // Meaningful only after create has filled the data.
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
    // The data part is two bytes per vertex id and eight per point, plus 16, rounded up to a
    // multiple of 16. No points give 31 & ~15 = 16; one point with two ids gives (12 + 31) & ~15 =
    // 32, so an entry of 64 bytes.
    EXPECT_EQ(p.size(), 32 + ((((m.m_numVertexIdsA + m.m_numVertexIdsB + 4 * m.m_numPoints) * 2 + 31) & ~15)));
    EXPECT_GE(p.size(), 48);
    EXPECT_LE(p.size(), 112);
    // cleanup empties it again
    hkPredGskAgent3::cleanup(p.entry, p.data, &p.mgr, p.owner);
    // The stored point's id has to go back to the contact manager, not just vanish from the
    // manifold.
    EXPECT_EQ(p.mgr.removed.size(), 1u);
    EXPECT_EQ(p.entry->m_numContactPoints, 0);
}

TEST(PredGskAgent3, StepChosenByTheQualityRowsDistances)
{
    // The collide step writes the pair's real distance into the separating normal; the
    // re-evaluation writes the predicted distance; the time-of-impact search offers an event.
    struct Case {
        // With s = 0.05 the start distance is min(-0.06, 0.05 - 0.02) = -0.06, and only a
        // prediction strictly below it starts the search, so -0.0601 does and -0.06 does not. At
        // the other end, 0.15 still collides and 0.16 only re-evaluates, unless the points are
        // welded.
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
        // Set before process, which takes the distance of the previous step from the fourth
        // component to work out the start distance.
        p.normal.set(-1, 0, 0, 0.05f); // s = 0.05: start = min(-0.06, 0.03)
        if (c.welded) {
            // Has to follow create, which leaves the welded flag clear.
            p.d().m_cache.m_gskFlags |= hkPredGskAgent3::FLAG_WELDED;
        }
        p.process(c.distAtT1);
        EXPECT_EQ(p.mgr.toiCalls > 0, c.toi);
        if (c.collide) {
            // B stands at its end of step: 0.45 deep
            EXPECT_NEAR(p.normal.v[3], -0.45f, 1e-3f);
        } else {
            // The re-evaluation copies the prediction unchanged, so exact equality tells it apart
            // from the collide step, which would have measured -0.45.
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
    // 0.2 is above the refreshOnlyDistance of 0.15, so this second step takes the re-evaluation
    // path and must reuse the point stored by the first.
    p.in.m_distAtT1 = 0.2f;
    hkPredGskAgent3::process(p.in, p.entry, p.data, &p.normal, *p.output);
    ASSERT_EQ(p.output->getNumContactPoints(), 1);
    EXPECT_EQ(p.output->m_contactPoints[0].m_contactPointId, id) << "the stored point, refreshed";
    // The point's distance is computed again from the geometry and stays at the real gap of 0.05,
    // although the predicted 0.2 goes into the normal.
    EXPECT_NEAR(p.output->m_contactPoints[0].m_contact.getDistance(), 0.05f, 1e-4f);
    EXPECT_EQ(p.normal.v[3], 0.2f);
    ASSERT_EQ(pending->getNumReferences(), 1);
    // The reference is a pointer into the output's own contact array, so it is tied to that output
    // and not to a copy of the point.
    EXPECT_EQ(pending->m_referencePoints[0], &p.output->m_contactPoints[0]);

    // point functions: clear keeps the point but stops it evaluating, remove drops it
    hkPredGskAgent3::clearPoint(p.entry, p.data, id);
    // A cleared point keeps its slot and is marked by a vertex count of 0 on A's side; only
    // removal lowers the number of points.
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
    // Box against sphere has no entry of its own for the predictive case and so resolves to the
    // general convex functions.
    EXPECT_EQ(d.getAgent3Funcs(d.getAgent3Index(HK_SHAPE_BOX, HK_SHAPE_SPHERE, true)).m_processFunc,
              hkPredGskAgent3::getFuncs().m_processFunc)
        << "convex pairs without a special type";
    EXPECT_EQ(hkAgent3::getSerializedAgentType(hkPredGskAgent3::getFuncs().m_processFunc),
              hkpSerializedAgentType::PRED_GSK_AGENT3);
}

// ------------------------------------------------------------------ cylinder variant

namespace {
// A cylinder (A, axis along x turned about y by tilt) with its lowest rim point gap above a big
// box (B, top face at z = 0).
struct CylinderOnBox {
    collide_test::ThreadMemoryScope tm;
    // The radius 0.5 and the convex radius 0.05 make the 0.55 that place() uses, and the half
    // length of the axis is 1.
    hkpCylinderShape cylinder{hkVector4(-1, 0, 0), hkVector4(1, 0, 0), 0.5f, 0.05f};
    hkpBoxShape box{hkVector4(5, 5, 1), 0.0f};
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

    CylinderOnBox()
    {
        // The box is 1 high on each side of its centre, so a centre at z = -1 puts its top face at
        // 0. This must precede place(), which reads motionB for the relative transform.
        motionB.initMotionState(hkVector4(0, 0, -1), hkQuaternion(0, 0, 0, 1));
        a.m_shape = &cylinder;
        a.m_motion = &motionA;
        a.m_allowedPenetrationDepth = 0.1f;
        b.m_shape = &box;
        b.m_motion = &motionB;
        b.m_allowedPenetrationDepth = 0.1f;
        quality.m_refreshOnlyDistance = 0.15f;
        quality.m_newPointDistance = 0.25f;
        quality.m_newPointDistanceFourVertex = 0.25f;
        quality.m_dropContactsDistance = 0.2f;
        input.m_tolerance = 0.1f;
        input.m_stepInfo = {0.0f, kPredDt, kPredDt, 1.0f / kPredDt};
        input.m_collisionQualityInfo = &quality;
        in.m_bodyA = &a;
        in.m_bodyB = &b;
        in.m_input = &input;
        in.m_contactMgr = &mgr;
        place(0.0f, 0.0f);
        std::memset(bytes, 0xCD, sizeof bytes);
        entry->m_streamCommand = COMMAND_AGENT_TIM;
    }
    void place(float tilt, float gap)
    {
        // the lowest rim point of the turned cylinder: the lower end centre minus r cos(tilt)
        const float r = 0.55f;
        const float lowEnd = -std::sin(tilt);
        // Solves for the centre height that leaves the lowest rim point at gap. For tilt 0.2 and
        // gap 0 it is 0.199 + 0.55 * 0.980 = 0.738.
        const float z = gap - lowEnd + r * std::cos(tilt);
        motionA.initMotionState(hkVector4(0, 0, z), hkQuaternion(hkVector4(0, 1, 0), tilt));
        in.m_aTb.setMulInverseMul(motionA.m_transform, motionB.m_transform);
    }
    uint8_t flags() { return static_cast<hkPredGskAgent3::Data*>(data)->m_cache.m_gskFlags; }
    // Replaces the whole flag byte, so callers must pass the cylinder flag along with the mode
    // they want.
    void setFlags(uint8_t f) { static_cast<hkPredGskAgent3::Data*>(data)->m_cache.m_gskFlags = f; }
    int storedPoints() { return static_cast<hkPredGskAgent3::Data*>(data)->m_manifold.m_numPoints; }
    void process()
    {
        output->reset();
        // A predicted distance of 0 is below the refreshOnlyDistance of 0.15, so the full collide
        // step is asked for.
        in.m_distAtT1 = 0.0f;
        hkPredGskCylinderAgent3::process(in, entry, data, &normal, *output);
    }
};
} // namespace

TEST(PredGskCylinderAgent3, NewPairStartsInCapsuleMode)
{
    CylinderOnBox p;
    hkPredGskCylinderAgent3::create(p.in, p.entry, p.data);
    EXPECT_EQ(p.flags() & 0x0F, hkPredGskCylinderAgent3::FLAG_A_CYLINDER | hkPredGskCylinderAgent3::FLAG_A_CAPSULE);
    // both cylinders: both sides
    hkpCollidable c = p.a;
    // B becomes a copy of A's collidable with the same shape and motion, so both sides are
    // cylinders and all four low flag bits must be set.
    p.in.m_bodyB = &c;
    hkPredGskCylinderAgent3::create(p.in, p.entry, p.data);
    EXPECT_EQ(p.flags() & 0x0F, 0x0F);
}

TEST(PredGskCylinderAgent3, ModesSwitchWithHysteresis)
{
    using namespace hkPredGskCylinderAgent3;
    struct Case {
        const char* what;
        // The contact normal is close to vertical, so e is about sin(tilt): 0.199 for 0.2, 0.090
        // for 0.09 and 0.040 for 0.04. Capsule mode ends only if e is above 0.1 and the capsule
        // also penetrates. Cylinder mode ends if e is small or the capsule is clear by more than
        // 0.01. Between these bounds the pair keeps its mode, which stops it from flipping at
        // every step.
        bool capsuleMode;
        float tilt, gap;
        bool capsuleAfter;
    } cases[] = {
        {"capsule, e 0.2, capsule penetrating: cylinder", true, 0.2f, 0.0f, false},
        {"capsule, e 0.09: stays capsule", true, 0.09f, 0.0f, true},
        {"capsule, e 0.2, capsule clear: stays capsule", true, 0.2f, 0.05f, true},
        {"cylinder, e 0.04: capsule", false, 0.04f, 0.0f, true},
        {"cylinder, e 0.2, capsule within 0.01: stays cylinder", false, 0.2f, 0.0f, false},
        {"cylinder, e 0.2, capsule 0.017 away: capsule", false, 0.2f, 0.03f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CylinderOnBox p;
        p.place(c.tilt, c.gap);
        hkPredGskCylinderAgent3::create(p.in, p.entry, p.data);
        // Overrides the capsule mode that create starts with, so the cases can begin on either
        // side.
        p.setFlags(uint8_t(FLAG_A_CYLINDER | (c.capsuleMode ? FLAG_A_CAPSULE : 0)));
        p.process();
        EXPECT_EQ((p.flags() & FLAG_A_CAPSULE) != 0, c.capsuleAfter);
    }
}

namespace {
// A cylinder axis (x, 0, z) from a lower end at -axis to an upper end at +axis whose unit
// direction has exactly the z component wanted.
hkVector4 cylinderAxisWithExactZ(float z)
{
    // This x gives nearly unit length, but rounding in the normalisation can miss z by a last bit.
    // The loop moves x one representable float at a time in both directions until the normalised z
    // matches exactly.
    float up = std::sqrt(1.0f - z * z), down = up;
    for (int i = 0; i < 2000; ++i) {
        for (const float x : {up, down}) {
            // Doubled because the axis runs from -half to +half, so its full vector is twice the
            // half axis.
            hkVector4 d(2 * x, 0, 2 * z, 0);
            d.normalize3();
            if (d.v[2] == z) {
                return hkVector4(x, 0, z, 0);
            }
        }
        up = std::nextafter(up, 2.0f);
        down = std::nextafter(down, 0.0f);
    }
    // A zero vector reports that no such x was found; the caller rejects it by requiring a
    // positive x.
    return hkVector4(0, 0, 0, 0);
}
} // namespace

TEST(PredGskCylinderAgent3, ANormalExactlyAtTheLeavingBoundStaysInCapsuleMode)
{
    // In capsule mode with the capsule substitute penetrating the box, the side leaves capsule
    // mode only when e = |normal . axis| is above 0.1: at exactly 0.1 it stays.
    using namespace hkPredGskCylinderAgent3;
    // The two values are neighbouring floats, so the test separates "above 0.1" from "at or above
    // 0.1".
    for (const float e : {0.1f, std::nextafter(0.1f, 1.0f)}) {
        SCOPED_TRACE(e);
        CylinderOnBox p;
        const hkVector4 half = cylinderAxisWithExactZ(e);
        ASSERT_GT(half.v[0], 0.0f);
        hkVector4 lower, upper;
        lower.setNeg4(half);
        upper = half;
        lower.v[3] = upper.v[3] = 0.0f;
        hkpCylinderShape tilted(lower, upper, 0.5f, 0.05f);
        p.a.m_shape = &tilted;
        // the lowest rim point (lower end centre minus the radius across the axis) on the box
        const float across = 0.55f * std::sqrt(1.0f - e * e);
        // The tilt is built into the shape and the rotation stays the identity, which keeps
        // rotation rounding out of e. The lower end centre is at -e, so the height e + across
        // brings the lowest rim point to z = 0.
        p.motionA.initMotionState(hkVector4(0, 0, e + across), hkQuaternion(0, 0, 0, 1));
        p.in.m_aTb.setMulInverseMul(p.motionA.m_transform, p.motionB.m_transform);
        hkPredGskCylinderAgent3::create(p.in, p.entry, p.data);
        p.setFlags(uint8_t(FLAG_A_CYLINDER | FLAG_A_CAPSULE));
        hkVector4 n;
        hkPredGskAgent3::sepNormal(p.in, p.entry, p.data, n);
        hkVector4 axis(upper);
        axis.normalize3();
        // Confirms that the normal the agent finds gives exactly e. Without this, a rounding
        // difference could let the check after process pass or fail for the wrong reason.
        ASSERT_EQ(std::fabs(n.dot3(axis)), e) << n.v[0] << " " << n.v[1] << " " << n.v[2];
        p.process();
        EXPECT_EQ((p.flags() & FLAG_A_CAPSULE) != 0, e == 0.1f);
    }
}

TEST(PredGskCylinderAgent3, SwitchingModeDropsStoredPointsInTheSameStep)
{
    using namespace hkPredGskCylinderAgent3;
    CylinderOnBox p;
    p.place(0.2f, 0.0f);
    hkPredGskCylinderAgent3::create(p.in, p.entry, p.data);
    p.setFlags(FLAG_A_CYLINDER); // cylinder mode
    p.process();
    ASSERT_EQ(p.flags() & FLAG_A_CAPSULE, 0);
    // The later check on removed ids would prove nothing if this step had stored no point.
    ASSERT_GT(p.storedPoints(), 0);
    // Copied before the next step, which adds the capsule's ids to the same list.
    const std::vector<hkContactPointId> held = p.mgr.added;
    // nearly lying flat: the normal is almost perpendicular to the axis
    p.place(0.04f, 0.0f);
    p.process();
    EXPECT_NE(p.flags() & FLAG_A_CAPSULE, 0);
    for (hkContactPointId id : held) {
        // Stored points name vertices of the cylinder, so they must be given back when the shape
        // standing in for that side changes.
        EXPECT_NE(std::find(p.mgr.removed.begin(), p.mgr.removed.end(), id), p.mgr.removed.end());
    }
    // the capsule's point replaces them: its ids are the capsule's (0 or 16)
    EXPECT_EQ(p.entry->m_numContactPoints, p.storedPoints());
}

TEST(PredGskCylinderAgent3, CacheIdsBecomeCapsuleIds)
{
    using hkPredGskCylinderAgent3::convertCacheToCapsule;
    // A's ids come first and B's follow directly in one array, with two counts marking the split.
    // When A's side loses a vertex, B's ids must therefore move down.
    auto cache = [](std::vector<uint16_t> a, std::vector<uint16_t> b) {
        hkpGskVertexCache c{};
        int n = 0;
        for (uint16_t id : a) {
            c.m_vertexIds[n++] = id;
        }
        for (uint16_t id : b) {
            c.m_vertexIds[n++] = id;
        }
        c.m_numVerticesA = uint8_t(a.size());
        c.m_numVerticesB = uint8_t(b.size());
        return c;
    };
    struct Case {
        const char* what;
        hkpGskVertexCache in;
        int side;
        std::vector<uint16_t> ids;
        int nA, nB;
    } cases[] = {
        {"A's vertex on base A", cache({0x0085}, {7}), 0, {0, 7}, 1, 1},
        {"A's vertex on base B", cache({0x0005}, {7}), 0, {16, 7}, 1, 1},
        {"A's edge", cache({0x0085, 0x0005}, {7, 8}), 0, {16, 0, 7, 8}, 2, 2},
        {"A's triangle: B's id moves down", cache({0x0085, 0x0005, 0x0086}, {7}), 0, {16, 0, 7}, 2, 1},
        {"B's triangle", cache({7}, {0x0085, 0x0005, 0x0086}), 1, {7, 16, 0}, 1, 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The conversion works in place, which is why the loop takes the cases by non-const
        // reference.
        convertCacheToCapsule(c.in, c.side);
        EXPECT_EQ(c.in.m_numVerticesA, c.nA);
        EXPECT_EQ(c.in.m_numVerticesB, c.nB);
        for (size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(c.in.m_vertexIds[i], c.ids[i]) << i;
        }
    }
}

TEST(PredGskCylinderAgent3, OneRecordServesBothOrders)
{
    collide_test::ThreadMemoryScope tm;
    RegisteredDispatcher reg;
    const hkpCollisionDispatcher& d = reg.dispatcher;
    const int ab = d.getAgent3Index(HK_SHAPE_CYLINDER, HK_SHAPE_BOX, true);
    const int ba = d.getAgent3Index(HK_SHAPE_BOX, HK_SHAPE_CYLINDER, true);
    // Both orders share one index, and that record must not be the flipped one, so the cylinder
    // agent has to accept the cylinder on either side.
    EXPECT_EQ(ab, ba);
    EXPECT_EQ(d.getAgent3Funcs(ab).m_processFunc, hkPredGskCylinderAgent3::getFuncs().m_processFunc);
    EXPECT_NE(d.getAgent3Funcs(ab).m_symmetric, hkpCollisionDispatcher::IS_SYMMETRIC_AND_FLIPPED);
}
