#pragma once
// Quaternion: vector part x, y, z and real part w.
#include <cmath>

#include "physics/base/math/hkMathSse.h"
#include "physics/base/math/hkVector4.h"

class hkRotation;

class alignas(16) hkQuaternion {
public:
    hkVector4 m_vec;

    hkQuaternion() = default;
    hkQuaternion(float x, float y, float z, float w) : m_vec(x, y, z, w) {}
    hkQuaternion(const hkVector4& axis, float angle) { setAxisAngle(axis, angle); }

    float getReal() const { return m_vec.v[3]; }
    const hkVector4& getImag() const { return m_vec; }
    float operator()(int i) const { return m_vec.v[i]; }
    void setIdentity() { m_vec.set(0, 0, 0, 1); }

    // Hamilton product a b.
    void setMul(const hkQuaternion& a, const hkQuaternion& b);
    static void setProduct(hkQuaternion& out, const hkQuaternion& a, const hkQuaternion& b) { out.setMul(a, b); }
    // a conjugate(b); w = the four-lane dot of a and b.
    void setMulInverse(const hkQuaternion& a, const hkQuaternion& b);
    void setInverse(const hkQuaternion& q) { m_vec.set(-q.m_vec.v[0], -q.m_vec.v[1], -q.m_vec.v[2], q.m_vec.v[3]); }
    // All four components of axis x sin(angle/2), then w = cos(angle/2).
    void setAxisAngle(const hkVector4& axis, float angle);
    // 2 acos(|w|), 0 when |w| >= 1.
    float getAngle() const;
    // The four components divided by the vector part's length (0 for length 0), negated when w < 0.
    void getAxis(hkVector4& axisOut) const;
    bool isOk() const;
    // Trace method; the normalising variant normalises afterwards.
    void set(const hkRotation& r);
    void setAndNormalize(const hkRotation& r);
    // Normalises in place (the length taken in double precision); zero stays zero.
    void normalize();
    void setSlerp(const hkQuaternion& q0, const hkQuaternion& q1, float t);
    // The shortest rotation taking axis to this quaternion's image of it.
    void setSwing(const hkQuaternion& q, const hkVector4& axis);
    void decomposeSwingTwist(const hkVector4& axis, hkQuaternion& swingOut, float& twistAngleOut) const;
    // q v q* (w of the result = 0).
    void rotate(const hkVector4& v, hkVector4& out) const;
};

static_assert(sizeof(hkQuaternion) == 16, "hkQuaternion is four floats");

// The product and the normalisation run once per moving body and step: inline, so that the
// motion integration keeps the quaternion in registers.
inline void hkQuaternion::setMul(const hkQuaternion& a, const hkQuaternion& b)
{
    using namespace hkMathSse;
    store(m_vec, quaternionMul(load(a.m_vec), load(b.m_vec)));
}

// The length is taken in double precision so that tiny or huge quaternions (whose squares
// would underflow or overflow in single precision) still come out at unit length.
inline void hkQuaternion::normalize()
{
    using namespace hkMathSse;
    store(m_vec, quaternionNormalized(load(m_vec)));
}
