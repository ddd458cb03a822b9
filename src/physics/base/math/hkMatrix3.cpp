/*
 * Builds, multiplies, inverts and checks 3x3 matrices held as three columns. The products load
 * their operands into registers before the first store, so the destination may also be an operand.
 * Both inverses take their rows from cross products of column pairs and share one helper for the
 * division. Rotations are rebuilt by going through a quaternion, which yields the three columns
 * together.
 */
#include "physics/base/math/hkMatrix3.h"

#include <cmath>

#include "physics/base/math/hkMathSse.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/base/math/hkTransform.h"

void hkMatrix3::setIdentity()
{
    m_col0.set(1, 0, 0, 0);
    m_col1.set(0, 1, 0, 0);
    m_col2.set(0, 0, 1, 0);
}

void hkMatrix3::setZero()
{
    m_col0.setZero4();
    m_col1.setZero4();
    m_col2.setZero4();
}

void hkMatrix3::setCols(const hkVector4& c0, const hkVector4& c1, const hkVector4& c2)
{
    m_col0 = c0;
    m_col1 = c1;
    m_col2 = c2;
}

void hkMatrix3::setDiagonal(float a, float b, float c)
{
    m_col0.set(a, 0, 0, 0);
    m_col1.set(0, b, 0, 0);
    m_col2.set(0, 0, c, 0);
}

void hkMatrix3::setTransposeOf(const hkMatrix3& m)
{
    using namespace hkMathSse;
    __m128 r0, r1, r2;
    // All three columns are read before the first store, so m may be this matrix.
    hkMathSse::transpose(load(m.m_col0), load(m.m_col1), load(m.m_col2), r0, r1, r2);
    store(m_col0, r0);
    store(m_col1, r1);
    store(m_col2, r2);
}

void hkMatrix3::transpose()
{
    // Only the three pairs off the diagonal are swapped; the diagonal and the w lanes stay as they
    // are.
    float t = (*this)(0, 1);
    (*this)(0, 1) = (*this)(1, 0);
    (*this)(1, 0) = t;
    t = (*this)(0, 2);
    (*this)(0, 2) = (*this)(2, 0);
    (*this)(2, 0) = t;
    t = (*this)(1, 2);
    (*this)(1, 2) = (*this)(2, 1);
    (*this)(2, 1) = t;
}

void hkMatrix3::setMul(const hkMatrix3& a, const hkMatrix3& b)
{
    using namespace hkMathSse;
    const __m128 a0 = load(a.m_col0), a1 = load(a.m_col1), a2 = load(a.m_col2);
    const __m128 b0 = load(b.m_col0), b1 = load(b.m_col1), b2 = load(b.m_col2);
    // Column k of a b is a applied to column k of b.
    store(m_col0, rotate(a0, a1, a2, b0));
    store(m_col1, rotate(a0, a1, a2, b1));
    store(m_col2, rotate(a0, a1, a2, b2));
}

void hkMatrix3::setMulTranspose(const hkMatrix3& a, const hkMatrix3& b)
{
    using namespace hkMathSse;
    const __m128 a0 = load(a.m_col0), a1 = load(a.m_col1), a2 = load(a.m_col2);
    __m128 r0, r1, r2;
    // The columns of b^T are the rows of b, so transposing b once turns the product into the same
    // three rotations as in setMul.
    hkMathSse::transpose(load(b.m_col0), load(b.m_col1), load(b.m_col2), r0, r1, r2);
    store(m_col0, rotate(a0, a1, a2, r0));
    store(m_col1, rotate(a0, a1, a2, r1));
    store(m_col2, rotate(a0, a1, a2, r2));
}

void hkMatrix3::setTransposeMul(const hkMatrix3& a, const hkMatrix3& b)
{
    using namespace hkMathSse;
    __m128 r0, r1, r2;
    hkMathSse::transpose(load(a.m_col0), load(a.m_col1), load(a.m_col2), r0, r1, r2);
    const __m128 b0 = load(b.m_col0), b1 = load(b.m_col1), b2 = load(b.m_col2);
    store(m_col0, rotate(r0, r1, r2, b0));
    store(m_col1, rotate(r0, r1, r2, b1));
    store(m_col2, rotate(r0, r1, r2, b2));
}

void hkMatrix3::mul(const hkMatrix3& m)
{
    hkMatrix3 t;
    t.setMul(*this, m);
    *this = t;
}

void hkMatrix3::changeBasis(const hkRotation& r)
{
    hkMatrix3 t;
    // R M goes into a temporary, and the second product then multiplies it by R^T, so a tensor
    // given in local axes comes out in the axes R maps to.
    t.setMul(r, *this);
    setMulTranspose(t, r);
}

void hkMatrix3::add(const hkMatrix3& m)
{
    m_col0.add4(m.m_col0);
    m_col1.add4(m.m_col1);
    m_col2.add4(m.m_col2);
}

void hkMatrix3::sub(const hkMatrix3& m)
{
    m_col0.sub4(m.m_col0);
    m_col1.sub4(m.m_col1);
    m_col2.sub4(m.m_col2);
}

void hkMatrix3::mul(float s)
{
    m_col0.mul4(s);
    m_col1.mul4(s);
    m_col2.mul4(s);
}

void hkMatrix3::setMul(float s, const hkMatrix3& m)
{
    m_col0.setMul4(s, m.m_col0);
    m_col1.setMul4(s, m.m_col1);
    m_col2.setMul4(s, m.m_col2);
}

void hkMatrix3::addMul(float s, const hkMatrix3& m)
{
    m_col0.addMul4(s, m.m_col0);
    m_col1.addMul4(s, m.m_col1);
    m_col2.addMul4(s, m.m_col2);
}

void hkMatrix3::setCrossSkewSymmetric(const hkVector4& v)
{
    // The columns are v crossed with the x, y and z axes, so this matrix times u equals v x u.
    m_col0.set(0, v.v[2], -v.v[1], 0);
    m_col1.set(-v.v[2], 0, v.v[0], 0);
    m_col2.set(v.v[1], -v.v[0], 0, 0);
}

float hkMatrix3::getDeterminant() const
{
    hkVector4 r0;
    // The determinant is the triple product col0 . (col1 x col2), the signed volume spanned by the
    // columns.
    r0.setCross(m_col1, m_col2);
    return m_col0.dot3(r0);
}

namespace {
// Inverse from the cofactors: the rows of the inverse are the cross products of column pairs
// divided by the determinant.
void inverseFromCofactors(hkMatrix3& m, const hkVector4& r0, const hkVector4& r1, const hkVector4& r2, float det)
{
    const float inv = 1.0f / det;
    for (int j = 0; j < 3; ++j) {
        // Component j of each row goes to column j. For diag(2, 4, 5) the rows are (20, 0, 0), (0,
        // 10, 0) and (0, 0, 8) and det is 40, which gives diag(0.5, 0.25, 0.2). The rows must be
        // computed beforehand, because m is the matrix being inverted.
        m.getColumn(j).set(r0.v[j] * inv, r1.v[j] * inv, r2.v[j] * inv, 0.0f);
    }
}
} // namespace

hkResult hkMatrix3::invert(float eps)
{
    hkVector4 r0, r1, r2;
    r0.setCross(m_col1, m_col2);
    r1.setCross(m_col2, m_col0);
    r2.setCross(m_col0, m_col1);
    const float det = m_col0.dot3(r0);
    // A determinant scales with the cube of the column lengths, so eps acts as a length: 0.001
    // gives a limit of 1e-9. The negated comparison also sends a NaN determinant to the failure
    // path, before anything is written.
    if (!(std::fabs(det) > eps * eps * eps)) {
        return HK_FAILURE;
    }
    inverseFromCofactors(*this, r0, r1, r2, det);
    return HK_SUCCESS;
}

void hkMatrix3::invertSymmetric()
{
    hkVector4 r0, r1, r2;
    r0.setCross(m_col1, m_col2);
    r1.setCross(m_col2, m_col0);
    r2.setCross(m_col0, m_col1);
    float det = m_col0.dot3(r0);
    const float minDet = 1.6940659e-21f; // 2^-69
    // The comparison is signed, so a negative determinant is replaced as well. A zero matrix has
    // zero cofactors and therefore comes out as zero instead of NaN.
    if (det < minDet) {
        det = minDet;
    }
    inverseFromCofactors(*this, r0, r1, r2, det);
}

bool hkMatrix3::isApproximatelyEqual(const hkMatrix3& m, float eps) const
{
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) {
            // The tolerance is absolute and applies to each element, not relative to its size; the
            // w lanes are not compared.
            if (std::fabs((*this)(r, k) - m(r, k)) > eps) {
                return false;
            }
        }
    }
    return true;
}

bool hkMatrix3::isOk() const
{
    return m_col0.isOk4() && m_col1.isOk4() && m_col2.isOk4();
}

bool hkMatrix3::isOrthonormal(float eps) const
{
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(getColumn(k).lengthSquared3() - 1.0f) > eps) {
            return false;
        }
    }
    hkVector4 c;
    // With col0 and col1 of unit length, their cross product matches a unit col2 only if the three
    // are perpendicular and right-handed. This one test therefore replaces the dot products
    // between columns and also rejects reflections.
    c.setCross(m_col0, m_col1);
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(c.v[i] - m_col2.v[i]) > eps) {
            return false;
        }
    }
    return true;
}

bool hkMatrix3::isSymmetric(float eps) const
{
    return std::fabs((*this)(0, 1) - (*this)(1, 0)) <= eps && std::fabs((*this)(0, 2) - (*this)(2, 0)) <= eps &&
           std::fabs((*this)(1, 2) - (*this)(2, 1)) <= eps;
}

void hkMatrix3::copyFromTransform(const hkTransform& t)
{
    // Only the rotation columns are taken; the translation plays no part.
    m_col0 = t.m_rotation.m_col0;
    m_col1 = t.m_rotation.m_col1;
    m_col2 = t.m_rotation.m_col2;
}

void hkRotation::setAxisAngle(const hkVector4& axis, float angle)
{
    hkQuaternion q;
    q.setAxisAngle(axis, angle);
    set(q);
}

void hkRotation::renormalize()
{
    // A quaternion cannot hold scale or skew, so the trip through a normalised one removes the
    // drift that repeated products leave in the columns.
    hkQuaternion q;
    q.set(*this);
    q.normalize();
    set(q);
}
