/*
 * Composes, inverts and compares rigid transforms and converts them to and from 16-float
 * column-major arrays. Inverses use the transposed rotation, which holds only while the columns
 * are orthonormal; nothing here restores that property. The products load both operands before
 * their first store and setInverse copies its input, so a result may overwrite an operand.
 */
#include "physics/base/math/hkTransform.h"

#include <cmath>

#include "physics/base/math/hkMathSse.h"
#include "physics/base/math/hkQuaternion.h"


hkTransform::hkTransform(const hkQuaternion& q, const hkVector4& t) : m_translation(t)
{
    m_rotation.set(q);
}

void hkTransform::setIdentity()
{
    m_rotation.setIdentity();
    m_translation.setZero4();
}

// Built on the first call and shared by reference afterwards. setIdentity differs in leaving the
// translation's w at 0.
const hkTransform& hkTransform::getIdentity()
{
    // the 4x4 identity: the translation's w is 1
    static const hkTransform identity(hkRotation{{hkVector4(1, 0, 0, 0), hkVector4(0, 1, 0, 0), hkVector4(0, 0, 1, 0)}},
                                      hkVector4(0, 0, 0, 1));
    return identity;
}

// b acts first, then a. If a is a quarter turn about z plus (1, 0, 0) and b a shift by (1, 0, 0),
// the translation is (0, 1, 0) + (1, 0, 0) = (1, 1, 0).
void hkTransform::setMul(const hkTransform& a, const hkTransform& b)
{
    using namespace hkMathSse;
    const __m128 a0 = load(a.m_rotation.m_col0), a1 = load(a.m_rotation.m_col1), a2 = load(a.m_rotation.m_col2);
    const __m128 at = load(a.m_translation);
    const __m128 b0 = load(b.m_rotation.m_col0), b1 = load(b.m_rotation.m_col1), b2 = load(b.m_rotation.m_col2);
    const __m128 bt = load(b.m_translation);
    store(m_rotation.m_col0, rotate(a0, a1, a2, b0));
    store(m_rotation.m_col1, rotate(a0, a1, a2, b1));
    store(m_rotation.m_col2, rotate(a0, a1, a2, b2));
    store(m_translation, xyz(_mm_add_ps(rotate(a0, a1, a2, bt), at)));
}

void hkTransform::setMulInverseMul(const hkTransform& a, const hkTransform& b)
{
    using namespace hkMathSse;
    __m128 r0, r1, r2;
    transpose(load(a.m_rotation.m_col0), load(a.m_rotation.m_col1), load(a.m_rotation.m_col2), r0, r1, r2);
    const __m128 at = load(a.m_translation);
    const __m128 b0 = load(b.m_rotation.m_col0), b1 = load(b.m_rotation.m_col1), b2 = load(b.m_rotation.m_col2);
    const __m128 bt = load(b.m_translation);
    store(m_rotation.m_col0, rotate(r0, r1, r2, b0));
    store(m_rotation.m_col1, rotate(r0, r1, r2, b1));
    store(m_rotation.m_col2, rotate(r0, r1, r2, b2));
    // Subtracting before rotating gives b's origin as seen from a's frame, without forming the
    // inverse of a.
    store(m_translation, rotate(r0, r1, r2, _mm_sub_ps(bt, at)));
}

void hkTransform::setInverse(const hkTransform& t)
{
    const hkTransform s = t;
    m_rotation.setTransposeOf(s.m_rotation);
    hkVector4 neg(-s.m_translation.v[0], -s.m_translation.v[1], -s.m_translation.v[2]);
    // Uses the rotation already transposed above, so the order matters. A quarter turn about z
    // with translation (1, 0, 0) inverts to translation (0, 1, 0).
    m_translation.setRotatedDir(m_rotation, neg);
}

void hkTransform::setMulMulInverse(const hkTransform& a, const hkTransform& b)
{
    hkTransform inv;
    inv.setInverse(b);
    setMul(a, inv);
}

void hkTransform::mul(const hkTransform& b)
{
    const hkTransform a = *this;
    setMul(a, b);
}

bool hkTransform::isApproximatelyEqual(const hkTransform& t, float eps) const
{
    if (!m_rotation.isApproximatelyEqual(t.m_rotation, eps)) {
        return false;
    }
    // The w lane is ignored, and a difference of exactly eps still passes.
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(m_translation.v[i] - t.m_translation.v[i]) > eps) {
            return false;
        }
    }
    return true;
}

bool hkTransform::isOk() const
{
    // The translation's w is tested too, so it must hold a finite value even though it is not a
    // coordinate.
    return m_rotation.isOk() && m_translation.isOk4();
}

void hkTransform::get4x4ColumnMajor(float out[16]) const
{
    for (int k = 0; k < 3; ++k) {
        const hkVector4& c = m_rotation.getColumn(k);
        // Column k starts at 4 * k, so row 1 of column 2 lands in out[9].
        out[4 * k + 0] = c.v[0];
        out[4 * k + 1] = c.v[1];
        out[4 * k + 2] = c.v[2];
        out[4 * k + 3] = 0.0f;
    }
    out[12] = m_translation.v[0];
    out[13] = m_translation.v[1];
    out[14] = m_translation.v[2];
    out[15] = 1.0f;
}

// The bottom row of the input is dropped, and scale or skew in the columns is kept as given.
void hkTransform::set4x4ColumnMajor(const float in[16])
{
    for (int k = 0; k < 3; ++k) {
        m_rotation.getColumn(k).set(in[4 * k], in[4 * k + 1], in[4 * k + 2], 0.0f);
    }
    m_translation.set(in[12], in[13], in[14], 0.0f);
}

void hkMatrix4::set(const hkTransform& t)
{
    float m[16];
    // Going through the array fixes the bottom row at 0, 0, 0, 1 whatever the w lanes of t hold.
    t.get4x4ColumnMajor(m);
    m_col0.set(m[0], m[1], m[2], m[3]);
    m_col1.set(m[4], m[5], m[6], m[7]);
    m_col2.set(m[8], m[9], m[10], m[11]);
    m_col3.set(m[12], m[13], m[14], m[15]);
}

bool hkMatrix4::isOk() const
{
    return m_col0.isOk4() && m_col1.isOk4() && m_col2.isOk4() && m_col3.isOk4();
}
