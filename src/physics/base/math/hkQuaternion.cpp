/*
 * Builds quaternions from an axis and angle, a rotation matrix or a blend of two others, and
 * splits them back into axis, angle, swing and twist. getAngle and getAxis belong together: both
 * treat q and -q as the same rotation. setSwing relies on rotate and setAxisAngle, and
 * decomposeSwingTwist then divides that swing out. rotate and the swing code need unit input.
 */
#include "physics/base/math/hkQuaternion.h"

#include <cmath>

#include "physics/base/math/hkMatrix3.h"

void hkQuaternion::setMulInverse(const hkQuaternion& a, const hkQuaternion& b)
{
    // Both operands are copied out first, so either may be this object.
    const float ax = a.m_vec.v[0], ay = a.m_vec.v[1], az = a.m_vec.v[2], aw = a.m_vec.v[3];
    const float bx = b.m_vec.v[0], by = b.m_vec.v[1], bz = b.m_vec.v[2], bw = b.m_vec.v[3];
    const float x = bw * ax + (az * by - ay * bz) - aw * bx;
    const float y = bw * ay + (ax * bz - az * bx) - aw * by;
    const float z = bw * az + (ay * bx - ax * by) - aw * bz;
    const float w = a.m_vec.dot4(b.m_vec);
    m_vec.set(x, y, z, w);
}

void hkQuaternion::setAxisAngle(const hkVector4& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    // This also writes s * axis.w into lane 3, so the cosine must be stored afterwards.
    m_vec.setMul4(s, axis);
    m_vec.v[3] = std::cos(angle * 0.5f);
}

float hkQuaternion::getAngle() const
{
    const float w = std::fabs(m_vec.v[3]);
    // Rounding can push |w| just past 1, outside the domain of acos.
    if (w >= 1.0f) {
        return 0.0f;
    }
    return 2.0f * hkMath::acos(w);
}

void hkQuaternion::getAxis(hkVector4& axisOut) const
{
    const float len = m_vec.length3();
    if (len == 0.0f) {
        axisOut.setZero4();
        return;
    }
    const float inv = 1.0f / len;
    // The flip matches the |w| in getAngle: (0, 0, 0.6, -0.8) gives axis (0, 0, -1).
    axisOut.setMul4(m_vec.v[3] < 0.0f ? -inv : inv, m_vec);
}

bool hkQuaternion::isOk() const
{
    return m_vec.isOk4() && std::fabs(m_vec.lengthSquared4() - 1.0f) < 1e-3f;
}

void hkQuaternion::set(const hkRotation& r)
{
    const float tr = r(0, 0) + r(1, 1) + r(2, 2);
    float q[4];
    if (tr > 0.0f) {
        const float s = std::sqrt(tr + 1.0f);
        const float t = 0.5f / s;
        q[3] = s * 0.5f;
        q[0] = (r(2, 1) - r(1, 2)) * t;
        q[1] = (r(0, 2) - r(2, 0)) * t;
        q[2] = (r(1, 0) - r(0, 1)) * t;
    } else {
        // Starting from the largest diagonal element keeps s well above zero. A half turn about x
        // has diagonal (1, -1, -1), so i = 0, s = 2 and q = (1, 0, 0, 0).
        int i = r(0, 0) < r(1, 1) ? 1 : 0;
        if (r(2, 2) > r(i, i)) {
            i = 2;
        }
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        const float s = std::sqrt(r(i, i) - (r(k, k) + r(j, j)) + 1.0f);
        const float t = 0.5f / s;
        q[i] = s * 0.5f;
        q[3] = (r(k, j) - r(j, k)) * t;
        q[j] = (r(i, j) + r(j, i)) * t;
        q[k] = (r(i, k) + r(k, i)) * t;
    }
    m_vec.set(q[0], q[1], q[2], q[3]);
}

void hkQuaternion::setAndNormalize(const hkRotation& r)
{
    set(r);
    normalize();
}

void hkQuaternion::setSlerp(const hkQuaternion& q0, const hkQuaternion& q1, float t)
{
    const float d = q0.m_vec.dot4(q1.m_vec);
    const float sign = d < 0.0f ? -1.0f : 1.0f;
    const float ad = std::fabs(d);
    float a, b;
    // s is sin(theta) and nears zero for close rotations, so those are blended linearly instead.
    // The sign on b takes the shorter arc: d = -0.5 at t = 0.5 gives a = 0.577 and b = -0.577.
    if (ad < 0.999f) {
        const float theta = hkMath::acos(ad);
        const float s = std::sqrt(1.0f - d * d);
        a = std::sin(theta - t * theta) / s;
        b = sign * std::sin(t * theta) / s;
    } else {
        a = 1.0f - t;
        b = sign * t;
    }
    hkVector4 r;
    for (int i = 0; i < 4; ++i) {
        r.v[i] = a * q0.m_vec.v[i] + b * q1.m_vec.v[i];
    }
    m_vec = r;
    normalize();
}

void hkQuaternion::rotate(const hkVector4& u, hkVector4& out) const
{
    // 2 ((w^2 - 1/2) u + (q.v . u) q.v + w (q.v x u))
    const float w = m_vec.v[3];
    const float qu = m_vec.dot3(u);
    hkVector4 c;
    c.setCross(m_vec, u);
    const float w2 = w * w - 0.5f;
    out.set(2.0f * (w2 * u.v[0] + qu * m_vec.v[0] + w * c.v[0]),
            2.0f * (w2 * u.v[1] + qu * m_vec.v[1] + w * c.v[1]),
            2.0f * (w2 * u.v[2] + qu * m_vec.v[2] + w * c.v[2]), 0.0f);
}

void hkQuaternion::setSwing(const hkQuaternion& q, const hkVector4& axis)
{
    hkVector4 r;
    q.rotate(axis, r);
    const float d = r.dot3(axis);
    // With a unit axis d is the cosine of the tilt, so a tilt below about 2.6 degrees counts as
    // none.
    if (d > 0.999f) {
        setIdentity();
    } else if (d < -0.999f) {
        // Near a half turn the cross product almost vanishes, so a perpendicular axis is picked
        // instead.
        hkVector4 perp;
        perp.setPerpendicular(axis);
        setAxisAngle(perp, hkMath::HK_REAL_PI);
    } else {
        hkVector4 n;
        n.setCross(axis, r);
        n.normalize3();
        setAxisAngle(n, hkMath::acos(d));
    }
}

// Solves this = swing * twist for the twist. swingOut must be a different object, because this
// quaternion is read again after swingOut is written.
void hkQuaternion::decomposeSwingTwist(const hkVector4& axis, hkQuaternion& swingOut, float& twistAngleOut) const
{
    swingOut.setSwing(*this, axis);
    hkQuaternion conj;
    conj.setInverse(swingOut);
    hkQuaternion twist;
    twist.setMul(conj, *this);
    float angle = twist.getAngle();
    // getAngle is never negative; a twist of (0, 0, -0.707, 0.707) about +z gets its minus sign
    // here.
    if (axis.dot3(twist.m_vec) * twist.m_vec.v[3] < 0.0f) {
        angle = -angle;
    }
    twistAngleOut = angle;
}
