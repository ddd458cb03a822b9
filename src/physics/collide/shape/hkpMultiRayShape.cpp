/*
 * Builds a set of lengthened rays from the caller's segments and bounds them under a transform.
 * The constructor does the lengthening once, so the bounds already include the extra distance and
 * need only the stored end points.
 */
#include "physics/collide/shape/hkpMultiRayShape.h"

#include "physics/base/monitor/hkStatisticsCollector.h"

hkpMultiRayShape::hkpMultiRayShape(const hkpMultiRayShapeRay* rays, int count, float rayPenetrationDistance)
    : hkpShape(HK_SHAPE_MULTI_RAY), m_rayPenetrationDistance(rayPenetrationDistance)
{
    m_rays.setSize(count > 0 ? count : 0);
    for (int i = 0; i < m_rays.getSize(); ++i) {
        // The direction is taken from the caller's points, not the stored end, which changes
        // inside the loop. A ray from the origin to (3, 4, 0) with distance 0.1 has length 5 and s
        // = 0.02, so its end moves to (3.06, 4.08, 0) and start.w becomes 5.
        hkpMultiRayShapeRay& r = m_rays[i];
        r.m_start = rays[i].m_start;
        r.m_end = rays[i].m_end;
        hkVector4 d;
        d.setSub4(r.m_end, r.m_start);
        const float l2 = d.lengthSquared3();
        const float l = hkMath::sqrt(l2);
        // A zero-length ray has no direction; a factor of 0 avoids the division and leaves its end
        // in place.
        const float k = l2 != 0.0f ? 1.0f / l : 0.0f;
        const float s = rayPenetrationDistance * k;
        for (int c = 0; c < 4; ++c) {
            r.m_end.v[c] += s * (rays[i].m_end.v[c] - rays[i].m_start.v[c]);
        }
        r.m_start.v[3] = l;
    }
}

void hkpMultiRayShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("MultiRay", hkStatisticsCollector::MEMORY_SHARED, this);
    // Ray storage is counted only when the array is the one that frees it.
    if ((m_rays.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG) == 0) {
        collector->addChunk("Rays", hkStatisticsCollector::MEMORY_SHARED, m_rays.begin(),
                            int(sizeof(hkpMultiRayShapeRay)) * m_rays.getSize(),
                            int(sizeof(hkpMultiRayShapeRay)) * m_rays.getCapacity());
    }
    collector->endObject();
}

void hkpMultiRayShape::getAabb(const hkTransform& t, float, hkAabb& out) const
{
    // the transformed rays: sixteen on the stack, more in grown storage freed on return
    hkpMultiRayShapeRay local[16];
    hkArray<hkpMultiRayShapeRay> moved(local, 0, 16);
    const int n = m_rays.getSize();
    // Storage is reserved once before sizing: 20 rays reserve 32 entries, 40 reserve 40.
    if (n > 16) {
        moved.reserve(n > 32 ? n : 32);
    }
    moved.setSize(n);
    for (int i = 0; i < n; ++i) {
        moved[i].m_start.setTransformedPos(t, m_rays[i].m_start);
        moved[i].m_end.setTransformedPos(t, m_rays[i].m_end);
    }
    // Starting from an inverted box lets the first point set both bounds.
    out.m_min.setAll(3.40282e38f);
    out.m_max.setAll(-3.40282e38f);
    for (int i = 0; i < n; ++i) {
        for (const hkVector4* p : {&moved[i].m_start, &moved[i].m_end}) {
            for (int c = 0; c < 4; ++c) {
                out.m_min.v[c] = p->v[c] < out.m_min.v[c] ? p->v[c] : out.m_min.v[c];
                out.m_max.v[c] = p->v[c] > out.m_max.v[c] ? p->v[c] : out.m_max.v[c];
            }
        }
    }
}
