/*
 * Answers bounds, support-vertex and ray queries for a segment with a radius. A ray cast uses
 * closestPointOnSegment to reject a start inside the solid, then closestPointsOfLines to meet the
 * infinite cylinder around the axis, and turns to a sphere at one end when the entry point is off
 * the side wall. Stored vertices carry the radius in w, while support vertices and converted ids
 * carry a vertex id there instead.
 */
#include "physics/collide/shape/hkpCapsuleShape.h"

#include <cmath>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/shape/hkpSphereShape.h"

// s is the projection of p - a on the segment, still scaled by its squared length. With a equal to
// b, s is 0 and a is returned before any division.
void closestPointOnSegment(const hkVector4& p, const hkVector4& a, const hkVector4& b, hkVector4& out)
{
    hkVector4 d, ap;
    d.setSub4(b, a);
    ap.setSub4(a, p);
    const float s = -d.dot3(ap);
    if (s <= 0.0f) {
        out = a;
        return;
    }
    const float l = d.lengthSquared3();
    if (s >= l) {
        out = b;
        return;
    }
    out.setAddMul4(a, d, s / l);
}

void closestPointsOfLines(const hkVector4& p, const hkVector4& u, const hkVector4& q, const hkVector4& v,
                          hkClosestLinesResult& out)
{
    const float g = v.dot3(u);
    const float h = v.dot3(v);
    const float l = h * u.dot3(u);
    const float m = l - g * g;
    hkVector4 e;
    e.setSub4(q, p);
    const float a = v.dot3(e);
    const float scale = g * g + std::fabs(l);
    float s = 0.0f;
    float t = 0.0f;
    if (h == 0.0f) {
        // the second line is the point q: the first line's point nearest to it
        const float uu = u.dot3(u);
        s = uu > 0.0f ? e.dot3(u) / uu : 0.0f;
    } else {
        // m nears zero as the lines become parallel, so it is compared with a tolerance relative
        // to its own terms. Below that s stays 0 and only t is solved; a zero u ends here too.
        if (scale * 9.5367432e-7f < std::fabs(m)) {
            s = (h * e.dot3(u) - g * a) / m;
        }
        t = (g * s - a) / h;
    }
    out.m_pointOnFirst.setAddMul4(p, u, s);
    out.m_pointOnSecond.setAddMul4(q, v, t);
    hkVector4 diff;
    diff.setSub4(out.m_pointOnFirst, out.m_pointOnSecond);
    out.m_distanceSquared = diff.lengthSquared3();
    out.m_s = s;
    out.m_t = t;
}

hkpCapsuleShape::hkpCapsuleShape(const hkVector4& vertexA, const hkVector4& vertexB, float radius)
    : hkpConvexShape(HK_SHAPE_CAPSULE, radius)
{
    m_vertexA = vertexA;
    m_vertexB = vertexB;
    // The radius in w lets getCollisionSpheres hand out the vertices unchanged as spheres.
    m_vertexA.v[3] = radius;
    m_vertexB.v[3] = radius;
}

void hkpCapsuleShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("CapsuleShape", hkStatisticsCollector::MEMORY_SHARED, this);
    collector->endObject();
}

void hkpCapsuleShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    hkVector4 a, b;
    a.setTransformedPos(t, m_vertexA);
    b.setTransformedPos(t, m_vertexB);
    const float grow = m_radius + tolerance;
    for (int i = 0; i < 4; ++i) {
        out.m_min.v[i] = (a.v[i] < b.v[i] ? a.v[i] : b.v[i]) - grow;
        out.m_max.v[i] = (a.v[i] > b.v[i] ? a.v[i] : b.v[i]) + grow;
    }
}

const hkVector4* hkpCapsuleShape::getCollisionSpheres(hkVector4* buffer) const
{
    buffer[0] = m_vertexA;
    buffer[1] = m_vertexB;
    return buffer;
}

void hkpCapsuleShape::getSupportingVertex(const hkVector4& direction, hkVector4& out) const
{
    hkVector4 axis;
    axis.setSub4(m_vertexB, m_vertexA);
    // A direction square to the axis picks B. The result is the bare end point, without the radius
    // added.
    if (direction.dot3(axis) < 0.0f) {
        out = m_vertexA;
        out.v[3] = hkVertexIdToW(0);
    } else {
        out = m_vertexB;
        out.v[3] = hkVertexIdToW(16);
    }
}

hkVector4* hkpCapsuleShape::convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const
{
    for (int i = 0; i < count; ++i) {
        *out = ids[i] >= 16 ? m_vertexB : m_vertexA;
        out->v[3] = hkVertexIdToW(ids[i]);
        ++out;
    }
    return out;
}

void hkpCapsuleShape::getCentre(hkVector4& out) const
{
    out.setAdd4(m_vertexA, m_vertexB);
    out.mul4(0.5f);
}

namespace {
bool castCapsuleRay(const hkpCapsuleShape& c, const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output)
{
    const float r = c.m_radius;
    const float r2 = r * r;
    const hkVector4& A = c.m_vertexA;
    const hkVector4& B = c.m_vertexB;
    const hkVector4& f = input.m_from;
    hkVector4 d, ab;
    d.setSub4(input.m_to, f);
    ab.setSub4(B, A);

    hkVector4 q, fq;
    closestPointOnSegment(f, A, B, q);
    fq.setSub4(f, q);
    if (fq.lengthSquared3() < r2) {
        return false; // starts inside
    }
    hkClosestLinesResult lines;
    closestPointsOfLines(f, d, A, ab, lines);
    // The capsule lies inside the infinite cylinder, so a line that misses the cylinder misses the
    // caps too.
    if (r2 < lines.m_distanceSquared) {
        return false;
    }
    const float s = lines.m_s;

    hkVector4 n;
    float len = 0.0f;
    const float ab2 = ab.lengthSquared3();
    if (ab2 > 1.1920929e-7f) {
        len = hkMath::sqrt(ab2);
        n.setMul4(1.0f / len, ab);
    } else {
        n.setZero4();
    }
    hkVector4 dPerp;
    dPerp.setAddMul4(d, n, -n.dot3(d));
    const float G = dPerp.lengthSquared3();
    float t;
    // A ray along the axis never crosses the side wall; t = -1 rules out a body hit and leaves the
    // decision to the caps.
    if (G == 0.0f) {
        t = -1.0f;
    } else {
        // Steps back from the closest approach to the entry point. For A = (0,0,0), B = (10,0,0),
        // radius 1 and a ray from (5,5,0) to (5,-5,0), s is 0.5, G is 100 and t is 0.5 -
        // sqrt(1/100) = 0.4: a body hit at (5,1,0).
        t = float(double(s) - double(hkMath::sqrt((r2 - lines.m_distanceSquared) / G)));
    }
    // m_hitFraction is an input as well: only a nearer hit is accepted. No cap can be struck
    // before the cylinder is entered, so this early exit drops no nearer cap hit.
    if (!(t < output.m_hitFraction)) {
        return false;
    }
    hkVector4 P;
    P.setAddMul4(f, d, t);
    const float nA = n.dot3(A);
    const float w = n.dot3(P) - nA;
    if (t >= 0.0f && w > 0.0f && w < len) {
        hkVector4 Q, N;
        Q.setAddMul4(A, ab, w / len);
        N.setSub4(P, Q);
        const float l2 = N.lengthSquared3();
        N.mul4(l2 > 0.0f ? hkMath::sqrtInverse(l2) : 0.0f);
        output.m_normal = N;
        output.m_hitFraction = t;
        output.m_extraInfo = hkpCapsuleShape::HIT_BODY;
        output.setKeyAtCurrentLevel(HK_INVALID_SHAPE_KEY);
        return true;
    }
    const float w0 = (n.dot3(f) - nA) / len;
    hkVector4 axisPoint, fa;
    axisPoint.setAddMul4(A, ab, w0);
    fa.setSub4(f, axisPoint);
    // The cylinder entry is behind the start and the start is outside, so the ray leads away. A
    // start within the cylinder but beyond an end goes on to the cap test.
    if (t < 0.0f && r2 < fa.lengthSquared3()) {
        return false;
    }
    // An axis too short to normalise leaves n zero, so w is 0 and cap A is tested.
    const hkVector4& cap = w <= 0.0f ? A : B;
    hkpShapeRayCastInput capInput;
    capInput.m_from.setSub4(f, cap);
    capInput.m_to.setSub4(input.m_to, cap);
    if (!castRayIntoSphere(r, capInput, output)) {
        return false;
    }
    output.m_extraInfo = w <= 0.0f ? hkpCapsuleShape::HIT_CAP0 : hkpCapsuleShape::HIT_CAP1;
    return true;
}
} // namespace

bool hkpCapsuleShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcCapsule");
    const bool hit = castCapsuleRay(*this, input, output);
    hkMonitorStream::timerEnd("Et");
    return hit;
}
