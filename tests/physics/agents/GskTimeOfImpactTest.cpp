/*
 * Sweeps convex pairs over one step of 1/60 s and checks the time of impact event left in the
 * collision output, first against gaps worked out by hand, then against the path sampled in double
 * precision. A Mover holds the swept motion of one body, and a MoverPair joins two of them with
 * the quality settings, a scripted contact manager and the output into the context for the
 * calculation. The vertex cache and the separating normal must be taken at the start of the step;
 * the calculation updates the normal in place. Event times are absolute, so the tests turn them
 * into a step fraction with (time - kStart) / kDt, and HK_REAL_MAX stands for no event.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "physics/agents/convex/hkpGskTimeOfImpact.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/agents/HullReference.h"
#include "physics/agents/PointCloudShape.h"
#include "physics/agents/ScriptedContactMgr.h"
#include "physics/collide/CollideTestSupport.h"

using namespace agents_test;

namespace {
constexpr float kStart = 10.0f;
constexpr float kDt = 1.0f / 60.0f;

// A body moving in a straight line (and optionally turning) over the step.
struct Mover {
    hkMotionState motion;
    hkpCdBody body;
    hkVector4 p0, p1;
    hkQuaternion q0, q1;

    // from and to are the centre's positions at the two ends of the step. The turn is multiplied
    // on the left of rotation, so axis is a world-space axis and should have unit length.
    Mover(const hkpConvexShape* shape, const hkVector4& from, const hkVector4& to,
          const hkQuaternion& rotation = hkQuaternion(0, 0, 0, 1), const hkVector4& axis = hkVector4(0, 0, 1),
          float angle = 0.0f, float objectRadius = 1.0f)
        : p0(from), p1(to), q0(rotation), q1(rotation)
    {
        motion.initMotionState(from, rotation);
        if (angle != 0.0f) {
            q1.setMul(hkQuaternion(axis, angle), rotation);
        }
        hkSweptTransform& s = motion.m_sweptTransform;
        s.m_centerOfMass0 = from;
        // The w components carry the timing of the sweep: the start time here, and the inverse of
        // its length (60) in the second centre.
        s.m_centerOfMass0.v[3] = kStart;
        s.m_centerOfMass1 = to;
        s.m_centerOfMass1.v[3] = 1.0f / kDt;
        s.m_rotation0 = q0;
        s.m_rotation1 = q1;
        // With no local offset, the centre of mass is the origin of the shape, so from and to
        // place the shape's points directly.
        s.m_centerOfMassLocal.setZero4();
        motion.m_deltaAngle = axis; // axis x angle, the (positive) angle in w
        motion.m_deltaAngle.mul4(angle);
        // mul4 scales w as well, so w has to be written after it. An angle of -0.5 about z gives
        // (0, 0, -0.5) with 0.5 in w.
        motion.m_deltaAngle.v[3] = std::fabs(angle);
        motion.m_objectRadius = objectRadius;
        body.m_shape = shape;
        // The body refers to the motion inside this same object, so a copied Mover would still
        // point at the original's motion.
        body.m_motion = &motion;
    }
    // f is a fraction of the step from 0 to 1, not a time.
    hkTransform at(float f) const
    {
        hkTransform t;
        motion.m_sweptTransform.approxTransformAtFraction(f, t);
        return t;
    }
};

// The context points at members of this object and at the bodies of both movers, so a pair must
// stay where it was built and the movers must outlive it.
struct MoverPair {
    hkpCollisionQualityInfo quality{};
    hkpProcessCollisionInput input;
    ScriptedContactMgr mgr;
    hkpProcessCollisionOutput output;
    hkpGskToiContext context;

    MoverPair(const Mover& a, const Mover& b)
    {
        quality.m_timeFactorA = 0.001f;
        quality.m_timeFactorB = 0.0001f;
        // 0.3 times kAllowed (0.1) is the accuracy of 0.03 that the tolerances below are built on.
        quality.m_toiAccuracyFactor = 0.3f;
        quality.m_timeFactorC = 0.0001f;
        quality.m_enableToiWeldRejection = 0;
        input.m_stepInfo = {kStart, kStart + kDt, kDt, 1.0f / kDt};
        input.m_collisionQualityInfo = &quality;
        context.m_bodyA = &a.body;
        context.m_bodyB = &b.body;
        context.m_input = &input;
        context.m_contactMgr = &mgr;
        hkVector4 moveA, moveB;
        moveA.setSub4(a.p1, a.p0);
        moveB.setSub4(b.p1, b.p0);
        // This is B's movement as seen from A: with A at rest and B going from x = 3 to 0 it is
        // (-3, 0, 0). The w part adds angle times radius for both bodies, the arc length a point
        // at that radius travels by turning, so a turn of 1.5 rad at radius 0.9 contributes 1.35.
        context.m_relativeMovement.setSub4(moveB, moveA);
        context.m_relativeMovement.v[3] = a.motion.m_deltaAngle.v[3] * a.motion.m_objectRadius +
                                          b.motion.m_deltaAngle.v[3] * b.motion.m_objectRadius;
        // (w: the angles are non-negative)
    }
};

constexpr float kAllowed = 0.1f; // accuracy 0.03
constexpr float kTarget = 0.05f;
constexpr float kFloor = 0.0f;

// The point is transformed in float and only then widened, so the reference sees the same rounded
// positions a float transform gives.
D3 worldD3(const hkTransform& t, const hkVector4& p)
{
    hkVector4 w;
    w.setTransformedPos(t, p);
    return D3(w);
}

// Double-precision distance of the pair at fraction f (hull points, radii subtracted).
double distanceAt(const Mover& a, const std::vector<hkVector4>& pa, float ra, const Mover& b,
                  const std::vector<hkVector4>& pb, float rb, float f, DPair* pair = nullptr)
{
    std::vector<D3> wa, wb;
    const hkTransform ta = a.at(f), tb = b.at(f);
    for (const auto& p : pa) wa.push_back(worldD3(ta, p));
    for (const auto& p : pb) wb.push_back(worldD3(tb, p));
    const DPair r = hullDistance(wa, wb);
    // These are the closest points of the cores; the radii come off the returned distance only.
    if (pair) *pair = r;
    return r.dist() - ra - rb;
}

// Builds the starting normal: the unit direction from B to A in xyz and the gap with radii
// subtracted in w. Two spheres of radius 0.5 with B at x = 3 give (-1, 0, 0) and 3 - 0.5 - 0.5 =
// 2. The cores must be apart at the start, as the direction is divided by their distance.
hkVector4 separatingAtStart(const Mover& a, const std::vector<hkVector4>& pa, float ra, const Mover& b,
                            const std::vector<hkVector4>& pb, float rb)
{
    DPair r;
    const double d = distanceAt(a, pa, ra, b, pb, rb, 0.0f, &r);
    const D3 n = (r.a - r.b) * (1.0 / r.dist());
    return hkVector4(float(n.x), float(n.y), float(n.z), float(d));
}

hkpGskVertexCache cacheFor(const Mover& a, const Mover& b)
{
    hkTransform bInA;
    const hkTransform ta = a.at(0), tb = b.at(0);
    bInA.setMulInverseMul(ta, tb);
    hkpGskVertexCache cache;
    // The casts down from the body's shape pointer hold because a Mover accepts nothing but convex
    // shapes.
    cache.init(static_cast<const hkpConvexShape*>(a.body.m_shape), static_cast<const hkpConvexShape*>(b.body.m_shape),
               bInA);
    return cache;
}

// Reads the record as raw 32-bit words through memcpy, which avoids aliasing trouble. Twelve words
// are 48 bytes, the size the first test checks, and i must lie in 0 to 11.
uint32_t word(const hkpContactPointProperties& p, int i)
{
    uint32_t w[12];
    std::memcpy(w, &p, sizeof(w));
    return w[i];
}
} // namespace

TEST(GskTimeOfImpact, PropertiesRecordIs48BytesWith321InItsFifthWord)
{
    // Must be alive before the calculation runs, which borrows its vertex block from this thread's
    // stack memory.
    collide_test::ThreadMemoryScope tm;
    hkpSphereShape sa(0.5f), sb(0.5f);
    const std::vector<hkVector4> origin{{0, 0, 0}};
    // already within target + accuracy at the start: TOI at startTime + minToiTimeOffset
    Mover a(&sa, hkVector4(0, 0, 0), hkVector4(0, 0, 0));
    // The starting gap is 1.06 - 0.5 - 0.5 = 0.06, already under 0.05 + 0.03.
    Mover b(&sb, hkVector4(1.06f, 0, 0), hkVector4(0.5f, 0, 0));
    MoverPair p(a, b);
    hkpGskVertexCache cache = cacheFor(a, b);
    hkVector4 sep = separatingAtStart(a, origin, 0.5f, b, origin, 0.5f);
    gskCalcTimeOfImpact(p.context, kAllowed, kFloor, kTarget, cache, sep, p.output);
    ASSERT_EQ(p.mgr.toiCalls, 1);
    EXPECT_EQ(p.output.m_toi.m_time, kStart + p.quality.m_timeFactorC);
    const hkpContactPointProperties& offered = p.mgr.toiLog[0].properties;
    EXPECT_EQ(sizeof(offered), 48u);
    EXPECT_EQ(word(offered, 0), 0u);
    EXPECT_EQ(word(offered, 1), 0u);
    EXPECT_EQ(word(offered, 2), 0u);
    float w4;
    // Byte 16 is where the fifth word begins; it is copied into a float because word() would
    // return the bits as an integer.
    std::memcpy(&w4, reinterpret_cast<const char*>(&offered) + 16, 4);
    EXPECT_EQ(w4, 321.0f);
    // the accepted event keeps the properties the manager handed back
    EXPECT_EQ(p.output.m_toi.m_properties.m_userData, reinterpret_cast<void*>(1));
    // B's centre at 1.06 less its radius of 0.5.
    EXPECT_NEAR(p.output.m_toi.m_contactPoint.m_position.v[0], 0.56f, 1e-4f); // on B's surface
    EXPECT_LT(p.output.m_toi.m_separatingVelocity, 0.0f);
}

TEST(GskTimeOfImpact, HeadOnSpheresMeetAtTheTargetDistance)
{
    collide_test::ThreadMemoryScope tm;
    hkpSphereShape sa(0.5f), sb(0.5f);
    const std::vector<hkVector4> origin{{0, 0, 0}};
    struct Case {
        const char* name;
        float bFrom, bTo;   // B's x over the step (A rests at the origin)
        float timeFactorC;  // seconds a TOI keeps from the step's ends
        float recordedToi;  // earlier event already in the output (HK_REAL_MAX: none)
        bool accept;        // the manager's answer
        bool expectEvent;
    };
    const float none = hkMath::HK_REAL_MAX;
    // Approaching from x = 3 to 0, the pair would meet at 0.65 of the step. "too late" fails
    // because an event must stay 0.4 of the step away from its end, so 0.6 is the latest allowed;
    // the recorded event at 0.5 is earlier than 0.65 and stays; "stops short" ends with a gap of
    // 1.5.
    const Case cases[] = {
        {"approaching", 3.0f, 0.0f, 0.0001f, none, true, true},
        {"separating", 3.0f, 6.0f, 0.0001f, none, true, false},
        {"stops short", 3.0f, 2.5f, 0.0001f, none, true, false},
        {"too late in the step", 3.0f, 0.0f, 0.4f * kDt, none, true, false},
        {"after the recorded event", 3.0f, 0.0f, 0.0001f, kStart + 0.5f * kDt, true, false},
        {"refused", 3.0f, 0.0f, 0.0001f, none, false, false},
    };
    for (const Case& c : cases) {
        Mover a(&sa, hkVector4(0, 0, 0), hkVector4(0, 0, 0));
        Mover b(&sb, hkVector4(c.bFrom, 0, 0), hkVector4(c.bTo, 0, 0));
        MoverPair p(a, b);
        p.quality.m_timeFactorC = c.timeFactorC;
        p.output.m_toi.m_time = c.recordedToi;
        // Only a refusal is queued; with no answer queued the scripted manager accepts, which the
        // approaching case relies on.
        if (!c.accept) {
            p.mgr.toiAnswers.push_back(false);
        }
        hkpGskVertexCache cache = cacheFor(a, b);
        hkVector4 sep = separatingAtStart(a, origin, 0.5f, b, origin, 0.5f);
        gskCalcTimeOfImpact(p.context, kAllowed, kFloor, kTarget, cache, sep, p.output);
        if (!c.expectEvent) {
            // Without a new event the output must keep the time it came with, be it HK_REAL_MAX or
            // that of the earlier event.
            EXPECT_EQ(p.output.m_toi.m_time, c.recordedToi) << c.name;
            continue;
        }
        // gap 2 - 3t reaches the target at t = 0.65
        const float f = (p.output.m_toi.m_time - kStart) / kDt;
        EXPECT_NEAR(2.0f - 3.0f * f, kTarget, 0.03f) << c.name;
        // B covers -3 units in 1/60 s, so the velocity is -180.
        EXPECT_NEAR(p.output.m_toi.m_separatingVelocity, -3.0f / kDt, 1.0f) << c.name;
        // sep entered the call with a gap of 2 in w and now describes the pair at the impact.
        EXPECT_NEAR(sep.v[3], kTarget, 0.03f) << c.name;
        EXPECT_NEAR(sep.v[0], -1.0f, 1e-5f) << c.name;
        // the contact lies on B's surface
        EXPECT_NEAR(p.output.m_toi.m_contactPoint.m_position.v[0], (3.0f - 3.0f * f) - 0.5f, 1e-3f) << c.name;
    }
}

TEST(GskTimeOfImpact, AnEarlierAcceptedEventWithdrawsTheRecordedOneFirst)
{
    collide_test::ThreadMemoryScope tm;
    hkpSphereShape sa(0.5f), sb(0.5f);
    const std::vector<hkVector4> origin{{0, 0, 0}};
    Mover a(&sa, hkVector4(0, 0, 0), hkVector4(0, 0, 0));
    Mover b(&sb, hkVector4(3, 0, 0), hkVector4(0, 0, 0));
    MoverPair p(a, b);
    hkpConstraintOwner owner;
    p.output.m_constraintOwner = &owner;
    // The pair meets at 0.65 of the step, ahead of this recorded event at 0.9, so the new one has
    // to replace it.
    p.output.m_toi.m_time = kStart + 0.9f * kDt;
    p.output.m_toi.m_properties.m_restitution = 7.0f; // marks the recorded event
    hkpGskVertexCache cache = cacheFor(a, b);
    hkVector4 sep = separatingAtStart(a, origin, 0.5f, b, origin, 0.5f);
    gskCalcTimeOfImpact(p.context, kAllowed, kFloor, kTarget, cache, sep, p.output);
    // The log shows the order: the new event is offered first, and once it is accepted the
    // recorded one is removed with its own properties and owner.
    ASSERT_EQ(p.mgr.toiLog.size(), 2u);
    EXPECT_FALSE(p.mgr.toiLog[0].remove);
    EXPECT_TRUE(p.mgr.toiLog[1].remove);
    EXPECT_EQ(p.mgr.toiLog[1].properties.m_restitution, 7.0f);
    EXPECT_EQ(p.mgr.toiLog[1].owner, &owner);
    EXPECT_LT(p.output.m_toi.m_time, kStart + 0.9f * kDt);
    // The recorded 7.0 is gone, so the properties were replaced along with the time.
    EXPECT_EQ(p.output.m_toi.m_properties.m_restitution, 0.0f);
}

TEST(GskTimeOfImpact, RandomMovingPairsMeetWithinAccuracyAndClearPathsRecordNothing)
{
    collide_test::ThreadMemoryScope tm;
    std::mt19937 rng(173);
    std::uniform_real_distribution<float> u(-1, 1);
    int recorded = 0, clear = 0;
    for (int trial = 0; trial < 100; ++trial) {
        std::vector<hkVector4> pa, pb;
        for (int i = 0; i < 5; ++i) pa.emplace_back(0.5f * u(rng), 0.5f * u(rng), 0.5f * u(rng));
        for (int i = 0; i < 5; ++i) pb.emplace_back(0.5f * u(rng), 0.5f * u(rng), 0.5f * u(rng));
        // The two remainders mix the cases: trial 0 rounds both shapes, trial 3 only A, trial 2
        // only B and trial 1 neither.
        const float ra = trial % 3 == 0 ? 0.05f : 0.0f;
        const float rb = trial % 2 == 0 ? 0.05f : 0.0f;
        PointCloudShape sa(pa, ra), sb(pb, rb);
        const hkVector4 aFrom(0, 0, 0);
        const hkVector4 bFrom(3.0f + u(rng), u(rng), u(rng));
        const hkVector4 aTo(0.5f * u(rng), 0.5f * u(rng), 0.5f * u(rng));
        const hkVector4 bTo(u(rng), 1.5f * u(rng), 1.5f * u(rng));
        const hkQuaternion qa(hkVector4(0, 1, 0), u(rng)), qb(hkVector4(1, 0, 0), u(rng));
        // every other pair also turns B (up to 1.5 rad about a random axis over the step)
        hkVector4 axis(u(rng), u(rng), u(rng) + 2.0f);
        axis.normalize3();
        const float angle = trial % 2 ? 1.5f * u(rng) : 0.0f;
        Mover a(&sa, aFrom, aTo, qa), b(&sb, bFrom, bTo, qb, axis, angle, 0.9f);
        const double d0 = distanceAt(a, pa, ra, b, pb, rb, 0.0f);
        // Pairs that start closer than 0.15 are left out, so each judged pair begins well outside
        // the target band.
        if (d0 < kTarget + 0.1) {
            continue;
        }
        MoverPair p(a, b);
        hkpGskVertexCache cache = cacheFor(a, b);
        hkVector4 sep = separatingAtStart(a, pa, ra, b, pb, rb);
        gskCalcTimeOfImpact(p.context, kAllowed, kFloor, kTarget, cache, sep, p.output);
        // the path sampled in double precision
        double least = 1e300;
        // 2 lies beyond any step fraction and means that no sample was below the band; the check
        // against firstBelow then holds for any event within the step.
        float firstBelow = 2.0f;
        for (int i = 0; i <= 100; ++i) {
            const float f = float(i) / 100.0f;
            const double d = distanceAt(a, pa, ra, b, pb, rb, f);
            least = std::min(least, d);
            // The test on firstBelow keeps the first such sample and ignores later ones.
            if (d < kTarget - 0.03 && firstBelow > 1.0f) {
                firstBelow = f;
            }
        }
        if (p.output.m_toi.m_time == hkMath::HK_REAL_MAX) {
            // nothing recorded: the path never came below the target (minus the accuracy)
            EXPECT_GE(least, kTarget - 0.03) << trial;
            // A least gap between 0.02 and 0.08 may go either way within the accuracy, so only
            // paths that stay above 0.08 count as clear.
            clear += least > kTarget + 0.03 ? 1 : 0;
            continue;
        }
        ++recorded;
        const float f = (p.output.m_toi.m_time - kStart) / kDt;
        EXPECT_NEAR(distanceAt(a, pa, ra, b, pb, rb, f), kTarget, 0.03 + 1e-4) << trial;
        EXPECT_LE(f, firstBelow) << trial; // never after the pair first passed the target
        EXPECT_LE(p.output.m_toi.m_separatingVelocity, 0.0f) << trial;
    }
    // Both outcomes must turn up often enough, or one branch of the checks could go unused without
    // notice.
    EXPECT_GT(recorded, 10);
    EXPECT_GT(clear, 10);
}

TEST(GskTimeOfImpact, TurningRodMeetsTheSlabAtTheTargetOrStaysClear)
{
    collide_test::ThreadMemoryScope tm;
    // A: a rod along x turning about y above B: a slab whose top is z = 0. Rotation dominates
    // the approach, the case the vertex refinement serves.
    std::vector<hkVector4> rod, slab;
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks the end in x and bit 1 the side in y, giving four corners of a flat
        // rectangle.
        rod.emplace_back(i & 1 ? 1.0f : -1.0f, i & 2 ? 0.05f : -0.05f, 0.0f);
        slab.emplace_back(i & 1 ? 2.0f : -2.0f, i & 2 ? 2.0f : -2.0f, 0.0f);
    }
    // Taken after the memory scope is set up and before the first calculation, so that each pass
    // can be compared with the same mark.
    const char* const stackTop = tm.memory.getStack().current;
    PointCloudShape sa(rod), sb(slab);
    // The rod's low end sits at 0.7 - sin(angle), which reaches the target of 0.05 at about 0.71
    // rad. Turns of 0.3 and 0.6 end with gaps near 0.40 and 0.14 and stay clear; the larger three
    // pass through the target.
    for (float angle : {0.3f, 0.6f, 0.9f, 1.2f, 1.5f}) {
        const hkQuaternion level(0, 0, 0, 1);
        Mover a(&sa, hkVector4(0, 0, 0.7f), hkVector4(0, 0, 0.7f), level, hkVector4(0, 1, 0), angle, 1.0f);
        Mover b(&sb, hkVector4(0, 0, 0), hkVector4(0, 0, 0));
        // Neither centre moves, so the relative movement has zero xyz and only its w, angle * 1.0,
        // tells of any approach.
        MoverPair p(a, b);
        hkpGskVertexCache cache = cacheFor(a, b);
        hkVector4 sep = separatingAtStart(a, rod, 0.0f, b, slab, 0.0f);
        gskCalcTimeOfImpact(p.context, kAllowed, kFloor, kTarget, cache, sep, p.output);
        EXPECT_EQ(tm.memory.getStack().current, stackTop) << angle; // the vertex block is returned
        double least = 1e300;
        float firstBelow = 2.0f;
        for (int i = 0; i <= 100; ++i) {
            const float f = float(i) / 100.0f;
            const double d = distanceAt(a, rod, 0.0f, b, slab, 0.0f, f);
            least = std::min(least, d);
            if (d < kTarget - 0.03 && firstBelow > 1.0f) {
                firstBelow = f;
            }
        }
        if (least > kTarget + 0.03) {
            EXPECT_EQ(p.output.m_toi.m_time, hkMath::HK_REAL_MAX) << angle;
            continue;
        }
        ASSERT_NE(p.output.m_toi.m_time, hkMath::HK_REAL_MAX) << angle;
        const float f = (p.output.m_toi.m_time - kStart) / kDt;
        EXPECT_NEAR(distanceAt(a, rod, 0.0f, b, slab, 0.0f, f), kTarget, 0.03 + 1e-4) << angle;
        EXPECT_LE(f, firstBelow) << angle;
        EXPECT_LE(p.output.m_toi.m_separatingVelocity, 0.0f) << angle;
    }
}
