/*
 * Geometry helpers that work straight from edge vectors and cross products and keep no state
 * between calls.
 */
#include "physics/collide/util/hkpTriangleUtil.h"

bool isDegenerateTriangle(const hkVector4& v0, const hkVector4& v1, const hkVector4& v2, float tolerance)
{
    hkVector4 a, b, c;
    a.setSub4(v0, v1);
    b.setSub4(v0, v2);
    c.setCross(a, b);
    // Squared cross length is four times the squared area: legs of 3 and 4 at a right angle give
    // 144.
    if (c.lengthSquared3() < tolerance) {
        return true;
    }
    hkVector4 d, e;
    d.setSub4(v1, v0);
    e.setSub4(v1, v2);
    c.setCross(d, e);
    if (c.lengthSquared3() < tolerance) {
        return true;
    }
    hkVector4 f;
    f.setSub4(v2, v1);
    const float dot = f.dot3(a);
    // Equals the squared length of a × f, so collinear corners are still caught when tolerance is
    // 0 and the strict tests above cannot fire.
    return a.lengthSquared3() * f.lengthSquared3() - dot * dot == 0.0f;
}

void calcTriangleNormal(const hkVector4& a, const hkVector4& b, const hkVector4& c, hkVector4& out)
{
    hkVector4 e0, e1;
    e0.setSub4(b, a);
    e1.setSub4(c, a);
    out.setCross(e0, e1);
    const float l2 = out.lengthSquared3();
    // A zero length has no inverse square root.
    if (l2 == 0.0f) {
        out.setZero4();
        return;
    }
    out.mul4(hkMath::sqrtInverse(l2));
    out.v[3] = 0.0f;
}

void calcAabbOfPoints(const float* points, int count, int strideBytes, hkAabb& out)
{
    // The first point seeds both corners, so it is read even before count matters.
    out.m_min.set(points[0], points[1], points[2], 0.0f);
    out.m_max = out.m_min;
    const char* p = reinterpret_cast<const char*>(points);
    for (int i = 1; i < count; ++i) {
        p += strideBytes;
        const float* q = reinterpret_cast<const float*>(p);
        for (int k = 0; k < 3; ++k) {
            out.m_min.v[k] = q[k] < out.m_min.v[k] ? q[k] : out.m_min.v[k];
            out.m_max.v[k] = q[k] > out.m_max.v[k] ? q[k] : out.m_max.v[k];
        }
    }
}
