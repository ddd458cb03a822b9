/*
 * Converts, compares and applies transforms made of translation, rotation and scale, and splits a
 * 4x4 matrix into such parts. Points are scaled first, then rotated, then translated, and the
 * inverse undoes these steps in the opposite order. Loading a matrix runs the polar decomposition
 * and keeps its translation, rotation and scale, while skew is only reported through the return
 * value.
 */
#include "physics/base/math/hkQsTransform.h"

#include <cmath>

namespace {
// rotate(q, u) = 2 ((w^2 - 1/2) u + (q . u) q + w (q x u)) on four lanes (q's lane 3 is w).
hkVector4 rotateFourLanes(const hkQuaternion& q, const hkVector4& u)
{
    // The formula holds for a unit q, where 2 w^2 - 1 equals w^2 minus the squared vector part. A
    // quarter turn about z has z = w = 0.7071, so w2 and qu are 0 for u = (1, 0, 0) and the cross
    // term alone gives (0, 1, 0).
    const float w = q.m_vec.v[3];
    const float w2 = w * w - 0.5f;
    const float qu = q.m_vec.dot3(u);
    hkVector4 c;
    c.setCross(q.m_vec, u);
    hkVector4 r;
    for (int i = 0; i < 4; ++i) {
        r.v[i] = 2.0f * (w2 * u.v[i] + qu * q.m_vec.v[i] + w * c.v[i]);
    }
    return r;
}
} // namespace

void hkQsTransform::setIdentity()
{
    m_translation.setZero4();
    m_rotation.setIdentity();
    m_scale.set(1, 1, 1, 1);
}

void hkQsTransform::setFromTransform(const hkTransform& t)
{
    m_rotation.set(t.m_rotation);
    m_translation = t.m_translation;
    m_scale.set(1, 1, 1, 1);
}

void hkQsTransform::copyToTransformNoScale(hkTransform& out) const
{
    out.m_rotation.set(m_rotation);
    out.m_translation = m_translation;
}

void hkQsTransform::get4x4ColumnMajor(float out[16]) const
{
    hkRotation r;
    r.set(m_rotation);
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            // Scaling whole columns means that scale acts along the local axes, before the
            // rotation.
            out[4 * k + i] = r(i, k) * m_scale.v[k];
        }
        out[4 * k + 3] = 0.0f;
    }
    out[12] = m_translation.v[0];
    out[13] = m_translation.v[1];
    out[14] = m_translation.v[2];
    out[15] = 1.0f;
}

bool hkQsTransform::set4x4ColumnMajor(const float m[16])
{
    hkMatrixDecomposition::Decomposition d;
    hkMatrixDecomposition::decomposeMatrix(m, d);
    m_translation = d.m_translation;
    m_rotation = d.m_rotation;
    m_scale = d.m_scale;
    return !d.m_hasSkew;
}

bool hkQsTransform::isOk() const
{
    return m_translation.isOk3() && m_rotation.m_vec.isOk4() && m_scale.isOk3();
}

bool hkQsTransform::isApproximatelyEqual(const hkQsTransform& other, float eps) const
{
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(m_translation.v[i] - other.m_translation.v[i]) > eps ||
            std::fabs(m_scale.v[i] - other.m_scale.v[i]) > eps) {
            return false;
        }
    }
    // q and -q are the same rotation, so a copy is negated when the signs of w differ, and the
    // components are compared after that.
    hkVector4 r = m_rotation.m_vec;
    if ((r.v[3] < 0.0f) != (other.m_rotation.m_vec.v[3] < 0.0f)) {
        r.setNeg4(r);
    }
    return r.equals4(other.m_rotation.m_vec, eps);
}

void hkQsTransform::fastRenormalizeBatch(hkQsTransform* transforms, const float* weights, int count)
{
    for (int i = 0; i < count; ++i) {
        // Weights must be non-zero. A weighted sum of translations with total weight 0.75 is
        // divided by 0.75 to give the average.
        const float inv = 1.0f / weights[i];
        transforms[i].m_translation.mul4(inv);
        transforms[i].m_scale.mul4(inv);
    }
    for (int i = 0; i < count; ++i) {
        // Rotations are not divided by the weight, since normalising removes any common positive
        // factor anyway.
        transforms[i].m_rotation.normalize();
    }
}

void hkVector4::setTransformedPos(const hkQsTransform& t, const hkVector4& p)
{
    hkVector4 u;
    u.setMul4(t.m_scale, p);
    const hkVector4 r = rotateFourLanes(t.m_rotation, u);
    setAdd4(t.m_translation, r);
}

void hkVector4::setTransformedInversePos(const hkQsTransform& t, const hkVector4& p)
{
    // The translation comes off first, then the inverse rotation is applied, and the division by
    // scale comes last. Each scale component must be non-zero.
    hkVector4 d;
    d.setSub4(p, t.m_translation);
    hkQuaternion conj;
    conj.setInverse(t.m_rotation);
    const hkVector4 r = rotateFourLanes(conj, d);
    set(r.v[0] / t.m_scale.v[0], r.v[1] / t.m_scale.v[1], r.v[2] / t.m_scale.v[2], 0.0f);
}

void hkTransformSetMulQs(hkTransform& out, const hkQsTransform& q, const hkTransform& t)
{
    hkRotation r;
    r.set(q.m_rotation);
    hkMatrix3 scaled;
    for (int k = 0; k < 3; ++k) {
        // These columns form R diag(scale), so the rotation part of out carries the scale and is
        // orthonormal only when the scale is 1.
        scaled.getColumn(k).setMul4(q.m_scale.v[k], r.getColumn(k));
        scaled.getColumn(k).v[3] = 0.0f;
    }
    // The copy lets out and t be the same object: out.m_rotation is written before the translation
    // of t is used.
    const hkTransform b = t;
    out.m_rotation.setMul(scaled, b.m_rotation);
    hkVector4 tr;
    tr.setRotatedDir(scaled, b.m_translation);
    out.m_translation.set(tr.v[0] + q.m_translation.v[0], tr.v[1] + q.m_translation.v[1],
                          tr.v[2] + q.m_translation.v[2], 0.0f);
}

void hkMatrixDecomposition::decomposeMatrix(const float m[16], Decomposition& out)
{
    const float eps = 1.1920929e-7f;
    out.m_translation.set(m[12], m[13], m[14], m[15]);
    hkMatrix3 input;
    for (int k = 0; k < 3; ++k) {
        input.getColumn(k).set(m[4 * k], m[4 * k + 1], m[4 * k + 2], 0.0f);
    }
    // polar iteration: A' = (A + inverse(A)^T) / 2 until it settles
    hkMatrix3 a = input;
    hkMatrix3 next = a;
    for (int i = 0; i < 30; ++i) {
        hkMatrix3 inv = a;
        // When the matrix is too close to singular to invert, this round averages it with its own
        // transpose instead.
        if (inv.invert(eps) != HK_SUCCESS) {
            inv = a;
        }
        hkMatrix3 invT;
        invT.setTransposeOf(inv);
        next = a;
        next.add(invT);
        // An orthogonal matrix equals its inverse transpose, so the averaging stops changing
        // there. A stretch of 4 along one axis goes to (4 + 0.25) / 2 = 2.125, then about 1.298,
        // and on toward 1.
        next.mul(0.5f);
        const bool settled = next.isApproximatelyEqual(a, eps);
        a = next;
        if (settled) {
            break;
        }
    }
    out.m_basis = next;
    hkVector4 c0 = next.m_col0, c1 = next.m_col1, c2 = next.m_col2;
    c0.normalize4();
    c1.normalize4();
    c2.normalize4();
    hkVector4 cross;
    cross.setCross(c1, c2);
    out.m_hasFlips = false;
    // A negative triple product means a reflection, which a quaternion cannot hold. Negating the
    // first column makes the basis right-handed, and the reflection moves into the scale: diag(-1,
    // 1, 1) gives no rotation and an x scale of -1.
    if (cross.dot3(c0) < 0.0f) {
        c0.setNeg4(c0);
        out.m_hasFlips = true;
    }
    hkRotation basis;
    basis.setCols(c0, c1, c2);
    out.m_rotation.set(basis);
    out.m_rotation.normalize();

    hkQuaternion conj;
    conj.setInverse(out.m_rotation);
    hkRotation rt;
    rt.set(conj);
    // Removing the rotation from the original input, not from the iterated matrix, leaves the
    // stretch that the iteration took out.
    out.m_scaleAndSkew.setMul(rt, input);
    out.m_scale.set(out.m_scaleAndSkew(0, 0), out.m_scaleAndSkew(1, 1), out.m_scaleAndSkew(2, 2), 0.0f);
    out.m_hasScale = std::fabs(out.m_scale.v[0] - 1.0f) > 0.001f || std::fabs(out.m_scale.v[1] - 1.0f) > 0.001f ||
                     std::fabs(out.m_scale.v[2] - 1.0f) > 0.001f;
    hkMatrix3 invScale;
    invScale.setDiagonal(1.0f / out.m_scale.v[0], 1.0f / out.m_scale.v[1], 1.0f / out.m_scale.v[2]);
    // Each row is divided by its own scale, so a pure scale leaves the identity. With an x scale
    // of 2, an off-diagonal 0.5 in that row becomes 0.25, well over the 0.001 tolerance, and
    // counts as skew.
    out.m_skew.setMul(invScale, out.m_scaleAndSkew);
    hkMatrix3 id;
    id.setIdentity();
    out.m_hasSkew = !out.m_skew.isApproximatelyEqual(id, 0.001f);
}
