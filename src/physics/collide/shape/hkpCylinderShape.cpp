/*
 * Answers support, box, sphere and ray queries for a cylinder held as two end centres and two
 * vectors across its axis. State is built in order: the end centres, the radius sum in their w,
 * then the perpendiculars, which are derived from the centres; a changed end centre needs the last
 * two steps again. Support queries reduce a direction to a small rim id and decode that id back to
 * a point. Encoding and decoding share static scales, so ids lose their meaning when the segment
 * count changes.
 */
#include "physics/collide/shape/hkpCylinderShape.h"

#include <cmath>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/shape/hkpCapsuleShape.h"

float hkpCylinderShape::s_sideSegmentScale = 2.6874115f;
float hkpCylinderShape::s_sideSegmentScaleInverse = 0.37210527f;
float hkpCylinderShape::s_roundingOffset = -1.0f;

namespace {
// Float to integer in the processor's current rounding mode.
int convertInCurrentMode(float x)
{
    return int(std::lrintf(x));
}

void scaleToUnitOrZero(hkVector4& v)
{
    const float l2 = v.lengthSquared3();
    v.mul4(l2 > 0.0f ? hkMath::sqrtInverse(l2) : 0.0f);
}
} // namespace

void hkpCylinderShape::measureRoundingOffset()
{
    // Climbs from 0 in steps of 0.01 to the first value that converts to non-zero. Rounding to
    // nearest turns over just past 0.5 and gives an offset near 0.5; truncation turns over near 1
    // and gives about 0. The cap at 1.1 bounds the loop.
    volatile float x = 0.0f;
    while (convertInCurrentMode(x) == 0) {
        x = x + 0.01f;
        if (!(1.1f > x)) {
            x = 1.0f;
            break;
        }
    }
    s_roundingOffset = 1.0f - x;
}

void hkpCylinderShape::setSideSegmentCount(int n)
{
    const int k = n / 8;
    // Each eighth of the circle gets k steps. The smaller of |cos| and |sin| is at most 0.7071,
    // and the 0.1 taken off keeps its scaled value below k: n = 16 gives k = 2 and 1.9 / 0.707 =
    // 2.687, so 0.7071 scales to 1.90, in step 1.
    const double scale = (double(k) - double(0.1f)) / double(0.707f);
    s_sideSegmentScale = float(scale);
    s_sideSegmentScaleInverse = 1.0f / s_sideSegmentScale;
}

hkpCylinderShape::hkpCylinderShape(const hkVector4& vertexA, const hkVector4& vertexB, float cylinderRadius,
                                   float radius)
    : hkpConvexShape(HK_SHAPE_CYLINDER, radius), m_cylRadius(0.0f), m_cylBaseRadiusFactorForHeightFieldCollisions(0.8f)
{
    if (s_roundingOffset < 0.0f) {
        measureRoundingOffset();
    }
    m_vertexA = vertexA;
    m_vertexB = vertexB;
    // Must follow the two copies above, which would overwrite the w it stores.
    setCylRadius(cylinderRadius);
    updatePerpendiculars();
}

void hkpCylinderShape::setCylRadius(float r)
{
    m_cylRadius = r;
    m_vertexA.v[3] = r + m_radius;
    m_vertexB.v[3] = r + m_radius;
}

void hkpCylinderShape::updatePerpendiculars()
{
    hkVector4 axis;
    axis.setSub4(m_vertexB, m_vertexA);
    scaleToUnitOrZero(axis);
    m_perpendicular1.setPerpendicular(axis);
    // This order makes perpendicular1 x perpendicular2 point from A to B; the sphere and ray code
    // rely on that sign.
    m_perpendicular2.setCross(axis, m_perpendicular1);
}

void hkpCylinderShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("Cylinder", hkStatisticsCollector::MEMORY_SHARED, this);
    collector->endObject();
}

void hkpCylinderShape::decodeVertexId(uint16_t id, hkVector4& out) const
{
    // Takes the middle of the step: under the default scale, value 0 gives q = 0.5 * 0.372 = 0.186
    // and value 1 gives 0.558. The root below needs q <= 1, hence an id made under the current
    // scale.
    const float q = (float(id & VERTEX_ID_ENCODING_VALUE_MASK) + 0.5f) * s_sideSegmentScaleInverse;
    const float u = hkMath::sqrt(1.0f - q * q);
    float cosC = (id >> VERTEX_ID_ENCODING_IS_SIN_LESSER_SHIFT) & 1 ? u : q;
    float sinC = (id >> VERTEX_ID_ENCODING_IS_SIN_LESSER_SHIFT) & 1 ? q : u;
    if (!((id >> VERTEX_ID_ENCODING_COS_SIGN_SHIFT) & 1)) {
        cosC = -cosC;
    }
    if (!((id >> VERTEX_ID_ENCODING_SIN_SIGN_SHIFT) & 1)) {
        sinC = -sinC;
    }
    const hkVector4& base = (id >> VERTEX_ID_ENCODING_IS_BASE_A_SHIFT) & 1 ? m_vertexA : m_vertexB;
    for (int i = 0; i < 4; ++i) {
        out.v[i] = base.v[i] + m_cylRadius * (sinC * m_perpendicular2.v[i] + cosC * m_perpendicular1.v[i]);
    }
    out.v[3] = hkMath::bitsFloat(uint32_t(id) + 0x3F000000u);
}

void hkpCylinderShape::getSupportingVertex(const hkVector4& direction, hkVector4& out) const
{
    const float d = direction.dot3(m_perpendicular1);
    const float e = direction.dot3(m_perpendicular2);
    const float f = d * d + e * e;
    float cosT = 1.0f, sinT = 0.0f;
    // A zero direction, or one along the axis, has no side part to normalise and keeps angle 0.
    if (!(f < 1.4210855e-14f)) {
        const float r = hkMath::sqrtInverse(f);
        cosT = d * r;
        sinT = e * r;
    }
    const bool sinIsLesser = std::fabs(cosT) >= std::fabs(sinT);
    const float m = sinIsLesser ? std::fabs(sinT) : std::fabs(cosT);
    hkVector4 axis;
    axis.setSub4(m_vertexB, m_vertexA);
    const bool onA = direction.dot3(axis) <= 0.0f;
    // Subtracting the offset makes the conversion round down. A direction equal to perpendicular1
    // gives m = 0 and v = 0, and its axial dot of 0 counts as end A, so the id is 16 * (1 + 2 + 4
    // + 8) = 240.
    const float scaled = s_sideSegmentScale * m - s_roundingOffset + 0.05f;
    const int v = convertInCurrentMode(scaled);
    const int id = 16 * (int(sinIsLesser) + 2 * int(cosT >= 0.0f) + 4 * int(sinT >= 0.0f) + 8 * int(onA)) + v;
    decodeVertexId(uint16_t(id), out);
    out.v[3] = hkVertexIdToW(uint32_t(id));
}

hkVector4* hkpCylinderShape::convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const
{
    for (int i = 0; i < count; ++i) {
        decodeVertexId(ids[i], *out++);
    }
    return out;
}

void hkpCylinderShape::getCentre(hkVector4& out) const
{
    out.setAdd4(m_vertexA, m_vertexB);
    out.mul4(0.5f);
}

void hkpCylinderShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    hkVector4 a, b, n;
    a.setTransformedPos(t, m_vertexA);
    b.setTransformedPos(t, m_vertexB);
    n.setSub4(b, a);
    scaleToUnitOrZero(n);
    hkVector4 extent;
    for (int i = 0; i < 3; ++i) {
        // A disc with unit normal n reaches r * sqrt(1 - n_i * n_i) along axis i. The 1.01 keeps
        // rounding from making the argument negative, at the price of a slightly larger box: 0.1 *
        // r instead of 0 along the cylinder's own axis.
        extent.v[i] = m_cylRadius * hkMath::sqrt(1.01f - n.v[i] * n.v[i]);
    }
    extent.v[3] = m_cylRadius * n.v[3];
    const float grow = m_radius + tolerance;
    for (int i = 0; i < 4; ++i) {
        extent.v[i] += grow;
        out.m_min.v[i] = (a.v[i] < b.v[i] ? a.v[i] : b.v[i]) - extent.v[i];
        out.m_max.v[i] = (a.v[i] > b.v[i] ? a.v[i] : b.v[i]) + extent.v[i];
    }
}

const hkVector4* hkpCylinderShape::getCollisionSpheres(hkVector4* buffer) const
{
    hkVector4 ab;
    ab.setSub4(m_vertexB, m_vertexA);
    const float h2 = ab.lengthSquared3();
    float e = m_cylRadius;
    float z = 0.0f;
    // When the height is at least the diameter, two large spheres on the axis fill the body, set
    // in by the radius, and the rings shrink. Radius 1 and height 4 give rings of 0.8 and centres
    // 1 inside each end. Flatter cylinders keep full rings and small spheres at the end centres.
    if (4.0f * m_cylRadius * m_cylRadius <= h2) {
        e = m_cylRadius * m_cylBaseRadiusFactorForHeightFieldCollisions;
        z = m_cylRadius;
    }
    const float g = e * 0.70710677f;
    const hkVector4& p1 = m_perpendicular1;
    const hkVector4& p2 = m_perpendicular2;
    const float c1[8] = {e, g, 0, -g, -e, -g, 0, g};
    const float c2[8] = {0, g, e, g, 0, -g, -e, -g};
    for (int end = 0; end < 2; ++end) {
        const hkVector4& base = end == 0 ? m_vertexA : m_vertexB;
        for (int k = 0; k < 8; ++k) {
            hkVector4& s = buffer[end * 8 + k];
            for (int i = 0; i < 3; ++i) {
                s.v[i] = base.v[i] + c1[k] * p1.v[i] + c2[k] * p2.v[i];
            }
            s.v[3] = m_radius;
        }
    }
    hkVector4 axis;
    axis.setCross(p1, p2);
    buffer[16].setAddMul4(m_vertexA, axis, z);
    buffer[16].v[3] = m_radius + z;
    buffer[17].setAddMul4(m_vertexB, axis, -z);
    buffer[17].v[3] = m_radius + z;
    return buffer;
}

namespace {
bool castCylinderRay(const hkpCylinderShape& c, const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output)
{
    const hkVector4& from = input.m_from;
    const hkVector4& to = input.m_to;
    const float R = c.m_cylRadius + c.m_radius;
    hkVector4 k, u, v;
    k.setCross(c.m_perpendicular2, c.m_perpendicular1);
    k.mul4(c.m_radius);
    k.v[3] = 0.0f;
    u.setAdd4(c.m_vertexA, k);
    v.setSub4(c.m_vertexB, k);

    hkVector4 w;
    w.setSub4(v, u);
    hkVector4 q, fq, fu, fv;
    closestPointOnSegment(from, u, v, q);
    fq.setSub4(from, q);
    fu.setSub4(from, u);
    fv.setSub4(from, v);
    if (R > fq.length3() && fu.dot3(w) > 0.0f && fv.dot3(w) < 0.0f) {
        return false; // starts inside
    }
    hkVector4 dir;
    dir.setSub4(to, from);
    hkClosestLinesResult lines;
    closestPointsOfLines(from, dir, u, w, lines);
    const double R2 = double(R) * double(R);
    if (R2 < double(lines.m_distanceSquared)) {
        return false;
    }
    const float w2 = w.lengthSquared3();
    if (!(w2 > 1.1920929e-7f)) {
        return false;
    }
    const float L = hkMath::sqrt(w2);
    hkVector4 n;
    n.setMul4(1.0f / L, w);
    const float dn = dir.dot3(n);
    hkVector4 p;
    p.setAddMul4(dir, n, -dn);
    const float p2 = p.lengthSquared3();
    float t;
    if (p2 == 0.0f) {
        t = -1.0f;
    } else {
        // m_s is the ray fraction nearest the axis; half the chord over the ray's length across
        // the axis steps back to the entry. With R = 1 and a ray from x = -3 to 3 through the
        // axis, t = 0.5 - 1/6 = 0.333, where x = -1.
        t = lines.m_s - float(std::sqrt(R2 - double(lines.m_distanceSquared))) / hkMath::sqrt(p2);
    }
    // The end discs lie within the infinite cylinder, so they cannot be hit before t either.
    if (output.m_hitFraction <= t) {
        return false;
    }
    const float a = n.dot3(u);
    hkVector4 P;
    P.setInterpolate4(from, to, t);
    const float y = n.dot3(P) - a;
    if (t >= 0.0f && y > 0.0f && y < L) {
        hkVector4 X, N;
        X.setInterpolate4(u, v, y / L);
        N.setSub4(P, X);
        const float l = N.length3();
        N.mul4(l > 0.0f ? 1.0f / l : 0.0f);
        output.m_normal = N;
        output.m_hitFraction = t;
        output.setKeyAtCurrentLevel(HK_INVALID_SHAPE_KEY);
        return true;
    }
    const float b = n.dot3(from);
    float sigma;
    const hkVector4* M;
    // With no side hit, only the disc facing the start can be entered; a start between the end
    // planes misses.
    if (b < a) {
        sigma = -1.0f;
        M = &u;
    } else if (b > a + L) {
        sigma = 1.0f;
        M = &v;
    } else {
        return false;
    }
    hkVector4 mf;
    mf.setSub4(*M, from);
    const float dist = -sigma * n.dot3(mf);
    if (dist < 0.0f) {
        return false;
    }
    const float speed = -sigma * dn;
    // For a hit fraction that is not negative this also rejects speed <= 0, a ray moving away or
    // parallel, so the division below has a positive divisor.
    if (dist >= output.m_hitFraction * speed) {
        return false;
    }
    const float tc = dist / speed;
    hkVector4 H, hm;
    H.setInterpolate4(from, to, tc);
    hm.setSub4(H, *M);
    if (double(hm.lengthSquared3()) > R2) {
        return false;
    }
    output.m_normal.setMul4(sigma, n);
    output.m_hitFraction = tc;
    output.setKeyAtCurrentLevel(HK_INVALID_SHAPE_KEY);
    return true;
}
} // namespace

bool hkpCylinderShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcCylinder");
    const bool hit = castCylinderRay(*this, input, output);
    hkMonitorStream::timerEnd("Et");
    return hit;
}
