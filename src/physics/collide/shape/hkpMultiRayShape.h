#pragma once
// A set of rays fixed to a body; the multi-ray agents cast each ray against the other body. As
// stored, each ray is lengthened by rayPenetrationDistance past the end the caller gave, and
// start.w holds the length the caller gave. The shape itself reports no ray hits.
#include "physics/base/container/hkArray.h"
#include "physics/collide/shape/hkpShape.h"

struct alignas(16) hkpMultiRayShapeRay {
    hkVector4 m_start;
    hkVector4 m_end;
};

class hkpMultiRayShape : public hkpShape {
public:
    hkpMultiRayShape(const hkpMultiRayShapeRay* rays, int count, float rayPenetrationDistance = 0.1f);
    explicit hkpMultiRayShape(hkFinishLoadedObjectFlag f) : hkpShape(f), m_rays(f) {}

    void calcStatistics(hkStatisticsCollector* collector) const override;
    void castRayWithCollector(const hkpShapeRayCastInput&, const hkpCdBody&, hkpRayHitCollector&) const override {}
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return -1; }
    // Box of every start and end point; the tolerance is not applied. Inverted without rays.
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    bool castRay(const hkpShapeRayCastInput&, hkpShapeRayCastOutput&) const override { return false; }

    hkArray<hkpMultiRayShapeRay> m_rays;
    float m_rayPenetrationDistance;
};
