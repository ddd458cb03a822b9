/*
 * Drives the constraint solver with hand-built and random record streams and checks the body
 * velocities, velocity sums and row temps it leaves behind. Most tests fill a solver info and the
 * accumulators, write a header that picks two bodies, append rows, end the stream, solve, and read
 * the results back. The early tests use small numbers that can be traced by hand. The later ones
 * hold random input against a second model: scalar integration rules, a double-precision walk over
 * the same bytes, or the row solvers called one record at a time. The double model gets a
 * tolerance, the others must match bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpSolve.h"
#include "physics/solver/hkpSolverRows.h"

using namespace solver_test;

namespace {

TEST(SolverLoop, EmptyStreamStillRunsPrologueAndEverySubstepIntegration)
{
    hkpSolverInfo info = solverInfo();
    info.m_numSteps = 1;
    info.m_invNumSteps = 1.0f;
    info.m_globalAccelerationPerSubStep.set(0, -0.5f, 0, 0);
    Accumulators acc(2);
    acc[1].m_linearVelocity.set(1, 2, 3, 0);
    acc[2].m_kind = hkpBodyAccumulator::ACCUMULATOR_NO_GRAVITY;
    acc[2].m_linearVelocity.set(1, 0, 0, 0);
    acc[1].getSumLinearVelocity().set(9, 9, 9, 9);  // stale: the prologue clears it
    Stream s;
    s.end();
    float temps[1] = {0};
    // Were the stale sum kept, the substep would subtract it from the velocity and leave 1.5 - 9 =
    // -7.5 in y.
    EXPECT_TRUE(hkSolveAndIntegrateSubsteps(info, s.bytes(), acc.data(), temps));
    // One substep, no rows: velocity + gravity, and the sum equals that velocity (k x u, then
    // x invNumSubsteps x damping / tau = 1).
    EXPECT_FLOAT_EQ(acc[1].m_linearVelocity.v[1], 1.5f);
    EXPECT_FLOAT_EQ(acc[1].getSumLinearVelocity().v[1], 1.5f);
    EXPECT_FLOAT_EQ(acc[1].getSumLinearVelocity().v[0], 1.0f);
    EXPECT_FLOAT_EQ(acc[2].m_linearVelocity.v[1], 0.0f);  // no gravity for this kind
    EXPECT_FLOAT_EQ(acc[2].getSumLinearVelocity().v[0], 1.0f);
}

TEST(SolverLoop, GravityReachesADynamicBodyOncePerSubstepAndZeroSubstepsOnlyRunThePrologue)
{
    for (int substeps : {0, 1, 4}) {
        hkpSolverInfo info = solverInfo();
        info.m_numSteps = substeps;
        // Zero substeps need their own value here, since 1 / 0 would put infinity into the info.
        info.m_invNumSteps = substeps ? 1.0f / float(substeps) : 0.0f;
        info.m_globalAccelerationPerSubStep.set(0, -1.0f, 0, 0);
        Accumulators acc(1);
        acc[1].getSumLinearVelocity().set(5, 5, 5, 5);
        Stream s;
        s.end();
        EXPECT_TRUE(hkSolveAndIntegrateSubsteps(info, s.bytes(), acc.data(), nullptr));
        // The prologue adds gravity for the first substep, and each substep but the last adds it
        // for the next one. Four substeps thus add it 1 + 3 times and end at -4, while zero
        // substeps still get the prologue's share and end at -1.
        EXPECT_FLOAT_EQ(acc[1].m_linearVelocity.v[1], -float(substeps ? substeps : 1)) << substeps;
        // No integration follows the prologue in this case, so the sum it cleared from 5 to 0 can
        // be seen directly.
        if (substeps == 0) {
            EXPECT_EQ(acc[1].getSumLinearVelocity().v[0], 0.0f);
        }
    }
}

TEST(SolverLoop, InvalidVelocitiesBecomeTheUnitXVectorOnlyForXyzLanes)
{
    struct Case {
        int lane;  // lane of the angular velocity that is broken
        float value;
        bool repaired;
    };
    // The bound counts as broken on both sides of zero: 1000000 is repaired, 999999 is not. Lane 3
    // is outside the check, so neither NaN nor 1e9 there triggers a repair.
    const Case cases[] = {{1, NAN, true}, {2, 1000000.0f, true}, {0, -1000000.0f, true},
                          {0, 999999.0f, false}, {3, NAN, false}, {3, 1e9f, false}};
    for (const Case& c : cases) {
        hkpSolverInfo info = solverInfo();
        info.m_numSteps = 1;
        info.m_invNumSteps = 1.0f;
        info.setTauAndDamping(1.0f, 1.0f);
        Accumulators acc(1);
        acc[1].m_linearVelocity.set(0.5f, 0.5f, 0.5f, 0);
        acc[1].m_angularVelocity.v[c.lane] = c.value;
        Stream s;
        s.end();
        hkSolveAndIntegrateSubsteps(info, s.bytes(), acc.data(), nullptr);
        // One broken lane replaces both vectors, so the linear velocity of 0.5, which had nothing
        // wrong with it, must become (1, 0, 0) too.
        if (c.repaired) {
            EXPECT_EQ(acc[1].m_linearVelocity.v[0], 1.0f);
            EXPECT_EQ(acc[1].m_linearVelocity.v[1], 0.0f);
            EXPECT_EQ(acc[1].m_angularVelocity.v[0], 1.0f);
            // Lane 0 holds the 1 of the replacement vector, so the case that breaks lane 0 looks
            // for the zero in lane 1 instead.
            EXPECT_EQ(acc[1].m_angularVelocity.v[c.lane == 0 ? 1 : c.lane], 0.0f);
        } else {
            EXPECT_EQ(acc[1].m_linearVelocity.v[1], 0.5f) << c.lane;
        }
    }
}

TEST(SolverLoop, SlowBodiesAreDampedAndRestingBodiesStoppedWithEqualityCounting)
{
    struct Case {
        float speed;
        float expected;
    };
    // inv thresholds 1: m = |v| per lane. one = 1, rest 0.5, multiplier 0.5.
    const Case cases[] = {{1.0f, 0.5f}, {0.5f, 0.0f}, {0.75f, 0.375f}, {1.5f, 1.5f}};
    // Speed 1 equals the slow limit and is halved, 0.5 equals the rest limit and stops, 0.75 lies
    // between them and becomes 0.375, and 1.5 is above both and keeps its value.
    for (const Case& c : cases) {
        hkpSolverInfo info = solverInfo();
        info.m_numSteps = 1;
        info.m_invNumSteps = 1.0f;
        info.setTauAndDamping(1.0f, 1.0f);
        // The thresholds go into the entry that the body's m_deactivationClass of 2 selects below.
        hkpDeactivationThresholds& th = info.m_deactivationInfo[2];
        th.m_invLinearVelocityThreshold = 1.0f;
        th.m_invAngularVelocityThreshold = 1.0f;
        th.m_restThreshold = 0.5f;
        th.m_slowVelocityMultiplier = 0.5f;
        Accumulators acc(1);
        acc[1].m_deactivationClass = 2;
        acc[1].m_linearVelocity.set(c.speed, 0, 0, 0);
        Stream s;
        s.end();
        hkSolveAndIntegrateSubsteps(info, s.bytes(), acc.data(), nullptr);
        EXPECT_FLOAT_EQ(acc[1].m_linearVelocity.v[0], c.expected) << c.speed;
    }
}

// The substep integration of one body as plain scalar steps: the repair of a NaN or huge
// velocity, the slow and rest rules of its deactivation class, the sums and the gravity.
void integrateLikeTheScalarRules(const hkpSolverInfo& info, hkpBodyAccumulator& a, bool last, float lastSumFactor)
{
    hkVector4& lv = a.m_linearVelocity;
    hkVector4& av = a.m_angularVelocity;
    // Bodies of infinite mass skip the repair and the deactivation rules but still go through the
    // sums below, so a NaN in such a body spreads into its sum.
    if (a.m_kind != hkpBodyAccumulator::ACCUMULATOR_INFINITE_MASS) {
        bool invalid = false;
        // NaN needs its own test because a comparison with NaN is false and the bound would let it
        // through. Infinities are caught by the bound.
        for (int k = 0; k < 3; ++k) {
            invalid = invalid || std::isnan(lv.v[k]) || std::fabs(lv.v[k]) >= 1000000.0f || std::isnan(av.v[k]) ||
                      std::fabs(av.v[k]) >= 1000000.0f;
        }
        if (invalid) {
            lv.set(1, 0, 0, 0);
            av.set(1, 0, 0, 0);
        }
        // A class at or past the end of the table means that no slow or rest rule applies. The
        // test has to come before the table is indexed.
        if (a.m_deactivationClass < uint32_t(hkpSolverInfo::NUM_DEACTIVATION_CLASSES)) {
            const hkpDeactivationThresholds& th = info.m_deactivationInfo[a.m_deactivationClass];
            // All three lanes must stay within a limit, and linear and angular speed are added
            // lane by lane. With both inverse thresholds 1, a linear x of 0.4 and an angular x of
            // 0.3 give m = 0.7 in that lane.
            bool slow = true, rest = true;
            for (int i = 0; i < 3; ++i) {
                const float linear = th.m_invLinearVelocityThreshold * std::fabs(lv.v[i]);
                const float angular = th.m_invAngularVelocityThreshold * std::fabs(av.v[i]);
                const float m = linear + angular;
                slow = slow && m <= info.m_one;
                rest = rest && m <= th.m_restThreshold;
            }
            // Rest counts just for a body that is also slow, so a rest threshold above m_one does
            // not stop a body faster than m_one allows.
            if (slow && rest) {
                lv.setZero4();
                av.setZero4();
            } else if (slow) {
                lv.mul4(th.m_slowVelocityMultiplier);
                av.mul4(th.m_slowVelocityMultiplier);
            }
        }
    }
    // Between substeps a velocity holds the sum plus the body's own part u. The loop recovers u,
    // adds k x u to the sum and rebuilds the velocity as u plus the new sum; the last substep
    // leaves the plain u and scales the sum. With k = 0.6, sum 1 and velocity 3, u is 2, the sum
    // becomes 2.2 and the velocity 4.2, or 2 on the last substep.
    const float k = info.m_tauDivDamp.v[0];
    hkVector4* vel[2] = {&lv, &av};
    hkVector4* sum[2] = {&a.getSumLinearVelocity(), &a.getSumAngularVelocity()};
    for (int pair = 0; pair < 2; ++pair) {
        for (int lane = 0; lane < 4; ++lane) {
            // Rounding depends on the order of these operations. Merging or reordering them can
            // change the last bit, and the caller compares bits.
            const float u = vel[pair]->v[lane] - sum[pair]->v[lane];
            const float scaled = k * u;
            const float s1 = sum[pair]->v[lane] + scaled;
            sum[pair]->v[lane] = last ? s1 * lastSumFactor : s1;
            vel[pair]->v[lane] = last ? u : u + s1;
        }
    }
    // Gravity added here belongs to the following substep, which is why the last one adds none.
    if (!last && a.m_kind == hkpBodyAccumulator::ACCUMULATOR_DYNAMIC) {
        lv.add4(info.m_globalAccelerationPerSubStep);
    }
}

TEST(SolverLoop, SubstepIntegrationOfRandomBodiesIsTheScalarRulesToTheBit)
{
    std::mt19937 rng(0x51D0u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Components near the rules' edges: NaNs, infinities, the repair bound, zeros of both signs
    // and plain values of every size.
    auto component = [&]() {
        // Draws 6 to 11 fall to the default, so about half of the components are plain values and
        // the rest sit near an edge of some rule.
        switch (rng() % 12) {
        case 0: return NAN;
        case 1: return (rng() & 1) ? INFINITY : -INFINITY;
        // 1000000 lies exactly on the repair bound, and -999999.94 is the closest float to the
        // bound that still escapes the repair on the negative side.
        case 2: return (rng() & 1) ? 1000000.0f : -999999.94f;
        case 3: return (rng() & 1) ? 0.0f : -0.0f;
        case 4: return unit(rng) * 1e-3f;
        case 5: return unit(rng) * 1e5f;
        default: return unit(rng) * 2.0f;
        }
    };
    auto vector = [&](bool wild) {
        hkVector4 v;
        for (int lane = 0; lane < 4; ++lane) {
            // Lane 3 takes edge values even in a tame vector, because it goes through the sums
            // like the other lanes but must be ignored by the repair and by the slow and rest
            // rules.
            v.v[lane] = wild || lane == 3 ? component() : unit(rng) * 2.0f;
        }
        return v;
    };
    for (int round = 0; round < 400; ++round) {
        hkpSolverInfo info = solverInfo();
        info.m_one = 1.0f;
        info.m_globalAccelerationPerSubStep.set(0, -0.04f, unit(rng), 0);
        info.setTauAndDamping(0.3f + 0.7f * std::fabs(unit(rng)), 0.5f + std::fabs(unit(rng)));
        for (auto& th : info.m_deactivationInfo) {
            // A zero inverse threshold removes that kind of velocity from m, so a body can then
            // count as slow however large its linear speed is. The next line does the same for the
            // angular speed.
            th.m_invLinearVelocityThreshold = (rng() % 4 == 0) ? 0.0f : std::fabs(unit(rng)) * 8.0f;
            th.m_invAngularVelocityThreshold = (rng() % 4 == 0) ? 0.0f : std::fabs(unit(rng)) * 8.0f;
            th.m_restThreshold = std::fabs(unit(rng));
            th.m_slowVelocityMultiplier = std::fabs(unit(rng));
        }
        constexpr int kBodies = 24;
        Accumulators acc(kBodies);
        for (int i = 1; i <= kBodies; ++i) {
            hkpBodyAccumulator& a = acc[i];
            a.m_kind = uint8_t(rng() % 3); // dynamic, infinite mass or without gravity
            // The two values past the end of the table cover bodies that no deactivation rule
            // touches.
            a.m_deactivationClass = uint32_t(rng() % (hkpSolverInfo::NUM_DEACTIVATION_CLASSES + 2));
            const bool wild = rng() % 3 == 0;
            a.m_linearVelocity = vector(wild);
            a.m_angularVelocity = vector(wild);
            // small speeds, so that the slow and rest rules are met as often as missed
            if (rng() % 2 == 0) {
                for (int lane = 0; lane < 3; ++lane) {
                    a.m_linearVelocity.v[lane] *= 0.05f;
                    a.m_angularVelocity.v[lane] *= 0.05f;
                }
            }
            a.getSumLinearVelocity() = vector(false);
            a.getSumAngularVelocity() = vector(false);
        }
        // The copy has to be taken before integrateSubstep changes acc, so that both models start
        // from the same bits.
        Accumulators expected = acc;
        const bool last = round % 2 == 1;
        // This is the factor a step of four substeps would use for its last one: the inverse
        // substep count times damping over tau.
        const float lastSumFactor = 0.25f * info.m_dampDivTau.v[0];
        hkpSolverLoop::integrateSubstep(info, acc.data(), last, lastSumFactor);
        for (int i = 1; i <= kBodies; ++i) {
            integrateLikeTheScalarRules(info, expected[i], last, lastSumFactor);
            const hkVector4* got[4] = {&acc[i].m_linearVelocity, &acc[i].m_angularVelocity,
                                       &acc[i].getSumLinearVelocity(), &acc[i].getSumAngularVelocity()};
            const hkVector4* want[4] = {&expected[i].m_linearVelocity, &expected[i].m_angularVelocity,
                                        &expected[i].getSumLinearVelocity(), &expected[i].getSumAngularVelocity()};
            for (int v = 0; v < 4; ++v) {
                // A float comparison would not do here: NaN is unequal to itself, and +0 equals -0
                // although their bits differ.
                EXPECT_EQ(std::memcmp(got[v]->v, want[v]->v, sizeof(float) * 4), 0)
                    << "round " << round << " body " << i << " vector " << v;
            }
        }
    }
}

TEST(SolverLoop, AddVelocityMakesTheSumLookAsIfAddedFromTheStepStart)
{
    hkpSolverInfo info = solverInfo();  // k = tau / damping = 0.6
    Accumulators acc(2);
    Stream s;
    s.header(1, 2);
    AddVelocity av{};
    av.m_velocity.set(1, 2, 3, 4);
    // 1 selects the second body of the header, here accumulator 2. The second half of the test
    // uses 0 and expects the change in accumulator 1.
    av.m_bodyB = 1;
    s.add(av, SCHEMA_ADD_VELOCITY);
    s.end();
    // In substep 2 the sum's factor is 0.6 x 2 = 1.2, so the sum gains 1.2 x v and the velocity v
    // + 1.2 x v = 2.2 x v. That gives 2.2 in x, 4 x 2.2 = 8.8 in w and 2 x 1.2 = 2.4 for the sum's
    // y. The velocity less the sum is v again, as if it had been there from the start.
    hkSolvePass(info, 2, 0, s.bytes(), acc.data(), nullptr);
    // The first word carries the type byte: x is 1 plus a few ulps.
    EXPECT_NEAR(acc[2].m_linearVelocity.v[0], 2.2f, 1e-5f);
    EXPECT_NEAR(acc[2].m_linearVelocity.v[3], 8.8f, 1e-5f);
    EXPECT_NEAR(acc[2].getSumLinearVelocity().v[1], 2.4f, 1e-5f);
    EXPECT_EQ(acc[1].m_linearVelocity.v[1], 0.0f);

    Accumulators single(2);
    av.m_bodyB = 0;
    Stream s2;
    s2.header(1, 2);
    s2.add(av, SCHEMA_ADD_VELOCITY);
    s2.end();
    // A single pass acts like substep 0: the velocity takes v unscaled and the sum gets nothing.
    hkSolveSinglePass(info, s2.bytes(), single.data(), nullptr);
    EXPECT_NEAR(single[1].m_linearVelocity.v[2], 3.0f, 1e-6f);
    EXPECT_EQ(single[1].getSumLinearVelocity().v[2], 0.0f);
}

TEST(SolverLoop, SetMassHoldsUntilTheNextSetMassAlsoAcrossPasses)
{
    hkpSolverInfo info = solverInfo();
    Accumulators acc(2);
    Stream s;
    s.header(1, 2);
    SetMass sm{};
    sm.m_inverseMassesA.set(0, 0, 0, 0);
    sm.m_inverseMassesB.set(2, 2, 2, 2);
    s.add(sm, SCHEMA_SET_MASS);
    Bilateral b{};
    // The row wants a relative velocity of 1 along x and starts from rest, so its impulse is (1 -
    // 0) x 1 = 1. Body A with inverse mass 0 does not move, and body B gets -1 x 2 = -2.
    b.m_row = linearRow(kX, 1.0f, kZero, 1.0f, kZero, 1.0f);
    s.add(b, SCHEMA_1D_BILATERAL);
    s.end();
    float t[1] = {0};
    hkSolvePass(info, 0, 0, s.bytes(), acc.data(), t);
    EXPECT_EQ(acc[1].m_linearVelocity.v[0], 0.0f);  // immovable for the row
    EXPECT_NEAR(acc[2].m_linearVelocity.v[0], -2.0f, 1e-5f);
    EXPECT_EQ(acc[1].m_inverseMasses.v[3], 0.0f);  // kept after the pass
    EXPECT_EQ(acc[2].m_inverseMasses.v[3], 2.0f);
}

TEST(SolverLoop, SkipResultsAndGotoMoveOnlyTheRecordCursor)
{
    hkpSolverInfo info = solverInfo();
    Accumulators acc(1);
    Stream s;
    s.header(1, 0);
    Bilateral b{};
    b.m_row = linearRow(kX, 1.0f, kZero, 1.0f, kZero, 1.0f);
    s.add(b, SCHEMA_1D_BILATERAL);
    SkipResults skip{};
    // The count of 3 must not shift the temps: the row behind the jump still has to write t[1].
    skip.m_numResults = 3;
    s.add(skip, SCHEMA_SKIP_RESULTS);
    Goto g{};
    // The jump is measured from the start of the goto record itself: its own 16 bytes plus the 64
    // bytes of filler.
    g.m_offset = 16 + 64;
    s.add(g, SCHEMA_GOTO);
    std::memset(s.at(s.used), 0xFF, 64);  // never read: type -1 would stop the pass
    s.used += 64;
    Bilateral b2{};
    b2.m_row = linearRow(vec(0, 1, 0), 2.0f, kZero, 1.0f, kZero, 1.0f);
    s.add(b2, SCHEMA_1D_BILATERAL);
    s.end();
    // The -7 is a marker. Two bilateral rows use one temp each, so the third slot must come back
    // unchanged.
    float t[3] = {0, 0, -7};
    Errors errors;
    hkSolvePass(info, 0, 0, s.bytes(), acc.data(), t);
    EXPECT_TRUE(errors.reports.empty());
    EXPECT_NEAR(t[0], 1.0f, 1e-6f);
    EXPECT_NEAR(t[1], 2.0f, 1e-6f);  // the temp right after the first row's
    EXPECT_EQ(t[2], -7.0f);
    EXPECT_NEAR(acc[1].m_linearVelocity.v[1], 2.0f, 1e-6f);
}

TEST(SolverLoop, AnInvalidRecordTypeAssertsAndEndsThePass)
{
    // 4 is a gap among the types that the reference walk below handles, 25 and 29 lie above them
    // and -3 is negative, so each way of leaving the range is tried.
    for (int8_t bad : {int8_t(4), int8_t(25), int8_t(29), int8_t(-3)}) {
        hkpSolverInfo info = solverInfo();
        Accumulators acc(1);
        Stream s;
        s.header(1, 0);
        Bilateral b{};
        b.m_row = linearRow(kX, 1.0f, kZero, 1.0f, kZero, 1.0f);
        s.add(b, bad);
        // A valid row behind the bad one shows that the pass really ends there: solving it would
        // leave an impulse in t[0] and a velocity on the body.
        s.add(b, SCHEMA_1D_BILATERAL);
        s.end();
        float t[2] = {0, 0};
        Errors errors;
        hkSolvePass(info, 0, 0, s.bytes(), acc.data(), t);
        EXPECT_TRUE(errors.hasKind(hkError::MESSAGE_ASSERT)) << int(bad);
        EXPECT_EQ(t[0], 0.0f);
        EXPECT_EQ(acc[1].m_linearVelocity.v[0], 0.0f);
    }
}

TEST(SolverLoop, MicrostepsRunAtLeastOnePassAndOnlyTheFirstCollectsMotorTargets)
{
    for (int micro : {0, 1, 3}) {
        hkpSolverInfo info = solverInfo();
        info.m_numSteps = 4;
        info.m_numMicroSteps = micro;
        Accumulators acc(1);
        // With zero inverse mass the body stays still, the velocity terms of the row drop out, and
        // each pass adds an impulse equal to the target collected so far.
        acc[1].m_inverseMasses.setZero4();
        Stream s;
        s.header(1, 0);
        LinearMotor m{};
        m.m_row = linearRow(kX, 0.0f, kZero, 1.0f, kZero, 1.0f);
        // The largest impulse of one pass is 4 x 1.5 = 6, far inside these limits, so clamping
        // does not enter the expected sums.
        m.m_maxImpulse = 100.0f;
        m.m_minImpulse = -100.0f;
        m.m_targetVelocity = 1.5f;
        m.m_tau = 1.0f;
        s.add(m, SCHEMA_1D_LINEAR_MOTOR);
        s.end();
        float t[3] = {0, 0, 0};
        hkSolveAndIntegrateSubsteps(info, s.bytes(), acc.data(), t);
        EXPECT_FLOAT_EQ(t[2], 4 * 1.5f) << micro;
        // Temp 0 collects the impulse of every pass: sum over passes of the target so far.
        const int passes = micro > 1 ? micro : 1;
        // One pass per substep gives 1.5 x (1 + 2 + 3 + 4) = 15, and three passes give 45. If
        // later microsteps collected the target as well, the check of t[2] against 6 would already
        // have failed for three of them.
        float expected = 0.0f;
        for (int sub = 1; sub <= 4; ++sub) {
            expected += float(passes) * 1.5f * float(sub);
        }
        EXPECT_NEAR(t[0], expected, 1e-3f) << micro;
    }
}

TEST(SolverLoop, MirrorTypesGiveTheSameImpulsesAsTheirTwins)
{
    struct Pairing {
        int8_t type, twin;
    };
    for (const Pairing& p : {Pairing{15, 16}, Pairing{17, 18}, Pairing{19, 20}}) {
        float temps[2][8] = {};
        hkVector4 vel[2];
        for (int side = 0; side < 2; ++side) {
            Accumulators acc(1);
            acc[1].m_linearVelocity.set(-0.3f, 0.2f, 0, 0);
            Stream s;
            s.header(1, 0);
            PairContact pc{};
            // The last value of a row means different things by type: 17 and 18 use it as the cap
            // on the accumulated impulse, 19 and 20 as a diagonal entry of the pair's matrix, and
            // 15 and 16 ignore it.
            pc.m_row0 = linearRow(kX, 1.0f, vec(0.1f, 0.2f, 0.3f), 0.5f, kZero, 0.7f);
            pc.m_row1 = linearRow(vec(0, 1, 0), 0.5f, kZero, 0.4f, kZero, 0.6f);
            pc.m_m01 = 0.05f;
            const int8_t type = side ? p.twin : p.type;
            // Three equal records in a row make the solver meet a run of one type and not just a
            // lone record.
            for (int i = 0; i < 3; ++i) {
                if (type >= 19) {
                    s.add(pc, type);
                } else {
                    s.add(SingleContact{pc.m_row0}, type);
                }
            }
            s.end();
            // Repeating the pass without clearing the temps lets the impulses accumulate, which is
            // what the cap of types 17 and 18 acts on.
            for (int pass = 0; pass < 3; ++pass) {
                hkSolvePass(solverInfo(), 0, pass, s.bytes(), acc.data(), temps[side]);
            }
            vel[side] = acc[1].m_linearVelocity;
        }
        // The type byte is the low byte of the first float, so the twins' rows differ in the last
        // bits of their first component only.
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(temps[0][i], temps[1][i], 1e-5f) << int(p.type);
        }
        // Without this, two twins that both did nothing would pass as equal.
        EXPECT_GT(temps[0][0], 0.0f);
        EXPECT_NEAR(vel[0].v[0], vel[1].v[0], 1e-5f);
        EXPECT_NEAR(vel[0].v[1], vel[1].v[1], 1e-5f);
    }
}

// A plain double-precision transcription of the row solvers and the pass, record by record
// through one dispatch, to hold the solver's runs and shortcuts against.
namespace reference {

// Velocities, inverse masses and velocity sums of one accumulator. Lanes 0 to 2 of im act on
// rotation and lane 3 on translation.
struct Body {
    double lv[4], av[4], im[4], slv[4], sav[4];
};

// In a linear row lin[3] is the wanted value and a[3] the factor that turns an error into an
// impulse; b[3] depends on the record type. In an angular row the factor is again a[3], but the
// wanted value is b[3].
struct Row {
    double lin[4], a[4], b[4];
};

Row linRow(const uint8_t* p)
{
    Row r;
    // Copying the bytes avoids any demand on alignment or type of the stream. The first float
    // still contains the record's type byte, so the reference works from the same slightly changed
    // number as the solver.
    float f[12];
    std::memcpy(f, p, 48);
    for (int k = 0; k < 4; ++k) {
        r.lin[k] = f[k];
        r.a[k] = f[4 + k];
        r.b[k] = f[8 + k];
    }
    return r;
}
Row angRow(const uint8_t* p)
{
    // The braces zero lin, which an angular record does not carry.
    Row r{};
    float f[8];
    std::memcpy(f, p, 32);
    for (int k = 0; k < 4; ++k) {
        r.a[k] = f[k];
        r.b[k] = f[4 + k];
    }
    return r;
}
double fl(const uint8_t* p, int offset)
{
    float f;
    std::memcpy(&f, p + offset, 4);
    return f;
}

// which: 0 velocity, 1 sum, 2 own
double jv(const Row& r, const Body& A, const Body& B, int which, bool angularOnly = false)
{
    auto lin = [&](const Body& x, int k) {
        // Since the velocity includes the sum while substeps run, the difference is the part that
        // is the body's own.
        return which == 0 ? x.lv[k] : which == 1 ? x.slv[k] : x.lv[k] - x.slv[k];
    };
    auto ang = [&](const Body& x, int k) {
        return which == 0 ? x.av[k] : which == 1 ? x.sav[k] : x.av[k] - x.sav[k];
    };
    double s = 0;
    for (int k = 0; k < 3; ++k) {
        if (!angularOnly) {
            // Linear velocities enter as A minus B, whereas the angular terms of both bodies are
            // added, so b has to carry its own sign. Lane 3 holds row data and takes no part.
            s += r.lin[k] * (lin(A, k) - lin(B, k));
        }
        s += r.a[k] * ang(A, k) + r.b[k] * ang(B, k);
    }
    return s;
}
// Applies impulse x with the signs that jv measures with: the linear part is opposite for the two
// bodies, the angular parts are both added. Any other sign here would push the row away from its
// goal.
void applyRow(const Row& r, double x, Body& A, Body& B, bool angularOnly = false)
{
    for (int k = 0; k < 3; ++k) {
        if (!angularOnly) {
            A.lv[k] += r.lin[k] * x * A.im[3];
            B.lv[k] -= r.lin[k] * x * B.im[3];
        }
        A.av[k] += r.a[k] * x * A.im[k];
        B.av[k] += r.b[k] * x * B.im[k];
    }
}

struct Info {
    double damping, dampOverTau, tauOverDamp;
};

// Walks the stream record by record. The bodies chosen by a header stay in force until the next
// one, and each case must move p to the next record and t past the temps it owns. A factor of 1
// lets motors collect their target and 0 keeps it. A and B point into acc, so acc must not be
// resized meanwhile.
void pass(const Info& in, int substep, double factor, const uint8_t* p, std::vector<Body>& acc, double* t)
{
    // A stream that starts with the end record has no header to read bodies from.
    if (p[0] == 0) {
        return;
    }
    Body* A = nullptr;
    Body* B = nullptr;
    // The first record is taken as a header without a look at its type byte; from the second
    // record on the byte at p decides.
    int8_t type = 1;
    for (;;) {
        switch (type) {
        case 0:
            return;
        case 1: {
            uint16_t ia, ib;
            std::memcpy(&ia, p + 4, 2);
            std::memcpy(&ib, p + 6, 2);
            A = &acc[ia];
            B = &acc[ib];
            p += 16;
            break;
        }
        case 2: {
            int32_t off;
            std::memcpy(&off, p + 4, 4);
            // The offset counts from the start of this record, so it includes the record's own
            // size.
            p += off;
            break;
        }
        case 3:
            p += 16;
            // Passes just the record itself; t stays where it is.
            break;
        case 5: {
            const Row r = linRow(p);
            const double x = (r.lin[3] - jv(r, *A, *B, 0)) * r.a[3];
            applyRow(r, x, *A, *B);
            t[0] += x;
            p += 48;
            t += 1;
            break;
        }
        case 6: {
            const Row r = linRow(p);
            // These two belong to the row and replace the global tau and damping. The sums were
            // built with tau over damping as factor, so multiplying by dampOverTau takes that
            // scale out before the row's own tau is applied.
            const double tau = fl(p, 48), damp = fl(p, 52);
            const double x =
                r.a[3] * (tau * r.lin[3] - (tau * in.dampOverTau * jv(r, *A, *B, 1) + damp * jv(r, *A, *B, 2)));
            applyRow(r, x, *A, *B);
            t[0] += x;
            p += 64;
            t += 1;
            break;
        }
        case 7: {
            const Row r = linRow(p);
            const double d = r.lin[3] - jv(r, *A, *B, 0);
            const double mn = fl(p, 48), mx = fl(p, 52);
            // Both tests use the d from before either impulse. With mn = 0.5 and mx = -0.5, d =
            // 0.8 gives 0.3 x r.a[3], d = -0.9 gives -0.4 x r.a[3], and a d between the two gives
            // nothing.
            if (d - mn > 0) {
                applyRow(r, (d - mn) * r.a[3], *A, *B);
                t[0] += (d - mn) * r.a[3];
            }
            if (d - mx < 0) {
                applyRow(r, (d - mx) * r.a[3], *A, *B);
                t[0] += (d - mx) * r.a[3];
            }
            p += 64;
            t += 1;
            break;
        }
        case 8:
        case 13: {
            const bool ang = type == 13;
            const Row r = ang ? angRow(p) : linRow(p);
            const double rhs = ang ? r.b[3] : r.lin[3];
            const double eff = ang ? r.a[3] : r.a[3];
            const double maxI = fl(p, ang ? 32 : 48);
            double x = (rhs - jv(r, *A, *B, 0, ang)) * eff;
            // The limit applies to the impulse of this pass, not to the total in t[0]. An x of -2
            // with a limit of 0.5 gives q = 0.25 and x = -0.5. The strict comparison also keeps x
            // = 0 with a limit of 0 away from the division.
            if (std::fabs(x) > maxI) {
                const double q = maxI / std::fabs(x);
                x *= q;
                t[1] = q;
            } else {
                t[1] = 1.0;
            }
            applyRow(r, x, *A, *B, ang);
            t[0] += x;
            p += ang ? 48 : 64;
            t += 2;
            break;
        }
        case 9:
        case 14: {
            const bool ang = type == 14;
            const Row r = ang ? angRow(p) : linRow(p);
            const int o = ang ? 32 : 48;
            const double maxI = fl(p, o), minI = fl(p, o + 4), target = fl(p, o + 8), tau = fl(p, o + 12),
                         damp = fl(p, o + 16);
            const double rhs = ang ? r.b[3] : r.lin[3];
            // The target builds up over substeps in t[2], because the row is measured against the
            // sum since the start of the step. It must be added before y is computed.
            t[2] += factor * target;
            const double y = r.a[3] * (tau * (t[2] + rhs) - (tau * in.dampOverTau * jv(r, *A, *B, 1, ang) +
                                                             damp * jv(r, *A, *B, 2, ang)));
            double x;
            // y is the impulse of this pass alone, and t[1] records how much of it the limits let
            // through. With maxI = 0.5, a y of 2 is cut to 0.5 and the ratio is 0.25. The streams
            // below keep minI at or below 0 and maxI at or above it, so y is not 0 where it
            // divides.
            if (y > maxI) {
                t[1] = maxI / y;
                x = maxI;
            } else if (y < minI) {
                t[1] = minI / y;
                x = minI;
            } else {
                t[1] = 1.0;
                x = y;
            }
            applyRow(r, x, *A, *B, ang);
            t[0] += x;
            p += ang ? 64 : 80;
            t += 3;
            break;
        }
        case 10: {
            // Each body has its own linear direction here, so jv and applyRow, which share one,
            // cannot be used. f[3] is the wanted value and f[11] the factor; f[7] and f[15] play
            // no part.
            float f[16];
            std::memcpy(f, p, 64);
            double v = 0;
            for (int k = 0; k < 3; ++k) {
                v += double(f[k]) * A->lv[k] - double(f[4 + k]) * B->lv[k] + double(f[8 + k]) * A->av[k] +
                     double(f[12 + k]) * B->av[k];
            }
            const double x = (f[3] - v) * double(f[11]);
            for (int k = 0; k < 3; ++k) {
                A->lv[k] += f[k] * x * A->im[3];
                B->lv[k] -= f[4 + k] * x * B->im[3];
                A->av[k] += f[8 + k] * x * A->im[k];
                B->av[k] += f[12 + k] * x * B->im[k];
            }
            t[0] += x;
            p += 64;
            t += 1;
            break;
        }
        case 11: {
            const Row r = angRow(p);
            const double x = (r.b[3] - jv(r, *A, *B, 0, true)) * r.a[3];
            applyRow(r, x, *A, *B, true);
            t[0] += x;
            p += 32;
            t += 1;
            break;
        }
        case 12: {
            const Row r = angRow(p);
            // The limit brings its own tau, while the damping comes from the global info, unlike
            // the rows with a user tau.
            const double mn = fl(p, 32), mx = fl(p, 36), te = fl(p, 40);
            const double e =
                te * r.b[3] - (te * in.dampOverTau * jv(r, *A, *B, 1, true) + in.damping * jv(r, *A, *B, 2, true));
            double x = 0;
            bool act = false;
            // An e above mn or below mx is pushed back by the amount it lies outside, and a value
            // between them leaves bodies and temp untouched.
            if (e - mn > 0) {
                x = (e - mn) * r.a[3];
                act = true;
            } else if (e - mx < 0) {
                x = (e - mx) * r.a[3];
                act = true;
            }
            if (act) {
                applyRow(r, x, *A, *B, true);
                t[0] += x;
            }
            p += 48;
            t += 1;
            break;
        }
        case 15:
        case 16:
        case 17:
        case 18: {
            const Row r = linRow(p);
            const double d = r.lin[3] - jv(r, *A, *B, 0);
            // A contact can push but not pull: with a negative d the row is skipped and the
            // impulse gathered so far stays.
            if (d >= 0) {
                double x = d * r.a[3];
                // For these types the total is capped, not the single impulse. With a cap of 0.7,
                // 0.65 in t[0] and x = 0.2, x is cut to 0.05 and the total ends at 0.7.
                if (type >= 17 && t[0] + x > r.b[3]) {
                    x = r.b[3] - t[0];
                }
                applyRow(r, x, *A, *B);
                t[0] += x;
            }
            p += 48;
            t += 1;
            break;
        }
        case 19:
        case 20: {
            const Row r0 = linRow(p), r1 = linRow(p + 48);
            const double m01 = fl(p, 96);
            const double d0 = r0.lin[3] - jv(r0, *A, *B, 0), d1 = r1.lin[3] - jv(r1, *A, *B, 0);
            // Both rows are solved together with the symmetric matrix made of r0.b[3], m01 and
            // r1.b[3]. d0 and d1 are taken before any impulse is applied, so applying row 0 first
            // does not change x1.
            const double x0 = r0.b[3] * d0 + m01 * d1, x1 = m01 * d0 + r1.b[3] * d1;
            // Where the joint solution would pull on a row, one row is solved alone with its own
            // factor a[3]. Row 1 gets the first chance if x0 is not positive; if it has nothing to
            // push either, row 0 is tried, and if that fails too the pair does nothing.
            if (x0 > 0 && x1 > 0) {
                applyRow(r0, x0, *A, *B);
                t[0] += x0;
                applyRow(r1, x1, *A, *B);
                t[1] += x1;
            } else if (x0 <= 0 && d1 * r1.a[3] > 0) {
                applyRow(r1, d1 * r1.a[3], *A, *B);
                t[1] += d1 * r1.a[3];
            } else if (d0 * r0.a[3] > 0) {
                applyRow(r0, d0 * r0.a[3], *A, *B);
                t[0] += d0 * r0.a[3];
            }
            p += 112;
            t += 2;
            break;
        }
        case 21:
        case 22: {
            const bool three = type == 22;
            const Row r0 = linRow(p), r1 = linRow(p + 48);
            const Row r2 = three ? angRow(p + 96) : Row{};
            const int o = three ? 128 : 96;
            const double m01 = fl(p, o), M = fl(p, o + 4), h = three ? fl(p, o + 8) : 1.0;
            const double d0 = r0.lin[3] - jv(r0, *A, *B, 0), d1 = r1.lin[3] - jv(r1, *A, *B, 0);
            double x0 = r0.b[3] * d0 + m01 * d1, x1 = m01 * d0 + r1.b[3] * d1;
            double x2 = three ? (r2.b[3] - jv(r2, *A, *B, 0, true)) * r2.a[3] : 0.0;
            // All impulses share one limit on their combined length, so the direction survives the
            // cut. With x0 = 0.3, x1 = 0.4 and M = 0.25 the length is 0.5, q is 0.5 and the
            // impulses become 0.15 and 0.2. Comparing squares also sends M = 0 with zero impulses
            // to the first branch, away from 0 / 0.
            const double l2 = x0 * x0 + x1 * x1 + x2 * x2;
            double* ratio = &t[three ? 3 : 2];
            if (M * M >= l2) {
                *ratio = 1.0;
            } else {
                const double q = M / std::sqrt(l2);
                x0 *= q;
                x1 *= q;
                x2 *= q;
                *ratio = q;
            }
            // h comes in after the limit, so the length test sees the angular impulse without it.
            // For two rows x2 is 0 and h has no effect.
            x2 *= h;
            applyRow(r0, x0, *A, *B);
            t[0] += x0;
            applyRow(r1, x1, *A, *B);
            t[1] += x1;
            if (three) {
                applyRow(r2, x2, *A, *B, true);
                t[2] += x2;
            }
            p += three ? 144 : 112;
            t += three ? 4 : 3;
            break;
        }
        case 23:
            for (int k = 0; k < 4; ++k) {
                // All four lanes are replaced for both bodies and nothing restores them, so later
                // records and later passes go on with these masses.
                A->im[k] = fl(p, 4 * k);
                B->im[k] = fl(p, 16 + 4 * k);
            }
            p += 32;
            break;
        case 24: {
            uint32_t sel;
            std::memcpy(&sel, p + 16, 4);
            Body* body = sel == 1 ? B : A;
            // The share for the substeps already done goes into both the sum and the velocity, so
            // their difference grows by v alone. In substep 0 the sum gets nothing.
            const double f = in.tauOverDamp * substep;
            for (int k = 0; k < 4; ++k) {
                const double v = fl(p, 4 * k);
                body->lv[k] += v + f * v;
                body->slv[k] += f * v;
            }
            p += 32;
            break;
        }
        default:
            // The length of an unknown record is not known, so the walk cannot find the next one
            // and has to stop.
            ADD_FAILURE() << "reference met type " << int(type);
            return;
        }
        // Relies on the case above having left p exactly on the first byte of the next record.
        type = int8_t(p[0]);
    }
}

} // namespace reference

// Random rows and numbers that depend on the seed alone, so a failing seed from the trace can be
// run again in the same build.
struct RandomStream {
    std::mt19937 rng;
    explicit RandomStream(uint32_t seed) : rng(seed) {}
    float uni(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    int pick(int n) { return int(rng() % uint32_t(n)); }
    hkVector4 v3(float s) { return vec(uni(-s, s), uni(-s, s), uni(-s, s)); }
    LinearRow lin()
    {
        return linearRow(v3(1), uni(-1, 1), v3(0.5f), uni(0, 0.4f), v3(0.5f), uni(0, 0.4f));
    }
    AngularRow ang() { return angularRow(v3(1), uni(0, 0.4f), v3(1), uni(-1, 1)); }
};

// Random streams of every record type over random bodies: the solver's passes (with their runs
// of equal types and contact shortcuts) give the reference's impulses and velocities.
TEST(SolverLoop, RandomStreamsAgreeWithAPlainDoublePrecisionTranscription)
{
    constexpr int kBodies = 5;
    // The end record and the headers are missing from the list because the loop writes them
    // itself.
    const int8_t kinds[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 3, 2};
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        RandomStream r(seed);
        hkpSolverInfo info = solverInfo();
        info.setTauAndDamping(r.uni(0.3f, 1.0f), r.uni(0.5f, 1.0f));
        Accumulators acc(kBodies);
        for (int i = 1; i <= kBodies; ++i) {
            acc[i].m_linearVelocity = r.v3(1);
            acc[i].m_angularVelocity = r.v3(1);
            acc[i].getSumLinearVelocity() = r.v3(0.5f);
            acc[i].getSumAngularVelocity() = r.v3(0.5f);
            acc[i].m_inverseMasses.set(r.uni(0, 1), r.uni(0, 1), r.uni(0, 1), r.uni(0, 1));
            if (r.pick(5) == 0) {
                acc[i].m_inverseMasses.setZero4();
            }
        }
        Stream s;
        int temps = 0;
        const int records = 10 + r.pick(30);
        for (int i = 0; i < records; ++i) {
            if (i == 0 || r.pick(6) == 0) {
                const int a = r.pick(kBodies + 1);
                // The step of 1 to 5 modulo 6 cannot lead back to a, so the two sides differ: a =
                // 4 with a draw of 4 gives 9 % 6 = 3. Index 0 is among the choices.
                s.header(a, (a + 1 + r.pick(kBodies)) % (kBodies + 1));
            }
            // Runs of one type are common: repeat the previous kind half of the time.
            static int8_t last = 5;
            // The previous kind is static and outlives a seed. The test on i makes the first
            // record of each stream a fresh draw, so a seed gives the same stream no matter which
            // seeds ran before.
            const int8_t type = (i > 0 && r.pick(2) == 0) ? last : kinds[r.pick(int(sizeof(kinds)))];
            last = type;
            switch (type) {
            case 5: s.add(Bilateral{r.lin()}, type); break;
            case 6: s.add(BilateralUserTau{r.lin(), r.uni(0, 1), r.uni(0, 1), {}}, type); break;
            case 7: {
                const float a = r.uni(-1, 1), b = r.uni(-1, 1);
                // The larger bound goes first, so the two tests of the limit cannot both fire.
                s.add(LinearLimit{r.lin(), std::max(a, b), std::min(a, b), {}}, type);
                break;
            }
            case 8: s.add(Friction{r.lin(), r.uni(0, 0.5f), {}}, type); break;
            case 9: {
                const float mx = r.uni(0, 1);
                s.add(LinearMotor{r.lin(), mx, -r.uni(0, 1), r.uni(-1, 1), r.uni(0, 1), r.uni(0, 1), {}}, type);
                break;
            }
            case 10: {
                Pulley p{r.v3(1), r.v3(1), r.v3(0.5f), r.v3(0.5f)};
                // The w lanes carry row data: the wanted value with the first linear direction and
                // the factor with the first arm.
                p.m_linearA.v[3] = r.uni(-1, 1);
                p.m_angularA.v[3] = r.uni(0, 0.4f);
                p.m_angularB.v[3] = 0;
                s.add(p, type);
                break;
            }
            case 11: s.add(Angular{r.ang()}, type); break;
            case 12: {
                const float a = r.uni(-1, 1), b = r.uni(-1, 1);
                s.add(AngularLimit{r.ang(), std::max(a, b), std::min(a, b), r.uni(0, 1), 0}, type);
                break;
            }
            case 13: s.add(AngularFriction{r.ang(), r.uni(0, 0.5f), {}}, type); break;
            case 14: s.add(AngularMotor{r.ang(), r.uni(0, 1), -r.uni(0, 1), r.uni(-1, 1), r.uni(0, 1), r.uni(0, 1), {}}, type); break;
            case 15: case 16: case 17: case 18: {
                LinearRow row = r.lin();
                if (type >= 17) {
                    // The cap is not negative, since the accumulated impulse it limits starts at
                    // 0.
                    row.m_angularB.v[3] = r.uni(0, 1);
                }
                s.add(SingleContact{row}, type);
                break;
            }
            case 19: case 20: s.add(PairContact{r.lin(), r.lin(), r.uni(-0.1f, 0.1f), {}}, type); break;
            case 21: s.add(Friction2d{r.lin(), r.lin(), r.uni(-0.1f, 0.1f), r.uni(0, 0.5f), {}, 0.0f}, type); break;
            case 22: s.add(Friction3d{r.lin(), r.lin(), r.ang(), r.uni(-0.1f, 0.1f), r.uni(0, 0.5f), r.uni(0, 2), 0}, type); break;
            case 23: {
                SetMass sm;
                sm.m_inverseMassesA.set(r.uni(0, 1), r.uni(0, 1), r.uni(0, 1), r.uni(0, 1));
                sm.m_inverseMassesB.set(r.uni(0, 1), r.uni(0, 1), r.uni(0, 1), r.uni(0, 1));
                s.add(sm, type);
                break;
            }
            case 24: {
                AddVelocity av{r.v3(0.5f), uint32_t(r.pick(2)), {}};
                av.m_velocity.v[3] = r.uni(-0.5f, 0.5f);
                s.add(av, type);
                break;
            }
            case 3: s.add(SkipResults{3, {}, uint8_t(r.pick(4)), {}}, type); break;
            case 2: {
                // The gap is 16 to 64 bytes and filled with 0xFF, so a walk that failed to jump
                // would meet type -1 there.
                const int gap = 16 * (1 + r.pick(4));
                s.add(Goto{2, {}, 16 + gap, {}}, type);
                std::memset(s.at(s.used), 0xFF, size_t(gap));
                s.used += size_t(gap);
                break;
            }
            }
            // Only the row types own temps; headers, jumps, skips, masses and added velocities
            // leave the temp cursor alone.
            if (type >= 5 && type <= 22) {
                temps += schemaTempCountTable[type];
            }
        }
        s.end();

        std::vector<reference::Body> ref(kBodies + 2);
        for (int i = 0; i <= kBodies; ++i) {
            for (int k = 0; k < 4; ++k) {
                ref[size_t(i)].lv[k] = acc[i].m_linearVelocity.v[k];
                ref[size_t(i)].av[k] = acc[i].m_angularVelocity.v[k];
                ref[size_t(i)].im[k] = acc[i].m_inverseMasses.v[k];
                ref[size_t(i)].slv[k] = acc[i].getSumLinearVelocity().v[k];
                ref[size_t(i)].sav[k] = acc[i].getSumAngularVelocity().v[k];
            }
        }
        // The extra element gives data() something to point to even if no record of the stream
        // owns a temp.
        std::vector<float> t(size_t(temps) + 1, 0.0f);
        std::vector<double> rt(size_t(temps) + 1, 0.0);
        const reference::Info rin{info.m_damping, info.m_dampDivTau.v[0], info.m_tauDivDamp.v[0]};
        Errors errors;
        // The second substep gives an added velocity a share in the sum, and the second microstep
        // shows that motors do not collect their target again. No integration runs in between, so
        // just the passes are compared.
        for (int sub = 0; sub < 2; ++sub) {
            for (int micro = 0; micro < 2; ++micro) {
                hkSolvePass(info, sub, micro, s.bytes(), acc.data(), t.data());
                reference::pass(rin, sub, micro == 0 ? 1.0 : 0.0, s.bytes(), ref, rt.data());
            }
        }
        EXPECT_TRUE(errors.reports.empty());
        // The allowance is absolute near zero and relative for large values: 0.002 at 0 and 0.022
        // at 10. A NaN on either side fails.
        auto near = [](double want, float got) { return std::fabs(double(got) - want) <= 2e-3 * (1.0 + std::fabs(want)); };
        for (int i = 0; i <= kBodies; ++i) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_PRED2(near, ref[size_t(i)].lv[k], acc[i].m_linearVelocity.v[k]) << i << " " << k;
                EXPECT_PRED2(near, ref[size_t(i)].av[k], acc[i].m_angularVelocity.v[k]) << i << " " << k;
                // Of the two sums just the linear one is compared, as the reference writes no
                // angular sum.
                EXPECT_PRED2(near, ref[size_t(i)].slv[k], acc[i].getSumLinearVelocity().v[k]) << i << " " << k;
                EXPECT_PRED2(near, ref[size_t(i)].im[k], acc[i].m_inverseMasses.v[k]) << i << " " << k;
            }
        }
        for (int i = 0; i < temps; ++i) {
            EXPECT_PRED2(near, rt[size_t(i)], t[size_t(i)]) << "temp " << i;
        }
    }
}

// Runs of bilateral and angular rows, mixed with other row types, between different bodies, the
// fixed body and one body on both sides: the passes give the record-by-record row solvers'
// velocities (all four lanes, sums and inverse masses untouched) and temps to the bit.
TEST(SolverLoop, BilateralAndAngularRunsAreTheRowSolversToTheBit)
{
    constexpr int kBodies = 4;
    // Repeated entries weight the draw: five of the eight are bilateral or angular rows, so runs
    // of them form often, while the other three types break them up.
    const int8_t kinds[] = {5, 5, 5, 11, 11, 8, 13, 7};
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        RandomStream r(seed);
        Accumulators acc(kBodies);
        for (int i = 1; i <= kBodies; ++i) {
            acc[i].m_linearVelocity = r.v3(1);
            acc[i].m_angularVelocity = r.v3(1);
            acc[i].m_linearVelocity.v[3] = r.uni(-2, 2);
            // Adding +0 to -0 gives +0, so a negative zero in the lane without a direction reveals
            // a run that treats this lane differently from the single row solver.
            acc[i].m_angularVelocity.v[3] = seed % 3 == 0 ? -0.0f : r.uni(-2, 2);
            acc[i].getSumLinearVelocity() = r.v3(0.5f);
            acc[i].getSumAngularVelocity() = r.v3(0.5f);
            acc[i].m_inverseMasses.set(r.uni(0, 1), r.uni(0, 1), r.uni(0, 1), r.uni(0, 1));
            if (r.pick(5) == 0) {
                acc[i].m_inverseMasses.setZero4();
            }
        }
        Stream s;
        struct Record {
            size_t offset;
            int a, b;
            int temps;
        };
        std::vector<Record> records;
        int a = 0, b = 0, temps = 0;
        const int count = 5 + r.pick(40);
        for (int i = 0; i < count; ++i) {
            if (i == 0 || r.pick(5) == 0) {
                a = r.pick(kBodies + 1);
                // A quarter of the headers repeat a on purpose. Both sides are then one
                // accumulator, and an update of one side must be seen by the other.
                b = r.pick(4) == 0 ? a : r.pick(kBodies + 1);
                s.header(a, b);
            }
            const int8_t type = kinds[r.pick(int(sizeof(kinds)))];
            // The offset is taken before the record is added, and so is the temp index below, so a
            // record can later be solved by itself without walking the stream.
            const size_t offset = s.used;
            switch (type) {
            case 5: s.add(Bilateral{r.lin()}, type); break;
            case 7: {
                const float lo = r.uni(-1, 1), hi = r.uni(-1, 1);
                s.add(LinearLimit{r.lin(), std::max(lo, hi), std::min(lo, hi), {}}, type);
                break;
            }
            case 8: s.add(Friction{r.lin(), r.uni(0, 0.5f), {}}, type); break;
            case 11: s.add(Angular{r.ang()}, type); break;
            case 13: s.add(AngularFriction{r.ang(), r.uni(0, 0.5f), {}}, type); break;
            }
            records.push_back({offset, a, b, temps});
            temps += schemaTempCountTable[type];
        }
        s.end();

        Accumulators want = acc;
        // Temps start at 0.25 rather than 0, so overwriting a total instead of adding to it shows.
        // The extra element at the end belongs to no record and must stay unchanged.
        std::vector<float> gotTemps(size_t(temps) + 1, 0.25f), wantTemps = gotTemps;
        const hkpSolverInfo info = solverInfo();
        // The same substep 0 and target factor 1 that hkSolvePass is given through its two zeros.
        const hkpSolverPassInfo pass{0, 1.0f};
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(hkSolvePass(info, 0, 0, s.bytes(), acc.data(), gotTemps.data()));
            for (const Record& rec : records) {
                const uint8_t* p = s.at(rec.offset);
                // When rec.a equals rec.b both arguments refer to the same accumulator, just as in
                // the pass.
                ASSERT_TRUE(hkpSolverRows::solveRecord(typeOf(p), p, info, pass, want[rec.a], want[rec.b],
                                                       wantTemps.data() + rec.temps));
            }
        }
        for (int i = 0; i <= kBodies; ++i) {
            // Compares the whole accumulator, so a stray write to a sum, a mass, the kind or the
            // deactivation class fails as well.
            EXPECT_EQ(std::memcmp(&acc[i], &want[i], sizeof(hkpBodyAccumulator)), 0) << "body " << i;
        }
        EXPECT_EQ(std::memcmp(gotTemps.data(), wantTemps.data(), gotTemps.size() * sizeof(float)), 0);
    }
}

// Constraints that follow each other and share a body (a chain of joints, wheels on one chassis,
// one pair twice, a pair swapped, the fixed body) solve as the record-by-record row solvers to the
// bit, also when a constraint on one body or with other row types breaks the chain.
TEST(SolverLoop, ConstraintsSharingABodyAreTheRowSolversToTheBit)
{
    constexpr int kBodies = 5;
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> pairs;
    };
    // Each list names the bodies of successive constraints. The lists are run twice, so the last
    // pair is followed by the first: in the list with nothing shared, (2, 3) then meets (1, 2) and
    // the two do share body 2.
    const Case cases[] = {
        {"chain", {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 1}}},
        {"chain backwards", {{2, 1}, {3, 2}, {4, 3}, {5, 4}}},
        {"shared first body", {{1, 2}, {1, 3}, {1, 4}, {1, 5}}},
        {"shared second body", {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"same pair twice", {{1, 2}, {1, 2}, {3, 4}, {3, 4}}},
        {"pair swapped", {{1, 2}, {2, 1}, {1, 2}, {3, 1}, {1, 3}}},
        {"fixed body", {{0, 1}, {1, 0}, {1, 2}, {2, 0}, {0, 3}}},
        {"one body in between", {{1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 1}}},
        {"nothing shared", {{1, 2}, {3, 4}, {5, 1}, {2, 3}}},
    };
    const int8_t kinds[] = {5, 5, 5, 11, 11};
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
            RandomStream r(seed);
            Accumulators acc(kBodies);
            for (int i = 1; i <= kBodies; ++i) {
                acc[i].m_linearVelocity = r.v3(1);
                acc[i].m_angularVelocity = r.v3(1);
                // Even seeds put -0 into the linear lane 3 and every third seed into the angular
                // one, so each sixth seed has both.
                acc[i].m_linearVelocity.v[3] = seed % 2 == 0 ? -0.0f : r.uni(-2, 2);
                acc[i].m_angularVelocity.v[3] = seed % 3 == 0 ? -0.0f : r.uni(-2, 2);
                acc[i].m_inverseMasses.set(r.uni(0, 1), r.uni(0, 1), r.uni(0, 1), r.uni(0.1f, 1));
            }
            Stream s;
            struct Record {
                size_t offset;
                int a, b;
                int temps;
            };
            std::vector<Record> records;
            int temps = 0;
            // Two rounds of the pairs, so the last constraint also meets the first again.
            for (int round = 0; round < 2; ++round) {
                for (const auto& [a, b] : c.pairs) {
                    // A header is written for each constraint, even when the pair is the same as
                    // before, so the chain is broken up by headers and not by body changes alone.
                    s.header(a, b);
                    const int rows = 1 + r.pick(5);
                    for (int k = 0; k < rows; ++k) {
                        // Some constraints open with another row type, so the chain breaks there.
                        const int8_t type = k == 0 && r.pick(6) == 0 ? int8_t(8) : kinds[r.pick(5)];
                        const size_t offset = s.used;
                        switch (type) {
                        case 5: s.add(Bilateral{r.lin()}, type); break;
                        case 8: s.add(Friction{r.lin(), r.uni(0, 0.5f), {}}, type); break;
                        case 11: s.add(Angular{r.ang()}, type); break;
                        }
                        // Rows of all constraints go into one flat list in stream order, since
                        // each result depends on the velocities left by the rows before it.
                        records.push_back({offset, a, b, temps});
                        temps += schemaTempCountTable[type];
                    }
                }
            }
            s.end();

            Accumulators want = acc;
            std::vector<float> gotTemps(size_t(temps) + 1, 0.25f), wantTemps = gotTemps;
            const hkpSolverInfo info = solverInfo();
            const hkpSolverPassInfo pass{0, 1.0f};
            // The later rounds start from the velocities and temps of the earlier ones, so a small
            // difference has the chance to grow and show.
            for (int solveRound = 0; solveRound < 3; ++solveRound) {
                ASSERT_TRUE(hkSolvePass(info, 0, 0, s.bytes(), acc.data(), gotTemps.data()));
                for (const Record& rec : records) {
                    const uint8_t* p = s.at(rec.offset);
                    ASSERT_TRUE(hkpSolverRows::solveRecord(typeOf(p), p, info, pass, want[rec.a], want[rec.b],
                                                           wantTemps.data() + rec.temps));
                }
            }
            for (int i = 0; i <= kBodies; ++i) {
                // Index 0 is included: the fixed body takes part in some pairs and must come out
                // the same as from the single row solvers.
                EXPECT_EQ(std::memcmp(&acc[i], &want[i], sizeof(hkpBodyAccumulator)), 0) << "body " << i;
            }
            EXPECT_EQ(std::memcmp(gotTemps.data(), wantTemps.data(), gotTemps.size() * sizeof(float)), 0);
        }
    }
}

} // namespace
