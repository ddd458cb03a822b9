/*
 * Runs hand-made solver rows through solveRecord and checks impulses, velocities and temps against
 * values worked out by hand. Two schema tests come first: how a record's type shares its first
 * word with a float, and whether the size and temp-count tables fit the record structs. A row test
 * then fills one record and solves it against two accumulators and a zeroed temp array. Several
 * tests solve again with the same temps, because impulses add up there from call to call while the
 * velocities change in the accumulators. Loops over type ids hold sibling row types to the same
 * numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpSolverRows.h"

using namespace solver_test;
using namespace hkpSolverRows;

namespace {

const hkVector4 kY = vec(0, 1, 0);

// Body 1 moves freely with unit inverse mass; body 0 is fixed.
struct Pair {
    Accumulators acc{1};
    hkpSolverInfo info = solverInfo();
    hkpSolverPassInfo pass{0, 1.0f};
    // Room for four temps, as many as a 3D friction row needs. They keep their totals from one
    // solve to the next, so a fresh start needs a fresh Pair.
    float t[4] = {0, 0, 0, 0};
    // acc[1] goes in first, so a positive impulse speeds body 1 up along the row's axis.
    bool solve(int type, const void* record) { return solveRecord(type, record, info, pass, acc[1], acc[0], t); }
};

TEST(JacobianSchema, FirstWordCarriesTheTypeInTheLowByteOfTheFloatPlusTwoToMinus23)
{
    alignas(16) uint8_t buf[48] = {};
    // Zero is the hard case: the type byte written into a plain 0.0f would give a denormal, about
    // 7e-45 for type 5. The added 2^-23 keeps the word a normal float.
    float zero = 0.0f;
    std::memcpy(buf, &zero, 4);
    encodeFirstWord(buf, SCHEMA_1D_BILATERAL);
    uint32_t word;
    std::memcpy(&word, buf, 4);
    // 2^-23 has the bits 0x34000000. Its low byte gives way to the type, so the word becomes
    // 0x34000005.
    EXPECT_EQ(word, (hkMath::floatBits(1.1920929e-7f) & 0xFFFFFF00u) | 5u);
    EXPECT_EQ(typeOf(buf), SCHEMA_1D_BILATERAL);
    float back;
    std::memcpy(&back, buf, 4);
    EXPECT_NEAR(back, 1.19e-7f, 1e-9f);  // a small normal number, not a denormal
    EXPECT_TRUE(std::isnormal(back));

    // A component of 1.0: the type byte only disturbs the lowest mantissa bits.
    float one = 1.0f;
    std::memcpy(buf, &one, 4);
    encodeFirstWord(buf, SCHEMA_3D_FRICTION);
    std::memcpy(&back, buf, 4);
    EXPECT_EQ(typeOf(buf), SCHEMA_3D_FRICTION);
    // The tables are empty from id 29 up, so a type byte adds at most 28 x 2^-23 to 1.0, about
    // 3.3e-6 and inside the tolerance.
    EXPECT_NEAR(back, 1.0f, 1e-5f);
}

TEST(JacobianSchema, StaticTablesMatchTheRecordLayouts)
{
    struct Case {
        int type;
        size_t size;
        int temps;
    };
    // Sizes come from sizeof, so a record struct that changes without its table entry fails here.
    // Temp counts are written out: friction rows need one temp per impulse plus one for the bound
    // ratio (1 + 1, 2 + 1, 3 + 1), and a motor needs a third for the target it collects.
    const Case cases[] = {
        {SCHEMA_1D_BILATERAL, sizeof(Bilateral), 1},      {SCHEMA_1D_BILATERAL_USER_TAU, sizeof(BilateralUserTau), 1},
        {SCHEMA_1D_LINEAR_LIMIT, sizeof(LinearLimit), 1}, {SCHEMA_1D_FRICTION, sizeof(Friction), 2},
        {SCHEMA_1D_LINEAR_MOTOR, sizeof(LinearMotor), 3}, {SCHEMA_1D_PULLEY, sizeof(Pulley), 1},
        {SCHEMA_1D_ANGULAR, sizeof(Angular), 1},          {SCHEMA_1D_ANGULAR_LIMIT, sizeof(AngularLimit), 1},
        {SCHEMA_1D_ANGULAR_FRICTION, sizeof(AngularFriction), 2},
        {SCHEMA_1D_ANGULAR_MOTOR, sizeof(AngularMotor), 3},
        {SCHEMA_SINGLE_CONTACT, sizeof(SingleContact), 1}, {SCHEMA_SINGLE_CONTACT_MAX_IMPULSE_B, sizeof(SingleContact), 1},
        {SCHEMA_PAIR_CONTACT, sizeof(PairContact), 2},     {SCHEMA_PAIR_CONTACT_B, sizeof(PairContact), 2},
        {SCHEMA_2D_FRICTION, sizeof(Friction2d), 3},       {SCHEMA_3D_FRICTION, sizeof(Friction3d), 4},
        {SCHEMA_SET_MASS, sizeof(SetMass), 0},             {SCHEMA_ADD_VELOCITY, sizeof(AddVelocity), 0},
        {SCHEMA_HEADER, sizeof(Header), 255},              {SCHEMA_SKIP_RESULTS, sizeof(SkipResults), 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(schemaSizeTable[c.type], c.size);
        EXPECT_EQ(schemaTempCountTable[c.type], c.temps);
    }
    // Two fillers are told apart: ids 4 and 25 hold the size 255, while the entries from 29 to 31
    // hold 0.
    for (int invalid : {4, 25}) {
        EXPECT_EQ(schemaSizeTable[invalid], 255);
    }
    for (int past = 29; past < 32; ++past) {
        EXPECT_EQ(schemaSizeTable[past], 0);
        EXPECT_EQ(schemaTempCountTable[past], 0);
    }
}

TEST(RowSolvers, TwoDimensionalFrictionKeepsTheImpulseDirectionOnTheCircle)
{
    Pair p;
    Friction2d f{};
    // The rows want impulses of 3 and 4, together of length 5, and the bound is 1. Both are scaled
    // by 1 / 5 to 0.6 and 0.8, which keeps the direction; clamping each row by itself would give 1
    // and 1. The scale 0.2 ends up in the third temp.
    f.m_row0 = linearRow(kX, 3.0f, kZero, 1.0f, kZero, 1.0f);
    f.m_row1 = linearRow(kY, 4.0f, kZero, 1.0f, kZero, 1.0f);
    f.m_m01 = 0.0f;
    f.m_maxImpulse = 1.0f;
    ASSERT_TRUE(p.solve(SCHEMA_2D_FRICTION, &f));
    EXPECT_NEAR(p.acc[1].m_linearVelocity.v[0], 0.6f, 1e-6f);
    EXPECT_NEAR(p.acc[1].m_linearVelocity.v[1], 0.8f, 1e-6f);
    EXPECT_NEAR(p.t[0], 0.6f, 1e-6f);
    EXPECT_NEAR(p.t[1], 0.8f, 1e-6f);
    EXPECT_NEAR(p.t[2], 0.2f, 1e-6f);
    EXPECT_EQ(p.acc[0].m_linearVelocity.v[0], 0.0f);  // the fixed body never moves
}

TEST(RowSolvers, PairContactFallsBackToOneRowAsASingleContact)
{
    struct Case {
        // The coupled solve is x0 = m00 d0 + m01 d1 and x1 = m01 d0 + m11 d1, and its signs pick
        // the branch. In the third case x0 = 0.5 + 0.1 = 0.6 and x1 = 0.1 + 0.4 = 0.5, so both are
        // applied. eff0 and eff1 matter in the one-row cases.
        float d0, d1, m00, m01, m11, eff0, eff1;
        float applied0, applied1;
    };
    const Case cases[] = {
        // x0 = 0.5, x1 = -0.2: only R0 as a single contact with its own effMass (not 0.5).
        {1.0f, 0.0f, 0.5f, -0.2f, 0.4f, 0.7f, 0.3f, 0.7f, 0.0f},
        // x0 = -0.1: R1 alone with d1 x its effMass.
        {0.0f, 1.0f, 0.5f, -0.1f, 0.4f, 0.7f, 0.3f, 0.0f, 0.3f},
        // Both positive: the coupled pair.
        {1.0f, 1.0f, 0.5f, 0.1f, 0.4f, 0.7f, 0.3f, 0.6f, 0.5f},
        // Both rows separating: nothing.
        {-1.0f, -1.0f, 0.5f, 0.1f, 0.4f, 0.7f, 0.3f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Pair p;
        PairContact pc{};
        // The diagonal entries m00 and m11 travel in the last argument of each row. For a contact
        // with a maximum impulse the same place holds the bound.
        pc.m_row0 = linearRow(kX, c.d0, kZero, c.eff0, kZero, c.m00);
        pc.m_row1 = linearRow(kY, c.d1, kZero, c.eff1, kZero, c.m11);
        pc.m_m01 = c.m01;
        for (int type : {SCHEMA_PAIR_CONTACT, SCHEMA_PAIR_CONTACT_B}) {
            // Each type starts with a body at rest and zero temps; totals left by the first type
            // would add to those of the second.
            Pair q = Pair();
            ASSERT_TRUE(q.solve(type, &pc));
            EXPECT_NEAR(q.t[0], c.applied0, 1e-6f);
            EXPECT_NEAR(q.t[1], c.applied1, 1e-6f);
            // With unit inverse mass and rows along x and y, each velocity component equals its
            // row's impulse.
            EXPECT_NEAR(q.acc[1].m_linearVelocity.v[0], c.applied0, 1e-6f);
            EXPECT_NEAR(q.acc[1].m_linearVelocity.v[1], c.applied1, 1e-6f);
        }
    }
}

TEST(RowSolvers, ContactsOnlyPushAndTheMaxImpulseContactBoundsTheAccumulatedTotal)
{
    for (int type : {SCHEMA_SINGLE_CONTACT, SCHEMA_SINGLE_CONTACT_B}) {
        Pair p;
        SingleContact c{};
        c.m_row = linearRow(kX, 0.0f, kZero, 2.0f, kZero, 1.0f);
        ASSERT_TRUE(p.solve(type, &c));  // d exactly 0: a zero impulse
        EXPECT_EQ(p.t[0], 0.0f);
        // The fourth lane of m_linear is the right-hand side. With an effective mass of 2 this
        // would be a pull of -2e-6. It must not reach the temp either: the check for 3.0 below
        // allows about 1e-6, so a stored pull would show there.
        c.m_row.m_linear.v[3] = -1e-6f;  // slightly separating: nothing
        p.acc[1].m_linearVelocity.v[0] = 0.0f;
        ASSERT_TRUE(p.solve(type, &c));
        EXPECT_EQ(p.acc[1].m_linearVelocity.v[0], 0.0f);
        c.m_row.m_linear.v[3] = 1.5f;
        ASSERT_TRUE(p.solve(type, &c));
        EXPECT_FLOAT_EQ(p.t[0], 3.0f);
    }
    for (int type : {SCHEMA_SINGLE_CONTACT_MAX_IMPULSE, SCHEMA_SINGLE_CONTACT_MAX_IMPULSE_B}) {
        Pair p;
        SingleContact c{};
        c.m_row = linearRow(kX, 1.0f, kZero, 1.0f, kZero, 2.5f);  // bound M = 2.5
        for (int pass = 0; pass < 4; ++pass) {
            // With the velocity back at zero, each pass sees the same error of 1 and asks for 1
            // more. Without the reset the second pass would find nothing left to correct and the
            // total would stay at 1, short of the bound.
            p.acc[1].m_linearVelocity.setZero4();
            ASSERT_TRUE(p.solve(type, &c));
        }
        // 1 + 1 + 0.5 + 0: the temp reaches M and stays there.
        EXPECT_FLOAT_EQ(p.t[0], 2.5f);
        // The velocity shows what the last pass applied, 0 once the total sits at the bound, while
        // the temp keeps the sum.
        EXPECT_FLOAT_EQ(p.acc[1].m_linearVelocity.v[0], 0.0f);
    }
}

TEST(RowSolvers, FrictionRatioIsOverwrittenEveryPass)
{
    for (int type : {SCHEMA_1D_FRICTION, SCHEMA_1D_ANGULAR_FRICTION}) {
        Pair p;
        Friction lf{};
        lf.m_row = linearRow(kX, -3.0f, kZero, 1.0f, kZero, 1.0f);
        lf.m_maxImpulse = 1.0f;
        AngularFriction af{};
        // An angular row has no linear vector, so its right-hand side sits in the fourth lane of
        // m_angularB.
        af.m_row = angularRow(kX, 1.0f, kZero, -3.0f);
        af.m_maxImpulse = 1.0f;
        const void* rec = type == SCHEMA_1D_FRICTION ? static_cast<const void*>(&lf) : &af;
        hkVector4& v = type == SCHEMA_1D_FRICTION ? p.acc[1].m_linearVelocity : p.acc[1].m_angularVelocity;
        ASSERT_TRUE(p.solve(type, rec));
        EXPECT_FLOAT_EQ(p.t[0], -1.0f);
        // An impulse of -3 was wanted and -1 allowed. The ratio is 1 / 3, positive although both
        // impulses are negative.
        EXPECT_FLOAT_EQ(p.t[1], 1.0f / 3.0f);
        EXPECT_FLOAT_EQ(v.v[0], -1.0f);
        // The next pass finds a small error: ratio back to 1.
        lf.m_row.m_linear.v[3] = -0.9f;
        af.m_row.m_angularB.v[3] = -0.9f;
        // Body 1 already moves at -1, so the error is -0.9 + 1 = 0.1 and the total goes from -1 to
        // -0.9, inside the bound. The old 1 / 3 must not survive, because the export multiplies
        // the row's residual by this ratio.
        ASSERT_TRUE(p.solve(type, rec));
        EXPECT_FLOAT_EQ(p.t[1], 1.0f);
        EXPECT_NEAR(p.t[0], -0.9f, 1e-6f);
    }
}

TEST(RowSolvers, LinearLimitTestsBothSidesAngularLimitOnlyOne)
{
    // d = 1 lies above minRhs 0.5 and below maxRhs 2: the linear limit applies (1 - 0.5) and then
    // (1 - 2), the angular limit only the lower correction.
    Pair lin;
    LinearLimit ll{};
    ll.m_row = linearRow(kX, 1.0f, kZero, 1.0f, kZero, 1.0f);
    ll.m_minRhs = 0.5f;
    ll.m_maxRhs = 2.0f;
    ASSERT_TRUE(lin.solve(SCHEMA_1D_LINEAR_LIMIT, &ll));
    // Both corrections start from the same d: 0.5 and -1 add up to -0.5. If the second one saw the
    // velocity gained from the first, d would be 0.5 and the total 0.5 - 1.5 = -1.
    EXPECT_FLOAT_EQ(lin.t[0], 0.5f - 1.0f);

    Pair ang;
    AngularLimit al{};
    al.m_row = angularRow(kX, 1.0f, kZero, 1.0f);
    al.m_minRhs = 0.5f;
    al.m_maxRhs = 2.0f;
    al.m_tauEff = 1.0f;
    ASSERT_TRUE(ang.solve(SCHEMA_1D_ANGULAR_LIMIT, &al));
    // d lies 0.5 above m_minRhs, and an m_tauEff of 1 leaves that unscaled. A second correction
    // against m_maxRhs would have brought the total to -0.5.
    EXPECT_FLOAT_EQ(ang.t[0], 0.5f);
    EXPECT_FLOAT_EQ(ang.acc[1].m_angularVelocity.v[0], 0.5f);
}

TEST(RowSolvers, ThreeDimensionalFrictionScalesTheAngularImpulseAfterTheBound)
{
    Pair p;
    Friction3d f{};
    f.m_row0 = linearRow(kX, 3.0f, kZero, 1.0f, kZero, 1.0f);
    f.m_row1 = linearRow(kY, 0.0f, kZero, 1.0f, kZero, 1.0f);
    f.m_row2 = angularRow(vec(0, 0, 1), 1.0f, kZero, 4.0f);
    f.m_maxImpulse = 1.0f;
    // The bound acts on the unscaled triple (3, 0, 4) of length 5, hence the ratio 0.2. Scaling by
    // 10 first would give a length of about 40 and shrink the x impulse to about 0.075.
    f.m_angularScale = 10.0f;
    ASSERT_TRUE(p.solve(SCHEMA_3D_FRICTION, &f));
    EXPECT_NEAR(p.t[3], 0.2f, 1e-6f);
    EXPECT_NEAR(p.t[0], 0.6f, 1e-6f);
    EXPECT_NEAR(p.t[2], 8.0f, 1e-5f);  // 0.8 x 10: the applied triple exceeds M
    EXPECT_NEAR(p.acc[1].m_angularVelocity.v[2], 8.0f, 1e-5f);
}

TEST(RowSolvers, MotorCollectsItsTargetOncePerFirstMicrostepAndClampsWithARatio)
{
    for (int type : {SCHEMA_1D_LINEAR_MOTOR, SCHEMA_1D_ANGULAR_MOTOR}) {
        Pair p;
        LinearMotor lm{};
        lm.m_row = linearRow(kX, 0.0f, kZero, 1.0f, kZero, 1.0f);
        AngularMotor am{};
        am.m_row = angularRow(kX, 1.0f, kZero, 0.0f);
        lm.m_maxImpulse = am.m_maxImpulse = 0.5f;
        lm.m_minImpulse = am.m_minImpulse = -10.0f;
        lm.m_targetVelocity = am.m_targetVelocity = 2.0f;
        lm.m_tau = am.m_tau = 1.0f;
        lm.m_damping = am.m_damping = 1.0f;
        const void* rec = type == SCHEMA_1D_LINEAR_MOTOR ? static_cast<const void*>(&lm) : &am;
        // A factor of 1 lets the solve add the target velocity to the third temp; the factor 0
        // further down leaves that temp alone. The right-hand side is 0 and the body is at rest,
        // so y comes from the collected target.
        p.pass.m_firstMicrostepFactor = 1.0f;
        ASSERT_TRUE(p.solve(type, rec));
        EXPECT_FLOAT_EQ(p.t[2], 2.0f);
        EXPECT_FLOAT_EQ(p.t[0], 0.5f);         // y = 2 is above the maximum
        EXPECT_FLOAT_EQ(p.t[1], 0.5f / 2.0f);  // ratio maximum / y
        p.pass.m_firstMicrostepFactor = 0.0f;
        ASSERT_TRUE(p.solve(type, rec));
        EXPECT_FLOAT_EQ(p.t[2], 2.0f);  // a later microstep does not advance the target
    }
}

TEST(RowSolvers, BodiesWithoutInverseMassKeepTheirVelocitiesButTempsAccumulate)
{
    Accumulators acc(2);
    acc[1].m_inverseMasses.setZero4();
    acc[2].m_inverseMasses.setZero4();
    acc[1].m_linearVelocity.set(1, 2, 3, 0);
    const hkpSolverInfo info = solverInfo();
    const hkpSolverPassInfo pass{0, 1.0f};
    Bilateral b{};
    b.m_row = linearRow(kX, 5.0f, vec(1, 1, 1), 2.0f, vec(1, 0, 0), 1.0f);
    float t[1] = {0};
    ASSERT_TRUE(solveRecord(SCHEMA_1D_BILATERAL, &b, info, pass, acc[1], acc[2], t));
    ASSERT_TRUE(solveRecord(SCHEMA_1D_BILATERAL, &b, info, pass, acc[1], acc[2], t));
    // Neither body can change speed, so both solves see the error 5 - 1 = 4 and each adds 2 x 4 =
    // 8 to the temp.
    EXPECT_FLOAT_EQ(t[0], 2.0f * (5.0f - 1.0f) * 2.0f);
    EXPECT_FLOAT_EQ(acc[1].m_linearVelocity.v[0], 1.0f);
    EXPECT_FLOAT_EQ(acc[2].m_angularVelocity.v[0], 0.0f);
}

TEST(RowSolvers, ImpulsesUseInverseMassForLinearAndPerLaneInertiaForAngular)
{
    Accumulators acc(2);
    // Lanes one to three are the inverse inertia and lane four is the inverse mass. Body 1 has a
    // different number in each, so a mixed-up lane shows in the results.
    acc[1].m_inverseMasses.set(0.5f, 2.0f, 4.0f, 0.25f);
    acc[2].m_inverseMasses.set(1.0f, 3.0f, 1.0f, 0.5f);
    const hkpSolverInfo info = solverInfo();
    const hkpSolverPassInfo pass{0, 1.0f};
    Bilateral b{};
    b.m_row = linearRow(vec(0, 1, 0), 1.0f, vec(1, 1, 1), 1.0f, vec(-1, -1, -1), 1.0f);
    float t[1] = {0};
    ASSERT_TRUE(solveRecord(SCHEMA_1D_BILATERAL, &b, info, pass, acc[1], acc[2], t));
    EXPECT_FLOAT_EQ(t[0], 1.0f);
    EXPECT_FLOAT_EQ(acc[1].m_linearVelocity.v[1], 0.25f);
    // The linear axis is shared and applied with opposite signs: 1 x 0.25 to body 1, -1 x 0.5 to
    // body 2. Angular vectors are stored per body with their own sign, so the minus in body 2's
    // spin comes from its row vector: -1 x 3 = -3.
    EXPECT_FLOAT_EQ(acc[2].m_linearVelocity.v[1], -0.5f);
    EXPECT_FLOAT_EQ(acc[1].m_angularVelocity.v[1], 2.0f);
    EXPECT_FLOAT_EQ(acc[2].m_angularVelocity.v[1], -3.0f);
    EXPECT_FLOAT_EQ(acc[2].m_angularVelocity.v[2], -1.0f);
}

TEST(RowSolvers, RecordsOutsideTheRowTypesAreNotSolved)
{
    Pair p;
    alignas(16) uint8_t junk[144] = {};
    // For these ids, the negative one included, solveRecord has to return false, which tells the
    // caller that no row was solved.
    for (int type : {0, 1, 2, 3, 4, 23, 24, 25, 26, 27, 28, 29, -1}) {
        EXPECT_FALSE(p.solve(type, junk)) << type;
    }
}

} // namespace
