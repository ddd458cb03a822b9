/*
 * Answers bounding box, ray and sphere queries for a plane limited by a box. Both constructors
 * reduce their input to a plane with d in w plus a box centre and half extents, and the queries
 * read only those. Rays and spheres are taken in the shape's own space. The collector ray cast
 * wraps the plain one, adding the collector's distance limit and turning the normal by the body's
 * rotation.
 */
#include "physics/collide/shape/hkpPlaneShape.h"

#include <cmath>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"

hkpPlaneShape::hkpPlaneShape(const hkVector4& plane, const hkAabb& box) : hkpHeightFieldShape(HK_SHAPE_PLANE)
{
    m_plane = plane;
    for (int i = 0; i < 4; ++i) {
        m_aabbHalfExtents.v[i] = (box.m_max.v[i] - box.m_min.v[i]) * 0.5f;
        // Each corner is halved before the addition, so two large corners of the same sign cannot
        // overflow: 3e38 and 3e38 give 3e38, not infinity.
        m_aabbCenter.v[i] = box.m_max.v[i] * 0.5f + box.m_min.v[i] * 0.5f;
    }
}

hkpPlaneShape::hkpPlaneShape(const hkVector4& direction, const hkVector4& center, const hkVector4& halfExtents)
    : hkpHeightFieldShape(HK_SHAPE_PLANE)
{
    // d is set so that the plane passes through center: direction (0,1,0) with center (0,5,0)
    // gives d = -5, and a point at y = 7 lies 2 above. direction is stored as given, so distances
    // are true lengths only if it has unit length.
    m_plane.set(direction.v[0], direction.v[1], direction.v[2], -direction.dot3(center));
    m_aabbCenter = center;
    m_aabbHalfExtents = halfExtents;
}

void hkpPlaneShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("PlaneShape", hkStatisticsCollector::MEMORY_SHARED, this);
    collector->endObject();
}

bool hkpPlaneShape::insideBox(const hkVector4& p) const
{
    for (int i = 0; i < 3; ++i) {
        // The negated <= makes a NaN coordinate count as outside; a point exactly on a face is
        // inside.
        if (!(std::fabs(p.v[i] - m_aabbCenter.v[i]) <= m_aabbHalfExtents.v[i])) {
            return false;
        }
    }
    return true;
}

void hkpPlaneShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    hkVector4 c;
    c.setTransformedPos(t, m_aabbCenter);
    const hkRotation& r = t.getRotation();
    const hkVector4& h = m_aabbHalfExtents;
    for (int i = 0; i < 3; ++i) {
        // Absolute values give the extent of the rotated box on axis i: half extents (1,2,3)
        // turned 90 degrees about z reach 2 along x and 1 along y.
        const float e = std::fabs(r(i, 0) * h.v[0]) + std::fabs(r(i, 1) * h.v[1]) + std::fabs(r(i, 2) * h.v[2]) +
                        tolerance;
        out.m_min.v[i] = c.v[i] - e;
        out.m_max.v[i] = c.v[i] + e;
    }
    out.m_min.v[3] = c.v[3] - tolerance;
    out.m_max.v[3] = c.v[3] + tolerance;
}

bool hkpPlaneShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcPlane");
    bool hit = false;
    const float dFrom = m_plane.dot3(input.m_from) + m_plane.v[3];
    const float dTo = m_plane.dot3(input.m_to) + m_plane.v[3];
    // dTo is strictly negative and dFrom is not, so the divisor is above zero and t lies between 0
    // and 1: dFrom 3 and dTo -1 give 0.75. A ray starting on the plane and going down hits at 0.
    if (!(dFrom < 0.0f) && dTo < 0.0f) {
        const float t = dFrom / (dFrom - dTo);
        if (t < output.m_hitFraction) {
            hkVector4 p;
            p.setInterpolate4(input.m_from, input.m_to, t);
            if (insideBox(p)) {
                output.m_hitFraction = t;
                output.m_normal = m_plane;
                output.setKeyAtCurrentLevel(HK_INVALID_SHAPE_KEY);
                hit = true;
            }
        }
    }
    hkMonitorStream::timerEnd("Et");
    return hit;
}

void hkpPlaneShape::castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                         hkpRayHitCollector& collector) const
{
    hkpShapeRayCastOutput output;
    // Starting from the collector's limit makes castRay reject hits that are not closer than it.
    output.reset(collector.m_earlyOutHitFraction);
    if (!castRay(input, output)) {
        return;
    }
    if (cdBody.m_motion) {
        hkVector4 n;
        // m_motion is read as a rotation, so it must point at data that starts with one.
        n.setRotatedDir(*static_cast<const hkRotation*>(cdBody.m_motion), output.m_normal);
        output.m_normal = n;
    }
    // castRay leaves the plane's d in w, which means nothing once the normal is turned.
    output.m_normal.v[3] = 0.0f;
    collector.addRayHit(cdBody, output);
}

void hkpPlaneShape::collideSpheres(const hkpCollideSpheresInput& input, hkVector4* out) const
{
    for (int i = 0; i < input.m_numSpheres; ++i) {
        const hkVector4& c = input.m_spheres[i];
        // w is the gap between the sphere's surface and the plane, negative when it penetrates:
        // centre 2 above with radius 0.5 gives 1.5.
        out[i].set(m_plane.v[0], m_plane.v[1], m_plane.v[2], (m_plane.dot3(c) + m_plane.v[3]) - c.v[3]);
    }
}

void hkpPlaneShape::castSphere(const hkpSphereCastInput& input, const hkpCdBody& cdBody,
                               hkpRayHitCollector& collector) const
{
    const float r = input.m_radius;
    const float m = input.m_maxExtraPenetration;
    const float dFrom = m_plane.dot3(input.m_from) + m_plane.v[3] - r;
    const float dTo = m_plane.dot3(input.m_to) + m_plane.v[3] - r;
    // Drops a sphere that ends clear of the plane, or that approaches it by less than m. Going
    // from -0.1 to -0.15 with m = 0.1 is an approach of 0.05 and is ignored.
    if (dTo >= 0.0f || m > dFrom - dTo) {
        return;
    }
    // A sphere already touching at the start hits at 0, which also keeps the fraction from going
    // negative.
    const float t = dFrom <= 0.0f ? 0.0f : dFrom / (dFrom - dTo);
    hkVector4 p;
    p.setInterpolate4(input.m_from, input.m_to, t);
    if (!insideBox(p)) {
        return;
    }
    hkpShapeRayCastOutput output;
    output.m_normal = m_plane;
    output.m_hitFraction = t;
    collector.addRayHit(cdBody, output);
}
