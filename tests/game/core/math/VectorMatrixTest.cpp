/*
 * Checks vector and 4x4 matrix helpers under the row-vector convention: a vector multiplies from
 * the left, rows 0 to 2 are the images of the axes and row 3 is the translation. Matrices are
 * built from an identity, a rotation about Y or a scaled affine sample, passed through the
 * function under test, and compared with D3DXMatrixMultiply, an identity or hand-computed numbers.
 * Argument order is not uniform, as some functions take the output first and others last, so check
 * it at each call. Several tests repeat a call with the output aliasing an input, which must give
 * the same result.
 */
#include "game/core/math/D3DXMath.h"
#include "game/core/math/bAngle.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A tolerance of 0 demands equal elements, though +0 and -0 still match. Failures are not fatal,
// so one call reports each differing element.
void ExpectMatrixNear(const bMatrix4& a, const bMatrix4& b, float tolerance)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.At(i, j), b.At(i, j), tolerance) << "element " << i << "," << j;
}

bMatrix4 Identity()
{
    bMatrix4 m;
    bIdentityMatrix(&m);
    return m;
}

// A rotation about Y by 0.1 turn, scaled by 2 on x, moved to (5, -3, 7).
bMatrix4 SampleAffine()
{
    bMatrix4 m;
    bMakeRotationY(&m, 0.1f);
    // Doubling row 0 stretches the image of the x axis and makes the 3x3 determinant 2, which the
    // inverse and determinant tests rely on.
    m.v0 = {m.v0.x * 2.0f, m.v0.y * 2.0f, m.v0.z * 2.0f, 0.0f};
    m.v3 = {5.0f, -3.0f, 7.0f, 1.0f};
    return m;
}

// A zero vector has no direction, and the functions differ in their answer: some fall back to the
// x axis, others leave or return zero. Callers may depend on either, so the two groups must not be
// merged.
TEST(Vector, ZeroLengthConventions)
{
    const bVector3 zero = {0, 0, 0};
    bVector3 out;
    bNormalize(&out, &zero);
    EXPECT_EQ(out, (bVector3{1, 0, 0}));
    bNormalizeOrZero(&zero, &out);
    EXPECT_EQ(out, (bVector3{0, 0, 0}));
    bScaleToLength(&out, &zero, 5.0f);
    EXPECT_EQ(out, (bVector3{5, 0, 0}));
    bVector3 self = zero;
    // The return value is the length before normalising, so 0 tells the caller that nothing was
    // scaled.
    EXPECT_EQ(bNormalizeSelf(&self), 0.0f);
    EXPECT_EQ(self, zero);
    bCrossNormalized(&zero, &zero, &out);
    EXPECT_EQ(out, zero);
    const bVector2 zero2 = {0, 0};
    bVector2 out2;
    bNormalize2(&out2, &zero2);
    EXPECT_EQ(out2.x, 1.0f);
    EXPECT_EQ(out2.y, 0.0f);
    const bVector4 zero4 = {0, 0, 0, 0};
    bVector4 out4 = {9, 9, 9, 9};
    bNormalize4(&out4, &zero4);
    EXPECT_EQ(out4.x, 1.0f);
    EXPECT_EQ(out4.y, 0.0f);
    EXPECT_EQ(out4.z, 0.0f);
    EXPECT_EQ(out4.w, 9.0f); // w is not written
}

TEST(Vector, NormalisingAndLengths)
{
    const bVector3 v = {3, 0, 4};
    bVector3 out;
    EXPECT_EQ(bNormalizeAligned(&out, &v), &out);
    EXPECT_EQ(out, (bVector3{0.6f, 0, 0.8f}));
    bVector3 self = v;
    EXPECT_EQ(bNormalizeSelf(&self), 5.0f);
    EXPECT_EQ(self, (bVector3{0.6f, 0, 0.8f}));
    bScaleToLength(&out, &v, 10.0f);
    EXPECT_NEAR(out.x, 6.0f, 1e-6f);
    EXPECT_NEAR(out.z, 8.0f, 1e-6f);
    // The length includes w: sqrt(1 + 4 + 4 + 16) is 5, so x becomes 0.2. With xyz alone it would
    // be 1/3. The output's own w keeps its 7.
    const bVector4 v4 = {1, 2, 2, 4};
    bVector4 out4 = {0, 0, 0, 7};
    bNormalize4(&out4, &v4);
    EXPECT_FLOAT_EQ(out4.x, 0.2f);
    EXPECT_FLOAT_EQ(out4.z, 0.4f);
    EXPECT_EQ(out4.w, 7.0f);
    EXPECT_EQ(bLength(&v), 5.0f);
    EXPECT_EQ(bLengthSquare(&v), 25.0f);
    // This length takes x and y, giving 3 for (3, 0, 4), whereas the XZ distances below ignore y.
    EXPECT_EQ(bLength2D(&v), 3.0f);
    EXPECT_EQ(bLength4(&v4), 5.0f);
    const bVector3 a = {1, 2, 3}, b = {4, 6, 3};
    EXPECT_EQ(bDistance(&a, &b), 5.0f);
    EXPECT_EQ(bPointDistance(&a, &b), 5.0f);
    EXPECT_EQ(bDistanceSquare(&a, &b), 25.0f);
    const bVector3 c = {1, 100, 1}, d = {4, -50, 5};
    EXPECT_EQ(bDistanceXZ(&c, &d), 5.0f);
    EXPECT_EQ(bDistanceSquareXZ(&c, &d), 25.0f);
    const bVector2 p = {0, 0}, q = {3, 4};
    EXPECT_EQ(bDistance2D(&p, &q), 5.0f);
}

TEST(Vector, ArithmeticCrossAndComparison)
{
    const bVector3 x = {1, 0, 0}, y = {0, 1, 0};
    bVector3 z;
    bCross(&z, &x, &y);
    EXPECT_EQ(z, (bVector3{0, 0, 1}));
    bCross(&z, &y, &x);
    EXPECT_EQ(z, (bVector3{0, 0, -1}));
    const bVector3 a = {2, 0, 0}, b = {0, 0, 3};
    // The raw product is (0, -6, 0), which normalises to -y.
    bCrossNormalized(&a, &b, &z);
    EXPECT_EQ(z, (bVector3{0, -1, 0}));
    EXPECT_EQ(bDot(&a, &b), 0.0f);
    bVector3 s;
    bScaleAdd(&s, &a, &b, 2.0f);
    EXPECT_EQ(s, (bVector3{2, 0, 6}));
    bSub(&s, &a, &b);
    EXPECT_EQ(s, (bVector3{2, 0, -3}));
    EXPECT_EQ(a - b, s);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const bVector3 n = {nan, 0, 0};
    // Equality compares floats, not bytes, so a vector holding a NaN differs from itself.
    EXPECT_FALSE(n == n);
    const bVector3 p = {1, 2, 3}, q = {1.05f, 1.95f, 3};
    // The tolerance applies to each component: x and y are both off by 0.05, and the straight-line
    // distance of about 0.071 would fail 0.051.
    EXPECT_TRUE(bNear3(&p, &q, 0.051f));
    EXPECT_FALSE(bNear3(&p, &q, 0.049f));
    const bVector2 p2 = {1, 2}, q2 = {1, 2.5f};
    // The bound is inclusive, since the y difference is exactly 0.5.
    EXPECT_TRUE(bNear2(&p2, &q2, 0.5f));
    EXPECT_FALSE(bNear2(&p2, &q2, 0.4f));
}

TEST(Matrix, RowVectorsWithTranslationInTheFourthRow)
{
    bMatrix4 m = Identity();
    m.v3 = {10, 20, 30, 1};
    EXPECT_EQ(m.Elements()[12], 10.0f);
    EXPECT_EQ(m.Elements()[14], 30.0f);
    const bVector3 p = {1, 2, 3};
    bVector3 out;
    bTransformPoint(&p, &m, &out);
    EXPECT_EQ(out, (bVector3{11, 22, 33}));
    bRotateVector(&p, &m, &out);
    EXPECT_EQ(out, p);
    bVector4 out4;
    bTransformVector3(&out4, &p, &m);
    EXPECT_EQ(out4.x, 11.0f);
    EXPECT_EQ(out4.w, 1.0f);
    // With w at 0 the translation row contributes nothing, so x stays 1 instead of becoming 11.
    const bVector4 v4 = {1, 2, 3, 0};
    bTransformVector4(&out4, &v4, &m);
    EXPECT_EQ(out4.x, 1.0f);
    bTransformVector4Row(&v4, &m, &out4);
    EXPECT_EQ(out4.z, 3.0f);
    // Here w is carried through and not used as a weight; a full transform would give x = 1 + 5 *
    // 10 = 51.
    const bVector4 w4 = {1, 2, 3, 5};
    bRotateVectorKeepW(&w4, &m, &out4);
    EXPECT_EQ(out4.x, 1.0f);
    EXPECT_EQ(out4.w, 5.0f);

    // Row 0 is the image of the x axis.
    bMatrix4 r;
    bMakeRotationY(&r, 0.25f);
    const bVector3 x = {1, 0, 0};
    bRotateVector(&x, &r, &out);
    EXPECT_NEAR(out.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.z, -1.0f, 1e-6f);
}

TEST(Matrix, MultiplyOrderAndAliasing)
{
    bMatrix4 t = Identity();
    t.v3 = {1, 0, 0, 1};
    bMatrix4 r;
    bMakeRotationY(&r, 0.25f); // x -> -z
    // Row vectors: p (t r) moves first, then rotates.
    bMatrix4 tr;
    // The origin moves to (1, 0, 0), and the quarter turn then takes it to (0, 0, -1).
    bMulMatrix4(&t, &r, &tr);
    const bVector3 origin = {0, 0, 0};
    bVector3 out;
    bTransformPoint(&origin, &tr, &out);
    EXPECT_NEAR(out.z, -1.0f, 1e-6f);
    // bMulMatrix takes its operands the other way round.
    bMatrix4 rt;
    bMulMatrix(&rt, &t, &r);
    ExpectMatrixNear(rt, [&] { bMatrix4 e; D3DXMatrixMultiply(&e, &r, &t); return e; }(), 0.0f);
    // out may be an input.
    bMatrix4 a = tr;
    // With the output also serving as both inputs, a product written row by row without a copy
    // would read elements it had already replaced.
    bMulMatrix4(&a, &a, &a);
    bMatrix4 expected;
    D3DXMatrixMultiply(&expected, &tr, &tr);
    ExpectMatrixNear(a, expected, 0.0f);
    bMatrix4 trans;
    bTransposeMatrix4(&tr, &trans);
    EXPECT_EQ(trans.At(2, 3), tr.At(3, 2));
    bMatrix4 self = tr;
    bTransposeMatrix4(&self, &self);
    ExpectMatrixNear(self, trans, 0.0f);
    EXPECT_EQ(bTransposeMatrix(&self, &tr), &self);
}

TEST(Matrix, RotationsByTurnsAndBy16BitAngles)
{
    bMatrix4 m = SampleAffine();
    // out = M R rotates every row, including the translation.
    bMatrix4 out;
    bRotateMatrixZ(&m, 0.25f, &out);
    EXPECT_NEAR(out.v3.x, 3.0f, 1e-5f); // (5, -3) rotated a quarter turn: (3, 5)
    EXPECT_NEAR(out.v3.y, 5.0f, 1e-5f);
    bRotateMatrixX(&m, 0.25f, &out);
    EXPECT_NEAR(out.v3.y, -7.0f, 1e-5f);
    EXPECT_NEAR(out.v3.z, -3.0f, 1e-5f);
    bRotateMatrixY(&m, 0.25f, &out);
    EXPECT_NEAR(out.v3.x, 7.0f, 1e-5f);
    EXPECT_NEAR(out.v3.z, -5.0f, 1e-5f);

    // out = R M mixes rows and keeps the translation; it agrees with the turn form applied to
    // the identity.
    struct Axis {
        void (*byAngle)(bMatrix4*, const bMatrix4*, int);
        void (*byTurns)(const bMatrix4*, float, bMatrix4*);
    };
    const Axis axes[] = {{bRotateMatrixXAngle, bRotateMatrixX},
                         {bRotateMatrixYAngle, bRotateMatrixY},
                         {bRotateMatrixZAngle, bRotateMatrixZ}};
    for (const Axis& axis : axes) {
        bMatrix4 rot;
        bMatrix4 identity = Identity();
        axis.byTurns(&identity, 0.125f, &rot);
        bMatrix4 expected;
        D3DXMatrixMultiply(&expected, &rot, &m);
        // A full turn is 0x10000 in this unit, so 0x2000 is 1/8, matching the 0.125 turn above.
        axis.byAngle(&out, &m, 0x2000);
        ExpectMatrixNear(out, expected, 2e-6f * 8.0f);
        bMatrix4 aliased = m;
        axis.byAngle(&aliased, &aliased, 0x2000);
        ExpectMatrixNear(aliased, out, 0.0f);
    }
}

TEST(Matrix, AffineInverseAndSingularCopy)
{
    bMatrix4 m = SampleAffine();
    bMatrix4 inv;
    bInvertMatrix(&inv, &m);
    bMatrix4 product;
    bMulMatrix4(&m, &inv, &product);
    ExpectMatrixNear(product, Identity(), 1e-5f);
    EXPECT_EQ(inv.At(0, 3), 0.0f);
    EXPECT_EQ(inv.At(3, 3), 1.0f);

    bMatrix4 singular = m;
    singular.v1 = {0, 0, 0, 0}; // a zero scale row
    bMatrix4 out;
    // The fill pattern ensures that an output left unwritten cannot pass for the copy of the
    // source that a singular input must produce.
    std::memset(&out, 0x5A, sizeof out);
    bInvertMatrix(&out, &singular);
    EXPECT_EQ(std::memcmp(&out, &singular, sizeof out), 0);
    bInvertMatrix(&m, &m); // in place
    ExpectMatrixNear(m, inv, 0.0f);
}

TEST(Matrix, GeneralInverseReturnsDeterminantAndLeavesSingularUnchanged)
{
    bMatrix4 affine = SampleAffine();
    // The function overwrites its argument with the inverse and returns the determinant of the
    // input, hence the separate copies in this test.
    EXPECT_NEAR(bInvertMatrixGeneral(&affine), 2.0f, 1e-5f); // affine: the 3x3 determinant
    bMatrix4 m = SampleAffine();
    m.v0.w = 0.5f; // not affine
    bMatrix4 original = m;
    float det = bInvertMatrixGeneral(&m);
    EXPECT_NE(det, 0.0f);
    bMatrix4 product;
    bMulMatrix4(&original, &m, &product);
    ExpectMatrixNear(product, Identity(), 1e-5f);

    bMatrix4 singular = original;
    // Two equal rows make the determinant zero. The matrix must then keep its exact bytes.
    singular.v2 = singular.v1;
    bMatrix4 before = singular;
    EXPECT_NEAR(bInvertMatrixGeneral(&singular), 0.0f, 1e-6f);
    EXPECT_EQ(std::memcmp(&singular, &before, sizeof before), 0);
    // The determinant 1e-7 is returned as it is, yet the matrix is left alone. A nonzero result is
    // therefore no proof that the inversion took place.
    bMatrix4 tiny = Identity();
    tiny.v0.x = 1e-7f;
    before = tiny;
    EXPECT_FLOAT_EQ(bInvertMatrixGeneral(&tiny), 1e-7f);
    EXPECT_EQ(std::memcmp(&tiny, &before, sizeof before), 0);
}

TEST(Matrix, RigidInverseAndDeterminant)
{
    bMatrix4 m;
    // No scale is applied here: the inverse of a 3x3 part equals its transpose for a pure
    // rotation, but not for SampleAffine.
    bMakeRotationY(&m, 0.1f);
    m.v3 = {1, 2, 3, 1};
    bMatrix4 inv;
    bInvertRigidMatrix(&inv, &m);
    bMatrix4 product;
    bMulMatrix4(&m, &inv, &product);
    ExpectMatrixNear(product, Identity(), 1e-6f);
    bMatrix4 self = m;
    bInvertRigidMatrix(&self);
    ExpectMatrixNear(self, inv, 0.0f);
    EXPECT_NEAR(bMatrixDeterminant3(&m), 1.0f, 1e-6f);
    const bMatrix4 scaled = SampleAffine();
    EXPECT_NEAR(bMatrixDeterminant3(&scaled), 2.0f, 1e-6f);
}

TEST(Matrix, MakeMatrixAndBezierCoefficients)
{
    bMatrix4 r = SampleAffine();
    // The nines show that row 3 is replaced in full, with w set to 1. The 48 bytes compared below
    // are the first three rows of four floats.
    r.v3 = {9, 9, 9, 9};
    const bVector3 t = {1, 2, 3};
    bMatrix4 out;
    bMakeMatrix(&out, &r, &t);
    EXPECT_EQ(std::memcmp(&out.v0, &r.v0, 48), 0);
    EXPECT_EQ(out.v3.x, 1.0f);
    EXPECT_EQ(out.v3.z, 3.0f);
    EXPECT_EQ(out.v3.w, 1.0f);

    // Control points 0, 1, 2, 3 on x: the polynomial is 3t (K0 = K1 = 0, K2 = 3, K3 = 0).
    bMatrix4 p = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
    // Coefficients run from the cube down to the constant: K0 = 3 - 3*2 + 3*1 - 0 = 0, K1 = 3*0 -
    // 6*1 + 3*2 = 0, K2 = 3*(1 - 0) = 3, K3 = 0.
    bBezierCoefficients(&out, &p);
    EXPECT_EQ(out.At(0, 0), 0.0f);
    EXPECT_EQ(out.At(1, 0), 0.0f);
    EXPECT_EQ(out.At(2, 0), 3.0f);
    EXPECT_EQ(out.At(3, 0), 0.0f);
}

} // namespace
