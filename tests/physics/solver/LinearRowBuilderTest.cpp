/*
 * Checks the constraint rows that hkpJacobianBuilder writes, in three ways: against numbers worked
 * by hand, against physical identities such as a finite difference, and bit for bit against a
 * second calculation. In most tests an input made from a set of body accumulators goes to a
 * builder, which appends records to an aligned byte buffer and moves the cursor past them; the
 * test then reads the bytes back by offset. A linear row takes 48 bytes: direction and rhs, body
 * A's angular part and the effective mass, body B's angular part and the diagonal. The random
 * tests rebuild the expected bytes with ScalarRows or with simpler builder calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "physics/base/math/hkMatrix3.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpJacobianBuilder.h"
#include "physics/solver/hkpSolverRows.h"

using namespace solver_test;

namespace {

// Equals 2^-23. The diagonal carries this small addition so that its reciprocal stays finite when
// both bodies have zero inverse mass.
constexpr float kDiagonalBias = 1.1920929e-7f;

// Accumulators with rotated frames so that toBody does real work.
Accumulators rotatedBodies()
{
    Accumulators acc(2);
    const float angles[3] = {0, 0.7f, -1.2f};
    for (int i = 1; i <= 2; ++i) {
        hkVector4 axis(0.3f, 0.8f, -0.52f);
        axis.normalize3();
        hkRotation r;
        r.setAxisAngle(axis, angles[i]);
        // The rotation r takes body space to world space, so its transpose is the world-to-body
        // matrix. It is stored by columns, because the conversion sums m_worldToBody[k] times
        // component k of the world vector.
        hkMatrix3 t;
        t.setTransposeOf(r);
        acc[i].m_worldToBody[0] = t.m_col0;
        acc[i].m_worldToBody[1] = t.m_col1;
        acc[i].m_worldToBody[2] = t.m_col2;
        // With the flag set, the conversion to body space would return the vector unchanged and
        // the matrix above would not be used.
        acc[i].m_rotationIsIdentity = 0;
        // The first three numbers are inverse inertias about the body axes, the fourth is the
        // inverse mass. Body 1 gets (0.5, 0.3, 0.2, 1) and body 2 gets (1, 0.3, 0.4, 0.5), so
        // swapped bodies or axes change the results.
        acc[i].m_inverseMasses.set(0.5f * float(i), 0.3f, 0.2f * float(i), 1.0f / float(i));
        acc[i].m_centreOfMass.set(float(i), -0.5f * float(i), 0.25f, 0);
    }
    return acc;
}

TEST(LinearRowBuilders, BilateralAimsAtRhsFactorTimesTheErrorAlongTheAxis)
{
    Accumulators acc(1);
    hkpJacobianBuildInput in = buildInput(acc, 1, 0);
    in.m_rhsFactor = 60.0f;
    alignas(16) uint8_t buf[64] = {};
    uint8_t* cursor = buf;
    const hkVector4 axis(0, 0, 1, 0);
    hkpJacobianBuilder::build1dBilateral(hkVector4(1, 2, 3), hkVector4(1, 2, 3.1f), axis, in, cursor);
    EXPECT_EQ(cursor - buf, 48);
    EXPECT_EQ(buf[0], 5);
    // The pivots differ by 0.1 along z, and 0.1 x 60 = 6.
    EXPECT_NEAR(readFloat(buf, 12), 6.0f, 1e-4f);
    // Body at the centre of mass 0 with unit inverse masses, the fixed body on the other side.
    const float ijd = readFloat(buf, 44);
    const float r2 = 1 + 4;  // (r x z)^2 for r = (1, 2, 3)
    // r x z is (2, -1, 0), whose square is 5. The linear part adds body A's inverse mass 1 and the
    // fixed body adds nothing, which gives 6 plus the bias.
    EXPECT_NEAR(ijd, r2 + 1 + kDiagonalBias, 1e-5f);
    EXPECT_NEAR(readFloat(buf, 28), 1.0f / ijd, 1e-6f);
}

TEST(LinearRowBuilders, LimitWritesBothBoundsAndSoftRowsKeepTheirOwnTauAndDamping)
{
    Accumulators acc(2);
    hkpJacobianBuildInput in = buildInput(acc, 1, 2);
    in.m_rhsFactor = 60.0f;
    alignas(16) uint8_t buf[128] = {};
    uint8_t* cursor = buf;
    hkpJacobianBuilder::build1dLinearLimit(hkVector4(0, 0, 0), hkVector4(0.2f, 0, 0), hkVector4(1, 0, 0), -0.5f, 0.5f,
                                           in, cursor);
    EXPECT_EQ(buf[0], 7);
    // The bounds are stored in the scale of the rhs, upper one first: 0.5 x 60 = 30, then -0.5 x
    // 60 = -30.
    EXPECT_FLOAT_EQ(readFloat(buf, 48), 30.0f);
    EXPECT_FLOAT_EQ(readFloat(buf, 52), -30.0f);
    // The error alone, 0.2 x 60 = 12, goes into the rhs; the bounds are not mixed into it.
    EXPECT_NEAR(readFloat(buf, 12), 12.0f, 1e-4f);
    // The cursor is not reset, so this record lands right behind the 64-byte limit record, and the
    // offsets below start from 64.
    hkpJacobianBuilder::build1dSoft(hkVector4(0, 0, 0), hkVector4(0.2f, 0, 0), hkVector4(1, 0, 0), 0.3f, 0.7f, in,
                                    cursor);
    EXPECT_EQ(cursor - buf, 128);
    EXPECT_EQ(buf[64], 6);
    EXPECT_FLOAT_EQ(readFloat(buf, 64 + 48), 0.3f);
    EXPECT_FLOAT_EQ(readFloat(buf, 64 + 52), 0.7f);
    // The soft row's damping of 0.7 stays out of the effective mass: effective mass times diagonal
    // is 1, not 0.7.
    EXPECT_NEAR(readFloat(buf, 64 + 28) * readFloat(buf, 64 + 44), 1.0f, 1e-6f);  // 1 / invJacDiag
}

TEST(LinearRowBuilders, RowsBetweenInfiniteMassBodiesStayFinite)
{
    Accumulators acc(1);
    // Zero inverse masses stand for infinite mass. With the fixed body on the other side, nothing
    // in this row can move.
    acc[1].m_inverseMasses.setZero4();
    hkpJacobianBuildInput in = buildInput(acc, 1, 0);
    alignas(16) uint8_t buf[48] = {};
    uint8_t* cursor = buf;
    hkpJacobianBuilder::build1dBilateral(hkVector4(1, 1, 1), hkVector4(1, 1, 1), hkVector4(0, 1, 0), in, cursor);
    // An exact comparison works here because the other terms of the sum are exact zeros, leaving
    // the bias alone. Its reciprocal is 2^23 = 8388608, large but finite.
    EXPECT_EQ(readFloat(buf, 44), kDiagonalBias);
    EXPECT_FLOAT_EQ(readFloat(buf, 28), 1.0f / kDiagonalBias);
}

TEST(LinearRowBuilders, FrictionFeedsBackThePreviousResidual)
{
    Accumulators acc(1);
    hkpJacobianBuildInput in = buildInput(acc, 1, 0);
    alignas(16) uint8_t buf[64] = {};
    uint8_t* cursor = buf;
    const hkpSolverResult previous{5.0f, -0.25f};
    hkpJacobianBuilder::build1dFriction(hkVector4(0, 0, 0), hkVector4(1, 0, 0), 12.0f, previous, in, cursor);
    EXPECT_EQ(buf[0], 8);
    // Only the second number of the previous result feeds the rhs. The 5 in its first slot must
    // leave no trace here.
    EXPECT_FLOAT_EQ(readFloat(buf, 12), in.m_rhsFactor * -0.25f);
    // The limit of 12 is stored as a share, 12 / 240 = 0.05, not as it was passed in.
    EXPECT_FLOAT_EQ(readFloat(buf, 48), 12.0f / 240.0f);
}

// The ball socket cancels the pivots' rotational velocities present at build time: the first
// residual of each row counts only the linear velocities.
TEST(LinearRowBuilders, BallSocketFirstResidualCountsOnlyLinearVelocities)
{
    // Rotated frames matter here: the angular velocities are in body space while the pivot arms
    // are in world space, so a missed conversion would spoil the cancellation tested below.
    Accumulators acc = rotatedBodies();
    acc[1].m_linearVelocity.set(0.3f, -0.2f, 0.1f, 0);
    acc[1].m_angularVelocity.set(1.0f, 0.5f, -2.0f, 0);
    acc[2].m_linearVelocity.set(-0.1f, 0.4f, 0.0f, 0);
    acc[2].m_angularVelocity.set(-0.7f, 0.2f, 0.9f, 0);
    hkpJacobianBuildInput in = buildInput(acc, 1, 2);
    hkpConstraintFrame fa, fb;
    fa.setIdentity();
    fb.setIdentity();
    fa.m_translation.set(0.5f, 0.2f, 0.1f, 0);
    fb.m_translation.set(0.52f, 0.18f, 0.13f, 0);
    alignas(16) uint8_t buf[144] = {};
    uint8_t* cursor = buf;
    hkpJacobianBuilder::buildBallSocket(fa, fb, in, cursor);
    EXPECT_EQ(cursor - buf, 144);
    // One row per world axis, 48 bytes apart, each tagged with the same type as a single bilateral
    // row.
    for (int k = 0; k < 3; ++k) {
        const auto& row = *reinterpret_cast<const hkpJacobianSchema::LinearRow*>(buf + 48 * k);
        EXPECT_EQ(buf[48 * k], 5);
        const float jv = hkpSolverRows::velocity(row, acc[1], acc[2]);
        // J.v is (vA + wA x rA) - (vB + wB x rB) along axis k, and the rhs has already had (wB x
        // rB) - (wA x rA) taken off. In rhs - J.v the rotational terms therefore cancel, leaving
        // the scaled offset minus the relative linear velocity.
        const float want = in.m_rhsFactor * (fb.m_translation.v[k] - fa.m_translation.v[k]) -
                           (acc[1].m_linearVelocity.v[k] - acc[2].m_linearVelocity.v[k]);
        EXPECT_NEAR(row.getRhs() - jv, want, 2e-3f) << k;
    }
    // At rest the rhs is rhsFactor x the pivot offset.
    acc[1].m_angularVelocity.setZero4();
    acc[2].m_angularVelocity.setZero4();
    // The input is not rebuilt after the angular velocities change, so the test relies on it
    // referring to the accumulators instead of holding copies of them.
    cursor = buf;
    hkpJacobianBuilder::buildBallSocket(fa, fb, in, cursor);
    // The y row starts at byte 48, and its offset is 0.18 - 0.2 = -0.02. The linear velocities are
    // still set, which shows that they do not enter the rhs.
    EXPECT_NEAR(readFloat(buf, 48 + 12), in.m_rhsFactor * -0.02f, 1e-4f);
}

TEST(LinearRowBuilders, StableBallSocketPullsLargeErrorsTowardsTheCentresOfMass)
{
    Accumulators acc = rotatedBodies();
    hkpJacobianBuildInput in = buildInput(acc, 1, 2);
    // With a factor of 1 the rhs is the pivot offset itself.
    in.m_rhsFactor = 1.0f;
    const hkVector4 pA(0, 0, 0, 0);
    hkpJacobianSchema::LinearRow rows[3], plain[3], half[3];
    // L exactly the limit: unchanged.
    const hkVector4 pB(3, 4, 0, 0);
    // The offset (3, 4, 0) has length 5, so this call sits exactly on the limit. The rhs must
    // equal the plain row's exactly, which catches a comparison or blend that already acts at the
    // limit.
    hkpJacobianBuilder::buildStableBallSocketRows(pA, pB, 5.0f, in, rows);
    hkpJacobianBuilder::buildBallSocketRows(pA, pB, in, plain);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(rows[k].getRhs(), plain[k].getRhs());
        EXPECT_EQ(rows[k].m_angularA.v[1], plain[k].m_angularA.v[1]);
    }
    // Sixteen times the limit: t = 0.5, pivots half-way to the centres of mass, rhs halved.
    hkpJacobianBuilder::buildStableBallSocketRows(pA, pB, 5.0f / 16.0f, in, rows);
    hkVector4 midA, midB;
    midA.setInterpolate4(pA, acc[1].m_centreOfMass, 0.5f);
    midB.setInterpolate4(pB, acc[2].m_centreOfMass, 0.5f);
    // Only the angular parts of these rows serve as a reference. Their rhs comes from the moved
    // pivots, whose offset is (2, 1.75, 0), whereas the stable rows must carry half the true
    // offset, (1.5, 2, 0).
    hkpJacobianBuilder::buildBallSocketRows(midA, midB, in, half);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(rows[k].getRhs(), 0.5f * plain[k].getRhs(), 1e-5f);
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(rows[k].m_angularA.v[j], half[k].m_angularA.v[j], 1e-5f);
            EXPECT_NEAR(rows[k].m_angularB.v[j], half[k].m_angularB.v[j], 1e-5f);
        }
    }
}

TEST(LinearRowBuilders, PulleyFallsBackToFixedDirectionsAndWritesItsLengthError)
{
    Accumulators acc(2);
    hkpJacobianBuildInput in = buildInput(acc, 1, 2);
    alignas(16) uint8_t buf[64] = {};
    uint8_t* cursor = buf;
    // Pivot A on its fixed pivot: direction (1, 0, 0, 0), zero length on that side.
    hkpJacobianBuilder::build1dPulley(hkVector4(0, 5, 0), hkVector4(2, 1, 0), hkVector4(0, 5, 0), hkVector4(2, 4, 0),
                                      2.0f, 2.0f, in, cursor);
    EXPECT_EQ(cursor - buf, 64);
    EXPECT_EQ(buf[0], 10);
    EXPECT_NEAR(readFloat(buf, 0), 1.0f, 1e-5f);  // the type byte sits in its low bits
    EXPECT_EQ(readFloat(buf, 4), 0.0f);
    // Side A has length 0 and side B has length 4 - 1 = 3. With leverage 2 and rope length 2 the
    // error is 0 + 2 x 3 - 2 = 4, and 4 x 240 = 960.
    EXPECT_NEAR(readFloat(buf, 12), (0.0f + 2.0f * 3.0f - 2.0f) * 240.0f, 1e-2f);
    // Pivot B hangs below its fixed pivot, so the direction from the fixed pivot is (0, -1, 0),
    // stored already multiplied by the leverage of 2.
    EXPECT_FLOAT_EQ(readFloat(buf, 20), -2.0f);  // direction B (down) x leverage
    EXPECT_EQ(readFloat(buf, 60), 0.0f);
}

// For rows whose lever arms sit at each body's own pivot, J.v is minus the time derivative of
// the error (pB - pA) . d.
TEST(LinearRowBuilders, JacobianMatchesFiniteDifferencesOfTheError)
{
    Accumulators acc = rotatedBodies();
    acc[1].m_linearVelocity.set(0.3f, -0.2f, 0.1f, 0);
    acc[1].m_angularVelocity.set(1.0f, 0.5f, -2.0f, 0);
    acc[2].m_linearVelocity.set(-0.1f, 0.4f, 0.0f, 0);
    acc[2].m_angularVelocity.set(-0.7f, 0.2f, 0.9f, 0);
    hkpJacobianBuildInput in = buildInput(acc, 1, 2);
    const hkVector4 pA(0.4f, 1.0f, -0.3f, 0), pB(1.5f, -0.2f, 0.6f, 0);
    // A unit vector: 0.2304 + 0.36 + 0.4096 = 1.
    hkVector4 d(0.48f, 0.6f, 0.64f, 0);
    alignas(16) uint8_t buf[64] = {};
    uint8_t* cursor = buf;
    // The bounds -1 and 1 play no part in this test; only the direction and the angular parts of
    // the row enter J.v.
    hkpJacobianBuilder::build1dLinearLimit(pA, pB, d, -1, 1, in, cursor);
    const auto& row = *reinterpret_cast<const hkpJacobianSchema::LinearRow*>(buf);
    const float jv = hkpSolverRows::velocity(row, acc[1], acc[2]);
    // Point velocities in world space: v + w x r, with w brought to world space.
    auto pointVelocity = [](const hkpBodyAccumulator& a, const hkVector4& p) {
        hkVector4 w;
        for (int k = 0; k < 3; ++k) {
            // The stored vectors are the columns of the world-to-body matrix, so a dot product
            // with each one applies the transpose, which leads from body space back to world
            // space.
            w.v[k] = a.m_worldToBody[k].dot3(a.m_angularVelocity);
        }
        w.v[3] = 0;
        hkVector4 r, c;
        r.setSub4(p, a.m_centreOfMass);
        c.setCross(w, r);
        c.add4(a.m_linearVelocity);
        return c;
    };
    // The pivots are moved in straight lines, so the error is linear in h and the central
    // difference has no truncation error. Doubles keep the rounding small when two nearly equal
    // errors are subtracted.
    const double h = 1e-3;
    hkVector4 vA = pointVelocity(acc[1], pA), vB = pointVelocity(acc[2], pB);
    double ePlus = 0, eMinus = 0;
    for (int k = 0; k < 3; ++k) {
        ePlus += (double(pB.v[k]) + h * vB.v[k] - double(pA.v[k]) - h * vA.v[k]) * d.v[k];
        eMinus += (double(pB.v[k]) - h * vB.v[k] - double(pA.v[k]) + h * vA.v[k]) * d.v[k];
    }
    // The error is (pB - pA) . d, so its rate is (vB - vA) . d, while J.v is (vA - vB) . d; hence
    // the minus sign.
    EXPECT_NEAR(jv, -(ePlus - eMinus) / (2 * h), 1e-4);
}

} // namespace

namespace {

// A linear and an angular row as plain scalar steps: the arms from the centres of mass, their
// cross products with the direction, each turned into body space lane by lane (the rows of the
// world-to-body rotation times x, y and z, summed in that order) unless the rotation is the
// identity, and the diagonal sums m.x a.x a.x + m.y a.y a.y + m.z a.z a.z.
struct ScalarRows {
    // The identity path returns the fourth component as it came, the other path sets it to zero.
    // Callers may therefore use only the first three.
    static hkVector4 toBody(const hkpBodyAccumulator& acc, const hkVector4& v)
    {
        if (acc.m_rotationIsIdentity) {
            return v;
        }
        hkVector4 r;
        for (int k = 0; k < 3; ++k) {
            const float x = acc.m_worldToBody[0].v[k] * v.v[0];
            const float y = acc.m_worldToBody[1].v[k] * v.v[1];
            const float z = acc.m_worldToBody[2].v[k] * v.v[2];
            // Float addition is not associative, so the grouping (x + y) + z is part of the
            // expected result. Regrouping can change the last bit and fail the byte comparisons.
            r.v[k] = (x + y) + z;
        }
        r.v[3] = 0.0f;
        return r;
    }
    // Computes the sum of inverse inertia times a squared over the body axes. Multiplying by the
    // inverse inertia first and by a second fixes the rounding, which a x a x m could change.
    static float diagonal(const hkpBodyAccumulator& acc, const hkVector4& a)
    {
        float t[3];
        for (int k = 0; k < 3; ++k) {
            const float ma = acc.m_inverseMasses.v[k] * a.v[k];
            t[k] = ma * a.v[k];
        }
        return (t[0] + t[1]) + t[2];
    }
    // Fills the direction and both angular parts and returns the diagonal. The fourth components
    // of the angular parts are left alone, because they belong to the effective mass and the
    // diagonal, which the caller fills in.
    static float linear(const hkpBodyAccumulator& a, const hkpBodyAccumulator& b, const hkVector4& pA,
                        const hkVector4& pB, const hkVector4& d, hkpJacobianSchema::LinearRow& row)
    {
        hkVector4 rA(pA.v[0] - a.m_centreOfMass.v[0], pA.v[1] - a.m_centreOfMass.v[1],
                     pA.v[2] - a.m_centreOfMass.v[2], 0.0f);
        hkVector4 rB(pB.v[0] - b.m_centreOfMass.v[0], pB.v[1] - b.m_centreOfMass.v[1],
                     pB.v[2] - b.m_centreOfMass.v[2], 0.0f);
        hkVector4 cA, cB;
        // The opposite sign of body B comes from swapping the operands, since d x rB = -(rB x d).
        // The row thus needs just one stored direction, d, for both bodies.
        cA.setCross(rA, d);
        cB.setCross(d, rB);
        const hkVector4 angA = toBody(a, cA), angB = toBody(b, cB);
        // Copies all four components, so whatever d carries in its fourth one lands in the rhs
        // slot until the caller writes the rhs there.
        row.m_linear = d;
        for (int k = 0; k < 3; ++k) {
            row.m_angularA.v[k] = angA.v[k];
            row.m_angularB.v[k] = angB.v[k];
        }
        // The order of this sum is also part of the expected bits: angular sums, then B's inverse
        // mass, then A's, with the tiny bias last.
        return diagonal(b, angB) + diagonal(a, angA) + b.m_inverseMasses.v[3] + a.m_inverseMasses.v[3] +
               hkpJacobianSchema::FIRST_WORD_BIAS;
    }
};

TEST(LinearRowBuilders, RandomLinearAndAngularRowsAreTheScalarStepsToTheBit)
{
    // A fixed seed repeats the same cases on each run of a build, so the round number in a failure
    // message is enough to find the case again.
    std::mt19937 rng(0x7A11u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The fourth component is random too, so a builder that lets it leak into a three-component
    // result gets caught.
    auto vec = [&](float scale) {
        return hkVector4(unit(rng) * scale, unit(rng) * scale, unit(rng) * scale, unit(rng) * scale);
    };
    for (int round = 0; round < 2000; ++round) {
        Accumulators acc(2);
        for (int i = 1; i <= 2; ++i) {
            hkpBodyAccumulator& x = acc[i];
            // About one body in four is flagged as identity but still gets a real rotation below.
            // A builder that ignored the flag would then give a different row.
            x.m_rotationIsIdentity = uint8_t(rng() % 4 == 0 ? 1 : 0);
            // a rotation from a random unit quaternion, as rows
            hkQuaternion q;
            q.m_vec = vec(1.0f);
            q.normalize();
            hkRotation r;
            r.set(q);
            for (int row = 0; row < 3; ++row) {
                x.m_worldToBody[row] = r.getColumn(row);
            }
            x.m_centreOfMass = vec(50.0f);
            // Inverse inertias and masses must not be negative, hence fabs. About one body in five
            // gets a zero inverse mass.
            x.m_inverseMasses.set(std::fabs(unit(rng)) * 4.0f, std::fabs(unit(rng)) * 4.0f,
                                  std::fabs(unit(rng)) * 4.0f, rng() % 5 == 0 ? 0.0f : std::fabs(unit(rng)));
        }
        const hkpJacobianBuildInput in = buildInput(acc, 1, 2);
        const hkVector4 pA = vec(60.0f), pB = vec(60.0f);
        hkVector4 d = vec(1.0f);
        if (round % 7 == 0) {
            d.set(0, 1, 0, d.v[3]); // an axis: many exact zeros in the products
        }
        hkpJacobianSchema::LinearRow got{}, want{};
        // Both rows start from the same bytes, so components that neither side writes compare
        // equal in the memcmp over the whole row.
        std::memcpy(&want, &got, sizeof(got));
        const float gotDiag = hkpJacobianBuilder::buildLinearRow(in, pA, pB, d, got);
        const float wantDiag = ScalarRows::linear(acc[1], acc[2], pA, pB, d, want);
        // Comparing bytes also tells -0 from +0, which a float comparison treats as equal. Axis
        // directions produce many such zeros.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof(got)), 0) << "linear row, round " << round;
        EXPECT_EQ(std::memcmp(&gotDiag, &wantDiag, sizeof(float)), 0) << "linear diagonal, round " << round;

        hkpJacobianSchema::AngularRow angular{};
        const float gotAngular = hkpJacobianBuilder::buildAngularRow(in, d, angular);
        hkVector4 neg;
        neg.setNeg4(d);
        const hkVector4 angA = ScalarRows::toBody(acc[1], d), angB = ScalarRows::toBody(acc[2], neg);
        // Body A turns with d and body B against it. Only three components are compared, by value,
        // so the sign of a zero does not count here.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(angular.m_angularA.v[k], angA.v[k]) << "angular row, round " << round;
            EXPECT_EQ(angular.m_angularB.v[k], angB.v[k]) << "angular row, round " << round;
        }
        const float wantAngular =
            ScalarRows::diagonal(acc[1], angA) + ScalarRows::diagonal(acc[2], angB) + hkpJacobianSchema::FIRST_WORD_BIAS;
        EXPECT_EQ(std::memcmp(&gotAngular, &wantAngular, sizeof(float)), 0) << "angular diagonal, round " << round;
    }
}

// The ball socket's three rows against the scalar steps: per axis the linear row, then the error
// (pB - pA) - (vB - vA) / rhsFactor with v = (world angular velocity) x arm, scaled by rhsFactor.
TEST(LinearRowBuilders, RandomBallSocketRowsAreTheScalarStepsToTheBit)
{
    std::mt19937 rng(0xB5A11u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto vec = [&](float scale) {
        return hkVector4(unit(rng) * scale, unit(rng) * scale, unit(rng) * scale, unit(rng) * scale);
    };
    // Unlike ScalarRows::toBody, this does not look at the identity flag: the matrix is applied to
    // flagged bodies as well, and the expected rhs depends on that.
    auto worldAngular = [](const hkpBodyAccumulator& x) {
        hkVector4 w;
        for (int k = 0; k < 3; ++k) {
            w.v[k] = (x.m_worldToBody[k].v[0] * x.m_angularVelocity.v[0] +
                      x.m_worldToBody[k].v[1] * x.m_angularVelocity.v[1]) +
                     x.m_worldToBody[k].v[2] * x.m_angularVelocity.v[2];
        }
        w.v[3] = 0.0f;
        return w;
    };
    for (int round = 0; round < 1000; ++round) {
        Accumulators acc(2);
        for (int i = 1; i <= 2; ++i) {
            hkpBodyAccumulator& x = acc[i];
            x.m_rotationIsIdentity = uint8_t(rng() % 4 == 0 ? 1 : 0);
            hkQuaternion q;
            q.m_vec = vec(1.0f);
            q.normalize();
            hkRotation r;
            r.set(q);
            for (int row = 0; row < 3; ++row) {
                x.m_worldToBody[row] = r.getColumn(row);
            }
            x.m_centreOfMass = vec(50.0f);
            x.m_linearVelocity = vec(10.0f);
            // Every fifth round has no spin, so the velocity correction vanishes and the rhs comes
            // from the pivot offset alone.
            x.m_angularVelocity = round % 5 == 0 ? hkVector4(0, 0, 0, 0) : vec(8.0f);
            x.m_inverseMasses.set(std::fabs(unit(rng)) * 4.0f, std::fabs(unit(rng)) * 4.0f,
                                  std::fabs(unit(rng)) * 4.0f, rng() % 5 == 0 ? 0.0f : std::fabs(unit(rng)));
        }
        hkpJacobianBuildInput in = buildInput(acc, 1, 2);
        in.m_rhsFactor = 30.0f + 200.0f * std::fabs(unit(rng));
        in.m_damping = 0.5f + std::fabs(unit(rng));
        hkpConstraintFrame fa, fb;
        fa.setIdentity();
        fb.setIdentity();
        fa.m_translation = vec(60.0f);
        fb.m_translation = vec(60.0f);
        fa.m_translation.v[3] = 0.0f;
        fb.m_translation.v[3] = 0.0f;
        alignas(16) uint8_t got[144], want[144];
        // The expected buffer is written in full, three times 48 bytes, so a byte the builder
        // leaves out normally shows up as leftover 0xCD.
        std::memset(got, 0xCD, sizeof(got));
        uint8_t* cursor = got;
        hkpJacobianBuilder::buildBallSocket(fa, fb, in, cursor);
        ASSERT_EQ(cursor - got, 144);

        const hkVector4& pA = fa.m_translation;
        const hkVector4& pB = fb.m_translation;
        const hkpBodyAccumulator& a = acc[1];
        const hkpBodyAccumulator& b = acc[2];
        const hkVector4 rA(pA.v[0] - a.m_centreOfMass.v[0], pA.v[1] - a.m_centreOfMass.v[1],
                           pA.v[2] - a.m_centreOfMass.v[2], 0.0f);
        const hkVector4 rB(pB.v[0] - b.m_centreOfMass.v[0], pB.v[1] - b.m_centreOfMass.v[1],
                           pB.v[2] - b.m_centreOfMass.v[2], 0.0f);
        hkVector4 vA, vB;
        vA.setCross(worldAngular(a), rA);
        vB.setCross(worldAngular(b), rB);
        // The correction is multiplied by this reciprocal. Dividing by rhsFactor instead could
        // round differently and break the exact match.
        const float inv = 1.0f / in.m_rhsFactor;
        for (int k = 0; k < 3; ++k) {
            hkpJacobianSchema::LinearRow row{};
            hkVector4 e(0, 0, 0, 0);
            e.v[k] = 1.0f;
            const float ijd = ScalarRows::linear(a, b, pA, pB, e, row);
            const float err = (pB.v[k] - pA.v[k]) - (vB.v[k] - vA.v[k]) * inv;
            // The rhs must be set after ScalarRows::linear, which overwrites the whole direction
            // including this fourth component.
            row.m_linear.v[3] = in.m_rhsFactor * err;
            row.m_angularA.v[3] = in.m_damping / ijd;
            row.m_angularB.v[3] = ijd;
            std::memcpy(want + 48 * k, &row, sizeof(row));
            // The type goes into the low bits of the word that also holds the direction's x, so it
            // has to be encoded after the copy, which would otherwise erase it.
            hkpJacobianSchema::encodeFirstWord(want + 48 * k, hkpJacobianSchema::SCHEMA_1D_BILATERAL);
        }
        EXPECT_EQ(std::memcmp(got, want, sizeof(got)), 0) << "ball socket rows, round " << round;
    }
}

// The two perpendicular-axis rows built together read each body once and are the one-axis rows
// along b2 and -b1 to the bit.
TEST(LinearRowBuilders, RandomPerpendicularAxisRowPairsAreTheOneAxisRowsToTheBit)
{
    std::mt19937 rng(0x2DA9u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto vec = [&](float scale) {
        return hkVector4(unit(rng) * scale, unit(rng) * scale, unit(rng) * scale, unit(rng) * scale);
    };
    for (int round = 0; round < 1000; ++round) {
        Accumulators acc(2);
        for (int i = 1; i <= 2; ++i) {
            hkpBodyAccumulator& x = acc[i];
            x.m_rotationIsIdentity = uint8_t(rng() % 4 == 0 ? 1 : 0);
            hkQuaternion q;
            q.m_vec = vec(1.0f);
            q.normalize();
            hkRotation r;
            r.set(q);
            for (int row = 0; row < 3; ++row) {
                x.m_worldToBody[row] = r.getColumn(row);
            }
            // No centre of mass is set in this test, since purely angular rows have no lever arm.
            x.m_inverseMasses.set(std::fabs(unit(rng)) * 4.0f, std::fabs(unit(rng)) * 4.0f,
                                  std::fabs(unit(rng)) * 4.0f, std::fabs(unit(rng)));
        }
        hkpJacobianBuildInput in = buildInput(acc, 1, 2);
        in.m_rhsFactor = 30.0f + 200.0f * std::fabs(unit(rng));
        in.m_damping = 0.5f + std::fabs(unit(rng));
        // These axes are neither unit length nor perpendicular. The two ways of building must
        // agree for arbitrary vectors, not just for a proper frame.
        const hkVector4 af = vec(1.0f), b1 = vec(1.0f), b2 = vec(1.0f);
        alignas(16) uint8_t got[64], want[64];
        uint8_t* cursor = got;
        hkpJacobianBuilder::build2dAngular(af, b1, b2, in, cursor);
        ASSERT_EQ(cursor - got, 64);
        hkVector4 negB1;
        negB1.setNeg4(b1);
        cursor = want;
        // The order matters: the row along b2 comes first and the one along -b1 second, each 32
        // bytes, matching the layout of the pair in the other buffer.
        hkpJacobianBuilder::build1dAngular(af, b2, b1, in, cursor);
        hkpJacobianBuilder::build1dAngular(af, negB1, b2, in, cursor);
        EXPECT_EQ(std::memcmp(got, want, sizeof(got)), 0) << "round " << round;
    }
}

} // namespace
