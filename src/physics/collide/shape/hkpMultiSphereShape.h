#pragma once
// Up to eight spheres (centre in xyz, radius in w) treated as one shape. Not convex: the narrow
// phase collides it through its sphere list; a ray hit names its sphere in extraInfo.
#include "physics/collide/shape/hkpShape.h"

class hkpMultiSphereShape : public hkpSphereRepShape {
public:
    enum : int { MAX_SPHERES = 8 };

    // More than MAX_SPHERES (or a negative count) is refused with an error report: the shape
    // then holds no spheres.
    hkpMultiSphereShape(const hkVector4* spheres, int numSpheres);
    explicit hkpMultiSphereShape(hkFinishLoadedObjectFlag f) : hkpSphereRepShape(f) {}

    const hkVector4* getSpheres() const { return m_spheres; }
    int getNumSpheres() const { return m_numSpheres; }

    void calcStatistics(hkStatisticsCollector* collector) const override;
    void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                              hkpRayHitCollector& collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return -1; }
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    int getNumCollisionSpheres() const override { return m_numSpheres; }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override;

    int32_t m_numSpheres;
    alignas(16) hkVector4 m_spheres[MAX_SPHERES];
};
