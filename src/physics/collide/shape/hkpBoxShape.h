#pragma once
// A box centred on the origin of its own space, inflated by the convex radius. Corner ids are
// 8·[x negative] + 4·[y negative] + 2·[z negative].
#include "physics/collide/shape/hkpConvexShape.h"

class hkpBoxShape : public hkpConvexShape {
public:
    // w of the stored half extents is the smallest of x, y, z.
    hkpBoxShape(const hkVector4& halfExtents, float radius);
    explicit hkpBoxShape(hkFinishLoadedObjectFlag f) : hkpConvexShape(f) {}

    void setHalfExtents(const hkVector4& halfExtents);
    const hkVector4& getHalfExtents() const { return m_halfExtents; }

    void calcStatistics(hkStatisticsCollector* collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return 48; }
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    // Slab clipping against the inflated box; a ray starting strictly inside misses; a hit at
    // exactly the incoming fraction is reported.
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    int getNumCollisionSpheres() const override { return 8; }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override;
    void getFirstVertex(hkVector4& out) const override { out = m_halfExtents; }
    void getSupportingVertex(const hkVector4& direction, hkVector4& out) const override;
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override;
    void getCentre(hkVector4& out) const override { out.setZero4(); }

    alignas(16) hkVector4 m_halfExtents;
};

// Box of a box with these half extents under the transform, grown by extraRadius.
void calcAabbOfTransformedBox(const hkTransform& transform, const hkVector4& halfExtents, float extraRadius,
                              hkAabb& out);
