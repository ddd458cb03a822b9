/*
 * Treats the sphere as the single point at the origin plus a radius, so vertex queries return
 * zeros and only the box, the sphere list and the ray cast use the size. The member ray cast adds
 * timing around a free function that needs just a radius and a ray in the sphere's space.
 */
#include "physics/collide/shape/hkpSphereShape.h"

#include "physics/base/math/hkMathSse.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"

void hkpSphereShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("SphereShape", hkStatisticsCollector::MEMORY_SHARED, this);
    collector->endObject();
}

void hkpSphereShape::getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const
{
    // All four lanes at once: the caller reads the two corners back whole, which a corner
    // written one float at a time would hold up until the narrow stores reached the cache.
    const __m128 r = _mm_set1_ps(m_radius + tolerance);
    // Only the translation matters, as a sphere looks the same under any rotation. The w lanes are
    // shifted by r as well.
    const __m128 centre = hkMathSse::load(localToWorld.m_translation);
    hkMathSse::store(out.m_min, _mm_sub_ps(centre, r));
    hkMathSse::store(out.m_max, _mm_add_ps(centre, r));
}

const hkVector4* hkpSphereShape::getCollisionSpheres(hkVector4* buffer) const
{
    buffer[0].set(0, 0, 0, m_radius);
    return buffer;
}

hkVector4* hkpSphereShape::convertVertexIdsToVertices(const uint16_t*, int count, hkVector4* out) const
{
    // Every id names the same point, so the ids are not read. The result points just past the last
    // vertex written, letting callers append.
    for (int i = 0; i < count; ++i) {
        (out++)->setZero4();
    }
    return out;
}

bool hkpSphereShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcSphere");
    const bool hit = castRayIntoSphere(m_radius, input, output);
    hkMonitorStream::timerEnd("Et");
    return hit;
}

bool castRayIntoSphere(float radius, const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output)
{
    const hkVector4& from = input.m_from;
    const hkVector4& to = input.m_to;
    hkVector4 d;
    d.set(to.v[0] - from.v[0], to.v[1] - from.v[1], to.v[2] - from.v[2], 0.0f);
    const float B = from.dot3(d);
    // Pointing away from the centre or sideways to it cannot enter from outside. This also removes
    // zero-length rays before the divisions by L2.
    if (B >= 0.0f) {
        return false;
    }
    const float L2 = d.dot3(d);
    const float r2 = radius * radius;
    hkVector4 p = from;
    float m = B;
    float v = 0.0f;
    // When the centre is more than ten radii ahead along the ray, m * m and L2 * k would be large,
    // nearly equal numbers and their difference would lose precision. Solving from the point
    // nearest the centre avoids that, with v adding the skipped distance back.
    if (100.0f * L2 * r2 < B * B) {
        if (L2 < r2) {
            return false;
        }
        const float s = -B / L2;
        p.setInterpolate4(from, to, s);
        m = 0.0f;
        v = -B;
    }
    const float k = p.dot3(p) - r2;
    const float D = m * m - L2 * k;
    if (D <= 0.0f) {
        return false;
    }
    const float t = (-m - hkMath::sqrt(D)) + v;
    // t is still scaled by L2, so the limit is scaled instead of dividing early. From x = -3 to 3
    // with radius 1, B = -18, L2 = 36 and D = 36 give t = 12, a fraction of 1/3 and a hit at x =
    // -1. A start inside makes t negative.
    if (t >= output.m_hitFraction * L2 || t < 0.0f) {
        return false;
    }
    const float f = t / L2;
    output.m_hitFraction = f;
    hkVector4 point;
    point.setInterpolate4(from, to, f);
    output.m_normal.setMul4(1.0f / radius, point);
    output.setKeyAtCurrentLevel(HK_INVALID_SHAPE_KEY);
    return true;
}
