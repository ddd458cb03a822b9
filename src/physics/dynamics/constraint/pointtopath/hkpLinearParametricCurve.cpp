/*
 * Keeps a polyline and answers queries by a float parameter whose whole part picks the segment and
 * whose fraction is the place within it. Points and running arc lengths grow together, and the
 * queries read them without changing them. A caller usually turns a position into a parameter with
 * the nearest-point search and passes that on to the tangent, binormal and length queries. The
 * search can return a parameter beyond either end, and the length query continues linearly there,
 * so the overshoot can be measured.
 */
#include "physics/dynamics/constraint/pointtopath/hkpLinearParametricCurve.h"

#include <cmath>

#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"

namespace {

// The index a parameter falls in: t truncated, 0 for t below 0 (and for a NaN), at most last.
int segmentIndex(float t, int last)
{
    if (!(t >= 0.0f)) {
        return 0;
    }
    if (t >= float(last)) {
        return last;
    }
    return int(t);
}

hkVector4 sub(const hkVector4& a, const hkVector4& b)
{
    hkVector4 d;
    d.setSub4(a, b);
    return d;
}

// v scaled by 1 / |v| (x, y, z; w scaled along); a zero v stays zero.
hkVector4 normalized(const hkVector4& v)
{
    const float l2 = v.lengthSquared3();
    if (!(l2 > 0.0f)) {
        return v;
    }
    hkVector4 n;
    n.setMul4(1.0f / std::sqrt(l2), v);
    return n;
}

hkVector4 blend(const hkVector4& a, const hkVector4& b, float w)
{
    hkVector4 r;
    r.setInterpolate4(a, b, w);
    return r;
}

} // namespace

hkpLinearParametricCurve::hkpLinearParametricCurve()
    : m_smoothingFactor(0.01f), m_closedLoop(false), m_dirNotParallelToTangentAlongWholePath(0.0f, 1.0f, 0.0f, 0.0f)
{
}

hkpLinearParametricCurve::hkpLinearParametricCurve(hkFinishLoadedObjectFlag flag)
    : hkpParametricCurve(flag), m_points(flag), m_distance(flag)
{
}

bool hkpLinearParametricCurve::hasSegments() const
{
    return m_points.getSize() >= 2 && m_distance.getSize() == m_points.getSize();
}

void hkpLinearParametricCurve::addPoint(const hkVector4& p)
{
    // The first point gets distance 0, a later one adds the straight length from its predecessor:
    // (0,0,0), (3,0,0), (3,4,0) store 0, 3 and 7.
    float d = 0.0f;
    if (m_points.getSize() > 0 && m_distance.getSize() > 0) {
        d = m_distance.back() + sub(p, m_points.back()).length3();
    }
    m_points.pushBack(p);
    m_distance.pushBack(d);
}

float hkpLinearParametricCurve::getEnd() const
{
    return hasSegments() ? float(m_points.getSize() - 1) : 0.0f;
}

void hkpLinearParametricCurve::getPoint(float t, hkVector4& out) const
{
    const int n = m_points.getSize();
    if (n == 0) {
        out.setZero4();
        return;
    }
    const int i = segmentIndex(t, n - 1);
    // segmentIndex clamps the index but not t, so a negative t would otherwise extend segment 0
    // backwards. With 4 points, t = 2.25 blends points 2 and 3 by 0.25 and t = 3.5 gives point 3.
    if (!(t > 0.0f)) {
        out = m_points[0];  // at or before the start
    } else if (i + 1 < n) {
        out = blend(m_points[i], m_points[i + 1], t - float(i));
    } else {
        out = m_points[i];
    }
}

float hkpLinearParametricCurve::getLengthFromStart(float t) const
{
    if (!hasSegments()) {
        return 0.0f;
    }
    const int n = m_distance.getSize();
    // Outside the range the end segment is extended, not clamped. With distances 0, 3, 7: t = 1.5
    // gives 3 + 0.5 x 4 = 5, t = 2.5 gives 7 + 0.5 x 4 = 9, and t = -0.5 gives -1.5.
    int i = (t >= float(n - 1) || t != t) ? n - 1 : (t < 0.0f ? 0 : int(t));
    if (i < n - 1) {
        if (i < 0) {
            i = 0;
        }
        return m_distance[i] + (t - float(i)) * (m_distance[i + 1] - m_distance[i]);
    }
    return m_distance[n - 1] + (t - float(n - 1)) * (m_distance[n - 1] - m_distance[n - 2]);
}

// Needs at least two points, which getNearestPoint checks. It walks from the segment of startT and
// stops at the first one that fits, so the result is a local nearest point; a closer stretch
// farther along the curve is not looked at.
float hkpLinearParametricCurve::nearestOnce(float startT, const hkVector4& x, hkVector4& out) const
{
    const int n = m_points.getSize();
    const hkVector4* p = m_points.begin();
    int a = segmentIndex(startT, n - 1) + 1;
    if (a > n - 1) {
        a = n - 1;
    }
    // The projection of x on the segment ending at point seg, as a fraction of its length; a
    // zero-length segment gives 0 instead of a division by zero.
    auto along = [&](int seg) {
        const hkVector4 d = sub(p[seg], p[seg - 1]);
        const float l2 = d.lengthSquared3();
        return l2 > 0.0f ? sub(x, p[seg - 1]).dot3(d) / l2 : 0.0f;
    };
    int seg = a;
    float g = along(seg);
    for (;;) {
        while (g < 0.0f && seg > 1) {
            --seg;
            g = along(seg);
        }
        if (g < 0.0f) {
            break;  // before the start
        }
        const hkVector4 d = sub(p[seg], p[seg - 1]);
        const hkVector4 beyond = sub(x, p[seg]);
        if (d.dot3(beyond) <= 0.0f || seg == n - 1) {
            break;
        }
        const hkVector4 next = sub(p[seg + 1], p[seg]);
        // This dot product is also the numerator of along for the next segment, so g comes out
        // positive there and the backward walk does not undo the step.
        if (beyond.dot3(next) > 0.0f) {
            ++seg;
            g = along(seg);
            continue;
        }
        // In the corner between the two segments: the nearer one, just inside its end.
        const float toPrevious = beyond.dot3(normalized(d));
        // Lying 0.1 past the previous end and 0.3 short of the next start picks the previous
        // segment: with seg = 2 the result is 1.99, in the opposite case 2.01.
        const float toNext = -beyond.dot3(normalized(next));
        if (toPrevious < toNext) {
            g = 0.99f;
        } else {
            ++seg;
            g = 0.01f;
        }
        break;
    }
    out = blend(p[seg - 1], p[seg], g);
    return g + float(seg - 1);
}

float hkpLinearParametricCurve::getNearestPoint(float startT, const hkVector4& x, hkVector4& out) const
{
    const int n = m_points.getSize();
    if (n < 2) {
        if (n == 1) {
            out = m_points[0];
        } else {
            out.setZero4();
        }
        return 0.0f;
    }
    const float t = nearestOnce(startT, x, out);
    if (!m_closedLoop) {
        return t;
    }
    // Near either end of a closed loop the search is repeated once from the other end; the
    // repeated result stands unless the first was strictly nearer (a point at the seam would
    // otherwise send the search back and forth).
    const float L = float(n - 1);
    float restart;
    // The restart lies in the segment at the other end: with L = 8, t = 0.1 restarts at 7.1 and t
    // = 7.9 at 0.9. No segment joins the last point to the first, so a loop closes only if its
    // last point repeats the first.
    if (t < 0.25f) {
        restart = L - (1.0f - t);
    } else if (t > L - 0.25f) {
        restart = 1.0f - (L - t);
    } else {
        return t;
    }
    hkVector4 other;
    const float t2 = nearestOnce(restart, x, other);
    if (sub(out, x).lengthSquared3() < sub(other, x).lengthSquared3()) {
        return t;
    }
    out = other;
    return t2;
}

void hkpLinearParametricCurve::getTangent(float t, hkVector4& tangent) const
{
    const int n = m_points.getSize();
    if (n < 2) {
        tangent.setZero4();
        return;
    }
    const hkVector4* p = m_points.begin();
    const float s = m_smoothingFactor;
    const int i = segmentIndex(t, n - 2);
    tangent = normalized(sub(p[i + 1], p[i]));
    const float f = t - float(i);
    int e = i + 1;
    if (s > f && i > 0) {
        const hkVector4 previous = normalized(sub(p[i], p[i - 1]));
        tangent = normalized(blend(tangent, previous, (s - f) * 0.5f / s));
        e = i;
    }
    if (s > float(e) - t && e < n - 1) {
        // The weight grows towards the corner: s = 0.01 and t = 2.995 give 0.005 x 0.5 / 0.01 =
        // 0.25, and the corner itself would give a half.
        const hkVector4 next = normalized(sub(p[e + 1], p[e]));
        tangent = normalized(blend(tangent, next, (s - (float(e) - t)) * 0.5f / s));
    }
}

void hkpLinearParametricCurve::getBinormal(float t, hkVector4& binormal) const
{
    hkVector4 tangent;
    getTangent(t, tangent);
    if (tangent.v[1] < 0.98f) {
        binormal.setCross(tangent, m_dirNotParallelToTangentAlongWholePath);
    } else {
        binormal = hkpBilateralSetup::perpendicular(tangent);
    }
    binormal = normalized(binormal);
}

void hkpLinearParametricCurve::getPointsToDraw(hkArray<hkVector4>& points) const
{
    points.clear();
    for (const hkVector4& p : m_points) {
        points.pushBack(p);
    }
}
