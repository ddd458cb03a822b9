#pragma once
// An infinite plane limited to a box: everything below the plane (n·p + d <= 0) and inside the
// box counts as solid. Collides like a height field.
#include "physics/collide/shape/hkpHeightFieldShape.h"

class hkpPlaneShape : public hkpHeightFieldShape {
public:
    hkpPlaneShape(const hkVector4& plane, const hkAabb& box);
    hkpPlaneShape(const hkVector4& direction, const hkVector4& center, const hkVector4& halfExtents);
    explicit hkpPlaneShape(hkFinishLoadedObjectFlag f) : hkpHeightFieldShape(f) {}

    void calcStatistics(hkStatisticsCollector* collector) const override;
    void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                              hkpRayHitCollector& collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return -1; }
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    // Only from above; the hit normal is the plane with d in w.
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    // Distance of each sphere above the plane, regardless of the limiting box.
    void collideSpheres(const hkpCollideSpheresInput& input, hkVector4* out) const override;
    void castSphere(const hkpSphereCastInput& input, const hkpCdBody& cdBody,
                    hkpRayHitCollector& collector) const override;

    alignas(16) hkVector4 m_plane;
    alignas(16) hkVector4 m_aabbCenter;
    alignas(16) hkVector4 m_aabbHalfExtents;

private:
    bool insideBox(const hkVector4& p) const;
};
