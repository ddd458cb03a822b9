/*
 * Declares the rigid transform and its expanded 4x4 form, and defines the inline hkVector4 methods
 * that move points through a transform. Those bodies sit here because they need the complete
 * hkTransform, which the vector header only forward declares. Points map as R p + t, and the
 * inverse direction uses the transpose of R, so the rotation has to stay orthonormal.
 */
#pragma once
// Rigid transform: a rotation (three columns) followed by the translation: 16 floats.
#include "physics/base/math/hkMatrix3.h"

class alignas(16) hkTransform {
public:
    hkRotation m_rotation;
    // Where the local origin ends up in the outer frame; its w lane is not a coordinate.
    hkVector4 m_translation;

    // Leaves the translation uninitialised, so set the transform before reading it.
    hkTransform() = default;
    hkTransform(const hkRotation& r, const hkVector4& t) : m_rotation(r), m_translation(t) {}
    hkTransform(const hkQuaternion& q, const hkVector4& t);

    const hkRotation& getRotation() const { return m_rotation; }
    hkRotation& getRotation() { return m_rotation; }
    const hkVector4& getTranslation() const { return m_translation; }
    void setTranslation(const hkVector4& t) { m_translation = t; }
    // The translation stays as it is, so the body turns about its own origin.
    void setRotation(const hkQuaternion& q) { m_rotation.set(q); }
    void setIdentity();
    static const hkTransform& getIdentity();

    void setMul(const hkTransform& a, const hkTransform& b);           // a b
    static void setProduct(hkTransform& out, const hkTransform& a, const hkTransform& b) { out.setMul(a, b); }
    // Expresses b in the frame of a; for a equal to b the result is the identity up to rounding.
    void setMulInverseMul(const hkTransform& a, const hkTransform& b); // inverse(a) b
    static void setInverseProduct(hkTransform& out, const hkTransform& a, const hkTransform& b)
    {
        out.setMulInverseMul(a, b);
    }
    void setInverse(const hkTransform& t);
    void setMulMulInverse(const hkTransform& a, const hkTransform& b); // a inverse(b)
    void mul(const hkTransform& b);                                    // this = this b
    bool isApproximatelyEqual(const hkTransform& t, float eps = 1e-3f) const;
    bool isOk() const;
    // Rotation columns and translation with w = 0, then out[15] = 1.
    void get4x4ColumnMajor(float out[16]) const;
    void set4x4ColumnMajor(const float in[16]);
};

// Full four-lane columns, with the translation in m_col3 and its w set to 1 by set.
class alignas(16) hkMatrix4 {
public:
    hkVector4 m_col0, m_col1, m_col2, m_col3;
    void set(const hkTransform& t);
    bool isOk() const;
};

// Four 16-byte vectors with no padding.
static_assert(sizeof(hkTransform) == 64 && sizeof(hkMatrix4) == 64, "16 floats");

inline void hkVector4::setTransformedPos(const hkTransform& t, const hkVector4& p)
{
    using namespace hkMathSse;
    const __m128 r = rotate(load(t.m_rotation.m_col0), load(t.m_rotation.m_col1), load(t.m_rotation.m_col2), load(p));
    // The result is stored after both inputs are loaded, so p may be this vector.
    store(*this, xyz(_mm_add_ps(r, load(t.m_translation))));
}

inline void hkVector4::setTransformedInversePos(const hkTransform& t, const hkVector4& p)
{
    using namespace hkMathSse;
    __m128 r0, r1, r2;
    transpose(load(t.m_rotation.m_col0), load(t.m_rotation.m_col1), load(t.m_rotation.m_col2), r0, r1, r2);
    // The translation comes off first, then the transpose undoes the rotation; the reverse order
    // would give a different point.
    store(*this, rotate(r0, r1, r2, _mm_sub_ps(load(p), load(t.m_translation))));
}

inline void hkVector4::transformPoint(const hkTransform& t, const hkVector4& p, hkVector4& out)
{
    out.setTransformedPos(t, p);
}

inline void hkVector4::inverseTransformPoint(const hkTransform& t, const hkVector4& p, hkVector4& out)
{
    out.setTransformedInversePos(t, p);
}
