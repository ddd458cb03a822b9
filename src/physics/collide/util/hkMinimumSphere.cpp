/*
 * Copies the strided points into a scratch array, because the search reorders its input, and then
 * finds the few points that fix the sphere. minimumSphereRecursive builds a sphere from its
 * current support points with the sphereFrom functions and restarts on the earlier points whenever
 * one falls outside. Those builders add the margin themselves, so the containment test already
 * runs against the grown radius.
 */
#include "physics/collide/util/hkMinimumSphere.h"

#include <cmath>
#include <cstring>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkMath.h"

namespace {
hkVector4 sub3(const hkVector4& a, const hkVector4& b)
{
    return hkVector4(a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], 0.0f);
}

float distance3(const hkVector4& a, const hkVector4& b)
{
    return sub3(a, b).length3();
}

// The sphere of the farthest pair of the points, its radius grown so every point lies inside.
hkVector4 farthestPairSphere(const hkVector4* p, int n, float margin)
{
    int bi = 0, bj = 0;
    // A start below zero lets a pair of equal points, at squared distance 0, still be chosen.
    float best = -1.0f;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const float d = sub3(p[i], p[j]).lengthSquared3();
            if (d > best) {
                best = d;
                bi = i;
                bj = j;
            }
        }
    }
    hkVector4 s = sphereFromTwoPoints(p[bi], p[bj], 0.0f);
    for (int i = 0; i < n; ++i) {
        const float d = distance3(p[i], s);
        s.v[3] = d > s.v[3] ? d : s.v[3];
    }
    s.v[3] += margin;
    return s;
}

bool outside(const hkVector4& p, const hkVector4& sphere)
{
    return distance3(p, sphere) > sphere.v[3];
}

// P[-1], P[-2], ... are the k support points (the newest first). The depth is bounded by the
// four support points a sphere can have.
hkVector4 minimumSphereRecursive(hkVector4* P, int n, int k, float margin)
{
    hkVector4 sphere;
    switch (k) {
    case 0:
        // A radius of -1 puts the first point outside, since its distance is at least 0, so that
        // point becomes the first support.
        sphere.set(0, 0, 0, -1.0f);
        break;
    case 1:
        sphere = P[-1];
        sphere.v[3] = margin;
        break;
    case 2:
        sphere = sphereFromTwoPoints(P[-1], P[-2], margin);
        break;
    case 3:
        sphere = sphereFromThreePoints(P[-3], P[-2], P[-1], margin);
        break;
    default:
        return sphereFromFourPoints(P[-4], P[-3], P[-2], P[-1], margin);
    }
    // A point outside the sphere of the points before it must lie on the boundary of the sphere
    // that also holds it. With i = 2 the order p0 p1 p2 becomes p2 p0 p1, and the nested call sees
    // p0 p1 with p2 at its P[-1]. That call reorders only slots 1 to i, so the points still to be
    // tested stay put.
    for (int i = 0; i < n; ++i) {
        if (outside(P[i], sphere)) {
            const hkVector4 moved = P[i];
            std::memmove(static_cast<void*>(P + 1), static_cast<const void*>(P), sizeof(hkVector4) * size_t(i));
            P[0] = moved;
            sphere = minimumSphereRecursive(P + 1, i, k + 1, margin);
        }
    }
    return sphere;
}
} // namespace

hkVector4 sphereFromTwoPoints(const hkVector4& a, const hkVector4& b, float margin)
{
    const hkVector4 d = sub3(b, a);
    hkVector4 s(a.v[0] + d.v[0] * 0.5f, a.v[1] + d.v[1] * 0.5f, a.v[2] + d.v[2] * 0.5f, 0.0f);
    s.v[3] = d.length3() * 0.5f + margin;
    return s;
}

hkVector4 sphereFromThreePoints(const hkVector4& a, const hkVector4& b, const hkVector4& e, float margin)
{
    const hkVector4 d1 = sub3(a, e);
    const hkVector4 d2 = sub3(b, e);
    hkVector4 n;
    n.setCross(d1, d2);
    const float n2 = n.lengthSquared3();
    const float scale = d1.lengthSquared3() * d2.lengthSquared3();
    // n2 is the product of both squared lengths and the squared sine of the angle between them, so
    // the test does not depend on the triangle's size. The negated form sends NaN to the fallback
    // too.
    if (!(n2 > 1e-12f * scale) || !(n2 > 0.0f)) {
        const hkVector4 pts[3] = {a, b, e};
        return farthestPairSphere(pts, 3, margin);
    }
    hkVector4 t;
    t.setMul4(d1.lengthSquared3(), d2);
    t.addMul4(-d2.lengthSquared3(), d1);
    hkVector4 c;
    // Circumcentre relative to e. For d1 = (2,0,0) and d2 = (0,2,0), n2 is 16, the cross product
    // is (32,32,0) and inv is 1/32, which gives (1,1,0).
    c.setCross(t, n);
    const float inv = 1.0f / (2.0f * n2);
    hkVector4 s(e.v[0] + c.v[0] * inv, e.v[1] + c.v[1] * inv, e.v[2] + c.v[2] * inv, 0.0f);
    s.v[3] = distance3(s, e) + margin;
    return s;
}

hkVector4 sphereFromFourPoints(const hkVector4& a, const hkVector4& b, const hkVector4& e, const hkVector4& f,
                               float margin)
{
    const hkVector4 u = sub3(a, f), v = sub3(b, f), w = sub3(e, f);
    hkVector4 vw, wu, uv;
    vw.setCross(v, w);
    wu.setCross(w, u);
    uv.setCross(u, v);
    const float det = u.dot3(vw);
    const float lu = u.length3(), lv = v.length3(), lw = w.length3();
    if (!(std::fabs(det) > 1e-6f * lu * lv * lw) || !(std::fabs(det) > 0.0f)) {
        const hkVector4 pts[4] = {a, b, e, f};
        return farthestPairSphere(pts, 4, margin);
    }
    hkVector4 c;
    // Cramer's rule for the point equally far from f and the other three. Edges of length 2 along
    // x, y and z give det 8, c = (16,16,16) and an offset of (1,1,1).
    c.setMul4(u.lengthSquared3(), vw);
    c.addMul4(v.lengthSquared3(), wu);
    c.addMul4(w.lengthSquared3(), uv);
    const float inv = 1.0f / (2.0f * det);
    hkVector4 s(f.v[0] + c.v[0] * inv, f.v[1] + c.v[1] * inv, f.v[2] + c.v[2] * inv, 0.0f);
    s.v[3] = distance3(s, f) + margin;
    return s;
}

hkVector4& computeMinimumSphere(hkVector4& sphere, const hkStridedVertices& points, float margin)
{
    const int n = points.isReadable() ? points.m_numVertices : 0;
    hkArray<hkVector4> copy;
    copy.setSize(n + 4); // room for the support points the recursion keeps before its start
    // Rounds the stride down to a multiple of four bytes, so 18 becomes 16.
    const int stride = points.m_striding & ~3;
    const char* base = reinterpret_cast<const char*>(points.m_vertices);
    for (int i = 0; i < n; ++i) {
        float p[3];
        std::memcpy(p, base + size_t(i) * size_t(stride), sizeof(p));
        copy[i + 4].set(p[0], p[1], p[2], 0.0f);
    }
    sphere = minimumSphereRecursive(copy.begin() + 4, n, 0, margin);
    return sphere;
}
