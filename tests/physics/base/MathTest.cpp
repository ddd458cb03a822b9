/*
 * Exercises the scalar, vector, matrix, quaternion and transform math against hand-worked values,
 * the standard library, or a second route to the same answer, such as one combined transform
 * against two separate steps. Most checks allow a small tolerance; a tolerance of zero marks
 * results that must match exactly. The quaternion tests build their inputs from an axis and an
 * angle and compare rotations without regard to overall sign. The last test is stricter: it
 * recomputes products, normalisation and rotation columns one float operation at a time and
 * compares the bits. The random seed is state shared with other callers, so the test that sets it
 * also restores it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "physics/base/math/hkMath.h"
#include "physics/base/math/hkMatrix3.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/base/math/hkTransform.h"

namespace {

// Normalizes the axis first, so callers can pass a plain direction such as (1, 2, 3). The angle is
// in radians.
hkQuaternion axisAngle(float x, float y, float z, float angle)
{
    hkVector4 axis(x, y, z);
    axis.normalize3();
    hkQuaternion q;
    q.setAxisAngle(axis, angle);
    return q;
}

// By default the fourth lane goes unchecked; pass lanes = 4 where w is part of the result. With
// eps = 0 the values must be equal, though 0.0 and -0.0 still count as equal.
void expectVecNear(const hkVector4& a, const hkVector4& b, float eps, int lanes = 3)
{
    for (int i = 0; i < lanes; ++i) {
        EXPECT_NEAR(a.v[i], b.v[i], eps) << "lane " << i;
    }
}

// q and -q describe the same rotation, hence the absolute value of the dot product. Both inputs
// must have unit length, since only then does a dot of 1 mean equality. The dot is the cosine of
// half the angle between the rotations, so eps is not an angle: 1e-6 lets through a difference of
// about 0.0028 radians.
bool sameQuaternionRotation(const hkQuaternion& a, const hkQuaternion& b, float eps)
{
    const float d = std::fabs(a.m_vec.dot4(b.m_vec));
    return std::fabs(d - 1.0f) < eps;
}

} // namespace

TEST(MathScalar, FloorAndTruncFromBitPattern)
{
    struct Case {
        float x;
        float floor;
        int trunc;
    };
    // The edges: -1e-30 truncates to 0 but floors to -1; 1e10 does not fit an int, so truncation
    // yields INT_MIN while floor returns the value unchanged; 8388607.5 is just below 2^23, the
    // last range where a float still has a fractional bit.
    const Case cases[] = {
        {-0.5f, -1.0f, 0},     {0.5f, 0.0f, 0},       {-2.5f, -3.0f, -2},  {2.9f, 2.0f, 2},
        {3.0f, 3.0f, 3},       {-3.0f, -3.0f, -3},    {1e10f, 1e10f, INT_MIN}, {-1e-30f, -1.0f, 0},
        {8388607.5f, 8388607.0f, 8388607}, {-8388607.5f, -8388608.0f, -8388607}, {0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(hkMath::floor(c.x), c.floor);
        EXPECT_EQ(hkMath::truncToInt(c.x), c.trunc);
    }
    // An equality check cannot tell -0.0 from 0.0, so the sign bit is read directly.
    EXPECT_TRUE(std::signbit(hkMath::floor(-0.0f)));
}

TEST(MathScalar, AcosAtan2AndMax)
{
    // Input outside [-1, 1] is clamped instead of giving NaN, so a dot product rounded slightly
    // above 1 still yields an angle of 0.
    EXPECT_EQ(hkMath::acos(1.5f), 0.0f);
    EXPECT_EQ(hkMath::acos(1.0f), 0.0f);
    EXPECT_EQ(hkMath::acos(-1.0f), hkMath::HK_REAL_PI);
    EXPECT_NEAR(hkMath::acos(0.0f), 1.5707964f, 1e-6f);
    // The origin has no direction, and the result there is defined as 0.
    EXPECT_EQ(hkAtan2Approx(0.0f, 0.0f), 0.0f);
    EXPECT_NEAR(hkAtan2Approx(1.0f, 0.0f), 1.5707964f, 1e-5f);
    EXPECT_NEAR(hkAtan2Approx(0.0f, -1.0f), 3.1415927f, 1e-5f);
    const float angles[] = {-3.0f, -2.0f, -0.7f, 0.1f, 0.7f, 1.2f, 2.5f};
    // Arguments go in y, x order as for std::atan2. All the angles lie inside (-pi, pi), so each
    // comes back as itself without wrapping. The tolerance is 0.02 because this is an
    // approximation; only the points on the axes are held to 1e-5.
    for (float a : angles) {
        EXPECT_NEAR(hkAtan2Approx(std::sin(a), std::cos(a)), a, 0.02f) << a;
    }
    EXPECT_EQ(hkMaxReal(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(hkMaxReal(3.0f, 2.0f), 3.0f);
}

TEST(MathScalar, PseudoRandomSequenceFromSeed537)
{
    // The generator state outlives this test, so it is saved here and put back at the end to leave
    // the sequence of later users alone.
    const uint32_t saved = hkPseudoRandomGetSeed();
    hkPseudoRandomSetSeed(537);
    // Each entry is the state after one more call. The returned number is that state divided by
    // 2^31, so the first call gives 2029695710 / 2147483648, about 0.945.
    const uint32_t seeds[] = {2029695710u, 452066495u, 784662412u, 570795733u};
    for (uint32_t s : seeds) {
        const float r = hkPseudoRandom();
        EXPECT_EQ(hkPseudoRandomGetSeed(), s);
        EXPECT_EQ(r, float(s) * (1.0f / 2147483648.0f));
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
    }
    hkPseudoRandomSetSeed(saved);
}

TEST(MathScalar, FloatToIntFloorCorrection)
{
    // -1/128 is a power of two and exact in a float, so plain equality is right.
    EXPECT_EQ(hkMath::floatToIntFloorCorrection(), -1.0f / 128.0f);
}

TEST(MathVector, PackToBytes)
{
    struct Case {
        hkVector4 v;
        uint32_t packed;
    };
    // x goes to the lowest byte and w to the highest, and zero is stored as 0x80. The expected
    // words fit 128 + 116 * lane: 1 gives 244 (0xF4), -1 gives 12 (0x0C), 0.5 gives 186 (0xBA) and
    // -0.5 gives 70 (0x46).
    const Case cases[] = {
        {hkVector4(0, 0, 0, 0), 0x80808080u},
        {hkVector4(1, -1, 0, 0), 0x80800CF4u},
        {hkVector4(0.5f, -0.5f, 1.1f, -1.1f), 0x000046BAu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.v.packToBytes(), c.packed) << std::hex << c.v.packToBytes();
    }
}

TEST(MathVector, IsOkAndNormalized)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The three-lane checks ignore w, so an infinity there passes isOk3 and fails only isOk4;
    // likewise w = 5 below does not disturb isNormalized3.
    EXPECT_TRUE(hkVector4(1, 2, 3, inf).isOk3());
    EXPECT_FALSE(hkVector4(1, 2, 3, inf).isOk4());
    EXPECT_FALSE(hkVector4(std::nanf(""), 0, 0, 0).isOk3());
    EXPECT_TRUE(hkVector4(0, 1, 0, 5).isNormalized3());
    EXPECT_FALSE(hkVector4(0, 1, 0, 5).isNormalized4());
    EXPECT_TRUE(hkVector4(0.5f, 0.5f, 0.5f, 0.5f).isNormalized4());
}

TEST(MathVector, SetPerpendicular)
{
    struct Case {
        hkVector4 in;
        hkVector4 out;
    };
    // The result swaps two lanes of the input, negates one, zeroes the third and has unit length:
    // (3, 4, 0) becomes (-4, 3, 0) / 5, and the dot product is -12 + 12 = 0. A zero input has no
    // direction and must give zero, not NaN.
    const Case cases[] = {
        {hkVector4(1, 0, 0), hkVector4(0, 0, -1)},   // m = x; |n| = 0 not > |z| = 0: z at m, -x at z
        {hkVector4(0, 1, 0), hkVector4(0, 0, -1)},   // tie between x and y: m = y
        {hkVector4(0, 0, 1), hkVector4(0, 1, 0)},
        {hkVector4(3, 4, 0), hkVector4(-0.8f, 0.6f, 0)}, // m = y (4), n = x (3) > |z|
        {hkVector4(0, 0, 0), hkVector4(0, 0, 0)},
    };
    for (const Case& c : cases) {
        hkVector4 p;
        p.setPerpendicular(c.in);
        expectVecNear(p, c.out, 1e-6f, 4);
        EXPECT_NEAR(p.dot3(c.in), 0.0f, 1e-6f);
    }
}

TEST(MathMatrix, InvertFailsOnTinyDeterminantAndLeavesMatrix)
{
    hkMatrix3 m;
    // The determinant is 1e-22, far below the 1e-7 passed in, so the inversion has to be refused.
    m.setDiagonal(1e-22f, 1.0f, 1.0f);
    const hkMatrix3 before = m;
    EXPECT_EQ(m.invert(1e-7f), HK_FAILURE);
    // The whole object is compared byte by byte: after a failure the caller still holds its
    // original matrix, with no half-written columns.
    EXPECT_EQ(std::memcmp(&m, &before, sizeof(m)), 0);

    hkMatrix3 a;
    // The determinant is 25, well clear of the limit, so the product with the inverse must come
    // out close to identity.
    a.setCols(hkVector4(2, 1, 0), hkVector4(0, 3, 1), hkVector4(1, 0, 4));
    hkMatrix3 inv = a;
    ASSERT_EQ(inv.invert(1e-5f), HK_SUCCESS);
    hkMatrix3 prod;
    prod.setMul(a, inv);
    hkMatrix3 id;
    id.setIdentity();
    EXPECT_TRUE(prod.isApproximatelyEqual(id, 1e-6f));
}

TEST(MathMatrix, InvertSymmetricNeverFails)
{
    hkMatrix3 s;
    // Element (i, j) equals element (j, i) here, which invertSymmetric relies on. It returns no
    // status, so a singular input has to be handled inside it, as the zero matrix below shows.
    s.setCols(hkVector4(4, 1, 0), hkVector4(1, 3, 0.5f), hkVector4(0, 0.5f, 2));
    hkMatrix3 inv = s;
    inv.invertSymmetric();
    hkMatrix3 prod, id;
    prod.setMul(s, inv);
    id.setIdentity();
    EXPECT_TRUE(prod.isApproximatelyEqual(id, 1e-6f));
    hkMatrix3 zero;
    zero.setZero();
    zero.invertSymmetric(); // determinant raised to 2^-69: finite result
    EXPECT_TRUE(zero.isOk());
}

TEST(MathMatrix, ProductsTransposesAndSkew)
{
    hkMatrix3 a, b;
    a.setCols(hkVector4(1, 2, 3), hkVector4(4, 5, 6), hkVector4(7, 8, 10));
    b.setCols(hkVector4(0, 1, 0), hkVector4(2, 0, 1), hkVector4(1, 1, 1));
    hkMatrix3 ab;
    ab.setMul(a, b);
    // Elements are addressed as (row, column) although setCols takes columns. Summing a's row
    // against b's column pins down both the index order and the order of the factors.
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            float sum = 0;
            for (int i = 0; i < 3; ++i) {
                sum += a(r, i) * b(i, k);
            }
            EXPECT_FLOAT_EQ(ab(r, k), sum);
        }
    }
    hkMatrix3 abt, bt, ref;
    abt.setMulTranspose(a, b);
    bt.setTransposeOf(b);
    ref.setMul(a, bt);
    // The entries are small integers, so no sum rounds and a tolerance of zero is fair whatever
    // order the terms are added in.
    EXPECT_TRUE(abt.isApproximatelyEqual(ref, 0.0f));
    hkMatrix3 t = a;
    t.transpose();
    hkMatrix3 at;
    at.setTransposeOf(a);
    EXPECT_TRUE(t.isApproximatelyEqual(at, 0.0f));
    hkMatrix3 m = a;
    m.mul(b);
    EXPECT_TRUE(m.isApproximatelyEqual(ab, 0.0f));

    hkMatrix3 skew;
    const hkVector4 v(1, 2, 3), u(-2, 0.5f, 4);
    // Builds the matrix S for which S * u equals v x u. Here the product is (6.5, -10, 4.5), exact
    // in floats, so the comparison uses no tolerance and includes w.
    skew.setCrossSkewSymmetric(v);
    hkVector4 su, cross;
    su.setRotatedDir(skew, u);
    cross.setCross(v, u);
    expectVecNear(su, cross, 0.0f, 4);
}

TEST(MathMatrix, ChangeBasisAndOrthonormal)
{
    hkRotation r;
    r.set(axisAngle(1, 2, 3, 0.8f));
    EXPECT_TRUE(r.isOrthonormal(1e-5f));
    hkMatrix3 m;
    m.setDiagonal(1, 2, 3);
    hkMatrix3 c = m;
    // The result is r * m * transpose(r); swapping the two rotations would express the matrix in
    // the wrong basis.
    c.changeBasis(r);
    hkMatrix3 ref, tmp;
    tmp.setMul(r, m);
    ref.setMulTranspose(tmp, r);
    EXPECT_TRUE(c.isApproximatelyEqual(ref, 0.0f));
    hkMatrix3 notOrtho = m;
    // The columns of diag(1, 2, 3) are perpendicular but have lengths 1, 2 and 3, so the length
    // half of the check is what rejects it.
    EXPECT_FALSE(notOrtho.isOrthonormal(1e-3f));
}

TEST(MathQuaternion, RotationRoundTripOnEveryBranch)
{
    // trace > 0 and the three largest-diagonal branches
    const hkQuaternion qs[] = {axisAngle(1, 2, 3, 0.5f), axisAngle(1, 0, 0, 3.0f), axisAngle(0, 1, 0.1f, 3.0f),
                               axisAngle(0.1f, 0, 1, 3.0f), axisAngle(1, 1, 0, 3.1f)};
    // The trace of a rotation matrix is 1 + 2 cos(angle): 2.76 for angle 0.5, but about -0.98 for
    // 3.0. Once it is negative, the largest axis component decides which diagonal element is
    // largest and so which branch runs. The last sample ties x and y.
    for (const hkQuaternion& q : qs) {
        hkRotation r;
        r.set(q);
        EXPECT_TRUE(r.isOrthonormal(1e-5f));
        hkQuaternion back;
        back.set(r);
        // The matrix does not record the quaternion's sign, so only the rotation is compared.
        EXPECT_TRUE(sameQuaternionRotation(back, q, 1e-5f));
        hkQuaternion n;
        n.setAndNormalize(r);
        EXPECT_NEAR(n.m_vec.lengthSquared4(), 1.0f, 1e-6f);
    }
    // a half turn about x: the first diagonal element is the largest
    hkRotation half;
    // The trace is -1 and w is 0, so a conversion that divided by w would fail here.
    half.setDiagonal(1, -1, -1);
    hkQuaternion q;
    q.set(half);
    expectVecNear(q.m_vec, hkVector4(1, 0, 0, 0), 0.0f, 4);
}

TEST(MathQuaternion, ProductAndMulInverse)
{
    const hkQuaternion a = axisAngle(0, 0, 1, 0.3f), b = axisAngle(0, 0, 1, 0.5f);
    hkQuaternion ab;
    ab.setMul(a, b);
    // Turns about one axis add up: 0.3 + 0.5 = 0.8.
    EXPECT_TRUE(sameQuaternionRotation(ab, axisAngle(0, 0, 1, 0.8f), 1e-6f));
    hkQuaternion d;
    d.setMulInverse(b, a); // b conj(a) = rotation by 0.2
    EXPECT_TRUE(sameQuaternionRotation(d, axisAngle(0, 0, 1, 0.2f), 1e-6f));
    // The w of b conj(a) is the four-lane dot product of b and a, here cos(0.1).
    EXPECT_FLOAT_EQ(d.m_vec.v[3], b.m_vec.dot4(a.m_vec));
    // product of rotations matches the product of their matrices
    const hkQuaternion p = axisAngle(1, 0.2f, 0, 1.0f), s = axisAngle(0, 1, 1, -0.6f);
    hkQuaternion ps;
    // In setMul(p, s) the rotation s acts first, the same order as the matrix product rp * rs.
    ps.setMul(p, s);
    hkRotation rp, rs, rps, ref;
    rp.set(p);
    rs.set(s);
    rps.set(ps);
    ref.setMul(rp, rs);
    EXPECT_TRUE(rps.isApproximatelyEqual(ref, 1e-6f));
}

TEST(MathQuaternion, AngleAxisNormalize)
{
    // (0, 0, 0, -1) is the identity with its sign flipped; its angle must be 0, not a full turn.
    EXPECT_EQ(hkQuaternion(0, 0, 0, -1).getAngle(), 0.0f);
    EXPECT_NEAR(axisAngle(0, 1, 0, 1.2f).getAngle(), 1.2f, 1e-6f);
    hkVector4 axis;
    // w is negative, so the axis is flipped to go with the shorter angle. All four lanes are
    // scaled by -1 / 0.6, which leaves 0.8 / 0.6 in w; callers should not expect a zero there.
    hkQuaternion(0, 0.6f, 0, -0.8f).getAxis(axis);
    expectVecNear(axis, hkVector4(0, -1, 0, 0.8f / 0.6f), 1e-6f, 4);
    // The identity has no axis, and zero is returned in all lanes.
    hkQuaternion(0, 0, 0, 1).getAxis(axis);
    expectVecNear(axis, hkVector4(0, 0, 0, 0), 0.0f, 4);
    // A zero quaternion stays zero instead of turning into NaN.
    hkQuaternion z(0, 0, 0, 0);
    z.normalize();
    expectVecNear(z.m_vec, hkVector4(0, 0, 0, 0), 0.0f, 4);
    hkQuaternion n(0, 3, 0, 4);
    n.normalize();
    expectVecNear(n.m_vec, hkVector4(0, 0.6f, 0, 0.8f), 1e-7f, 4);
    EXPECT_TRUE(n.isOk());
    EXPECT_FALSE(hkQuaternion(0, 0, 0, 1.1f).isOk());
}

TEST(MathQuaternion, SlerpTakesTheShortWay)
{
    const hkQuaternion q = axisAngle(1, 2, 3, 0.9f);
    hkQuaternion neg;
    // The negated quaternion is the same rotation, so the short way has no length: each t must
    // return q, with the sign of the first argument, even at t = 1.
    neg.m_vec.setNeg4(q.m_vec);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        hkQuaternion r;
        r.setSlerp(q, neg, t);
        expectVecNear(r.m_vec, q.m_vec, 1e-6f, 4);
    }
    // nearly equal quaternions (dot 0.9995): linear weights, still unit length
    hkQuaternion a(0, 0, 0, 1);
    // z is chosen so that z^2 + w^2 = 1, which keeps b at unit length.
    hkQuaternion b(0, 0, std::sqrt(1.0f - 0.9995f * 0.9995f), 0.9995f);
    hkQuaternion r;
    r.setSlerp(a, b, 0.5f);
    EXPECT_NEAR(r.m_vec.lengthSquared4(), 1.0f, 1e-6f);
    hkVector4 lin;
    lin.setInterpolate4(a.m_vec, b.m_vec, 0.5f);
    lin.normalize4();
    expectVecNear(r.m_vec, lin, 1e-7f, 4);
    // far apart: spherical weights
    hkQuaternion s;
    // The dot product is cos(0.5), about 0.878, far enough from 1 for spherical weights; a quarter
    // of one radian must then be 0.25.
    s.setSlerp(axisAngle(0, 0, 1, 0.0f), axisAngle(0, 0, 1, 1.0f), 0.25f);
    EXPECT_TRUE(sameQuaternionRotation(s, axisAngle(0, 0, 1, 0.25f), 1e-6f));
}

TEST(MathQuaternion, SwingAndTwist)
{
    const hkVector4 axis(1, 0, 0);
    // a rotation that maps the axis to its opposite: half turn about a perpendicular unit axis
    hkQuaternion flip = axisAngle(0, 0, 1, hkMath::HK_REAL_PI);
    hkQuaternion swing;
    swing.setSwing(flip, axis);
    // Many half turns take x to -x, so the axis of the swing is not unique. The test asks only for
    // a half turn about some unit axis perpendicular to x.
    EXPECT_NEAR(swing.getAngle(), hkMath::HK_REAL_PI, 1e-5f);
    EXPECT_NEAR(swing.m_vec.dot3(axis), 0.0f, 1e-6f);
    EXPECT_NEAR(swing.m_vec.lengthSquared3(), 1.0f, 1e-5f);
    // a pure twist has identity swing
    hkQuaternion tw = axisAngle(1, 0, 0, 0.7f);
    swing.setSwing(tw, axis);
    expectVecNear(swing.m_vec, hkVector4(0, 0, 0, 1), 0.0f, 4);
    // swing then twist recomposes the rotation
    hkQuaternion sw = axisAngle(0, 1, 1, 0.5f);
    hkQuaternion full;
    // The twist acts first and the swing second. The swing axis (0, 1, 1) is perpendicular to x,
    // so the swing contributes nothing to the twist angle that comes back.
    full.setMul(sw, tw);
    float angle = 0;
    hkQuaternion swingOut;
    full.decomposeSwingTwist(axis, swingOut, angle);
    EXPECT_NEAR(angle, 0.7f, 1e-4f);
    // A negative twist checks that the angle keeps its sign.
    hkQuaternion tw2 = axisAngle(1, 0, 0, -0.4f);
    full.setMul(sw, tw2);
    full.decomposeSwingTwist(axis, swingOut, angle);
    EXPECT_NEAR(angle, -0.4f, 1e-4f);
}

TEST(MathTransform, ProductsAndInverses)
{
    hkTransform a(axisAngle(1, 2, 3, 0.7f), hkVector4(1, -2, 3));
    hkTransform b(axisAngle(-1, 0, 2, 1.9f), hkVector4(0.5f, 4, -1));
    const hkVector4 p(0.3f, -0.7f, 2.0f);

    hkTransform ab;
    // b acts first, then a, so transforming by b and then by a must land on the same point.
    ab.setMul(a, b);
    hkVector4 viaProduct, viaSteps, step;
    viaProduct.setTransformedPos(ab, p);
    step.setTransformedPos(b, p);
    viaSteps.setTransformedPos(a, step);
    expectVecNear(viaProduct, viaSteps, 1e-5f);
    EXPECT_EQ(viaProduct.v[3], 0.0f);

    hkVector4 back;
    back.setTransformedInversePos(a, step);
    hkVector4 expected;
    expected.setTransformedInversePos(a, step);
    hkVector4 round;
    round.setTransformedPos(a, p);
    // The same vector is source and destination, so the input has to be read before any lane is
    // overwritten.
    round.setTransformedInversePos(a, round);
    expectVecNear(round, p, 1e-5f);

    hkTransform inv, id;
    inv.setInverse(a);
    id.setMul(a, inv);
    EXPECT_TRUE(id.isApproximatelyEqual(hkTransform::getIdentity(), 1e-5f));

    hkTransform invProd, ref;
    // Computes inverse(a) * b in one call; the reference takes the explicit inverse first.
    invProd.setMulInverseMul(a, b);
    ref.setMul(inv, b);
    EXPECT_TRUE(invProd.isApproximatelyEqual(ref, 1e-5f));

    hkTransform mmi;
    // Multiplying a * b by the inverse of b cancels b and leaves a.
    mmi.setMulMulInverse(ab, b);
    EXPECT_TRUE(mmi.isApproximatelyEqual(a, 1e-5f));

    hkTransform m = a;
    m.mul(b);
    EXPECT_TRUE(m.isApproximatelyEqual(ab, 0.0f));

    hkVector4 r, ir;
    r.setRotatedDir(a.getRotation(), p);
    ir.inverseRotateVector(a.getRotation(), r);
    expectVecNear(ir, p, 1e-6f);
    float arr[4];
    hkVector4::rotateVector(a.getRotation(), p, arr);
    EXPECT_EQ(arr[0], r.v[0]);
}

TEST(MathTransform, FourByFourAndIdentity)
{
    const hkTransform& id = hkTransform::getIdentity();
    EXPECT_EQ(id.getTranslation().v[3], 1.0f);
    // The translation is given a w of 9 on purpose: the exported matrix must still end in 1.
    hkTransform a(axisAngle(0, 1, 0, 0.3f), hkVector4(5, 6, 7, 9));
    float m[16];
    a.get4x4ColumnMajor(m);
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[12], 5.0f);
    EXPECT_EQ(m[14], 7.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(m[0], a.getRotation()(0, 0));
    // Column-major order: index 4 starts the second column, so it holds row 0, column 1.
    EXPECT_EQ(m[4], a.getRotation()(0, 1));
    hkMatrix4 m4;
    m4.set(a);
    EXPECT_EQ(m4.m_col3.v[3], 1.0f);
    EXPECT_TRUE(m4.isOk());
    hkTransform t2;
    t2.set4x4ColumnMajor(m);
    EXPECT_TRUE(t2.isApproximatelyEqual(a, 0.0f));
}

namespace {

// The component formulas of the quaternion product, normalisation and rotation, one float
// operation at a time: the packed forms must give these bits.
hkVector4 productByComponents(const hkVector4& a, const hkVector4& b)
{
    const float ax = a.v[0], ay = a.v[1], az = a.v[2], aw = a.v[3];
    const float bx = b.v[0], by = b.v[1], bz = b.v[2], bw = b.v[3];
    // The grouping of these terms is part of the contract. Regrouping them is equal on paper but
    // rounds differently and would break the bitwise comparison.
    return hkVector4(aw * bx + bw * ax + (ay * bz - az * by), aw * by + bw * ay + (az * bx - ax * bz),
                     aw * bz + bw * az + (ax * by - ay * bx), aw * bw - (ax * bx + ay * by + az * bz));
}

hkVector4 normalizedByComponents(const hkVector4& q)
{
    // Sums in double because the square of a tiny float vanishes in single precision: 1e-30
    // squared is 1e-60. The length is therefore zero only for an all-zero input, which is returned
    // as it is, with the signs of its zeros.
    double len2 = 0.0;
    for (int k = 0; k < 4; ++k)
        len2 += double(q.v[k]) * double(q.v[k]);
    if (len2 == 0.0)
        return q;
    const double inv = 1.0 / std::sqrt(len2);
    hkVector4 out;
    for (int k = 0; k < 4; ++k)
        out.v[k] = float(double(q.v[k]) * inv);
    return out;
}

// Nothing is normalised here, so for a q that is not of unit length the columns are no rotation;
// the code under test must produce the same numbers anyway. For (1, 0, 0, 0) the diagonal is 1,
// -1, -1, a half turn about x.
void rotationByComponents(const hkVector4& q, hkVector4 c[3])
{
    const float x = q.v[0], y = q.v[1], z = q.v[2], w = q.v[3];
    c[0] = hkVector4(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f);
    c[1] = hkVector4(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f);
    c[2] = hkVector4(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f);
}

// Stricter than ==: 0.0 and -0.0 differ.
bool sameBits(const hkVector4& a, const hkVector4& b) { return std::memcmp(a.v, b.v, sizeof(a.v)) == 0; }

// Quaternions of every kind the packed forms meet: unit ones, unnormalised ones over a wide range
// of sizes, tiny and huge ones, and ones with zero and negative-zero components.
std::vector<hkVector4> quaternionSamples()
{
    std::vector<hkVector4> out;
    uint32_t seed = 12345u;
    const auto next = [&seed] {
        // A fixed seed and unsigned wraparound give the same sequence on every run, so a reported
        // sample index can be reproduced.
        seed = seed * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, which a float holds exactly, and maps them to [-1, 1): 0
        // becomes -1 and the largest value 1 - 2^-23.
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    const float scales[] = {1.0f, 1e-3f, 37.5f, 1e-20f, 3e18f};
    for (const float scale : scales) {
        for (int i = 0; i < 400; ++i) {
            // The order in which the four calls run is up to the compiler, so lanes may be filled
            // differently elsewhere. Both sides of each comparison see the same q, so this does
            // not matter.
            hkVector4 q(next() * scale, next() * scale, next() * scale, next() * scale);
            if (scale == 1.0f && i % 2 == 0)
                q = normalizedByComponents(q);
            out.push_back(q);
        }
    }
    // All 216 combinations are used; the negated x in the third lane adds more negative zeros, and
    // the all-zero quaternion is among them.
    const float edge[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e-30f};
    for (const float x : edge)
        for (const float y : edge)
            for (const float w : edge)
                out.push_back(hkVector4(x, y, -x, w));
    return out;
}

} // namespace

TEST(MathQuaternion, ProductNormaliseAndRotationGiveTheComponentFormulasBits)
{
    const std::vector<hkVector4> qs = quaternionSamples();
    for (size_t i = 0; i < qs.size(); ++i) {
        const hkVector4& a = qs[i];
        // There are 2216 samples and 7 shares no factor with that, so each one serves exactly once
        // as second factor, often paired with a different scale: sample 100, of unit scale, meets
        // sample 703, scaled by 1e-3.
        const hkVector4& b = qs[(i * 7 + 3) % qs.size()];
        hkQuaternion p;
        p.setMul(hkQuaternion(a.v[0], a.v[1], a.v[2], a.v[3]), hkQuaternion(b.v[0], b.v[1], b.v[2], b.v[3]));
        EXPECT_TRUE(sameBits(p.m_vec, productByComponents(a, b))) << "product " << i;
        // in place, the result over its first factor
        hkQuaternion inPlace(a.v[0], a.v[1], a.v[2], a.v[3]);
        // The destination is also the first factor, so writing a lane before the others are
        // computed would spoil them.
        inPlace.setMul(inPlace, hkQuaternion(b.v[0], b.v[1], b.v[2], b.v[3]));
        EXPECT_TRUE(sameBits(inPlace.m_vec, productByComponents(a, b))) << "product in place " << i;

        hkQuaternion n(a.v[0], a.v[1], a.v[2], a.v[3]);
        n.normalize();
        EXPECT_TRUE(sameBits(n.m_vec, normalizedByComponents(a))) << "normalised " << i;

        hkRotation r;
        r.set(hkQuaternion(a.v[0], a.v[1], a.v[2], a.v[3]));
        hkVector4 ref[3];
        rotationByComponents(a, ref);
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(sameBits(r.getColumn(k), ref[k])) << "rotation column " << k << " of " << i;
    }
}
