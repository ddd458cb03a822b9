#pragma once
// Several convex shapes grouped into one convex-looking shape: the narrow phase may treat the
// list as the hull of its children or collide the children one by one; ray casts test every
// child. A vertex of the list is named (child index << 8) | the child's own 8-bit vertex id.
#include "physics/base/container/hkArray.h"
#include "physics/collide/shape/hkpConvexShape.h"

class hkpConvexListShape : public hkpConvexShape, public hkpShapeContainer {
public:
    hkpConvexListShape(const hkpConvexShape* const* children, int n);
    // Finishing constructor: the shape and container tables; every stored member stays.
    explicit hkpConvexListShape(hkFinishLoadedObjectFlag f) : hkpConvexShape(f), m_childShapes(f) {}
    ~hkpConvexListShape() override;

    // Adds the children (one reference each) and takes the first one's radius.
    void setShapes(const hkpConvexShape* const* children, int n);
    void setUseCachedAabb(bool useCachedAabb);

    // shape part
    void calcStatistics(hkStatisticsCollector* collector) const override;
    void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                              hkpRayHitCollector& collector) const override;
    const hkpShapeContainer* getContainer() const override { return this; }
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return -1; }
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    int getNumCollisionSpheres() const override;
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override;
    void getFirstVertex(hkVector4& out) const override;
    void getSupportingVertex(const hkVector4& direction, hkVector4& out) const override;
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override;

    // container part; an empty list has no keys
    int getNumChildShapes() const override { return m_childShapes.getSize(); }
    hkpShapeKey getFirstKey() const override { return m_childShapes.getSize() > 0 ? 0 : HK_INVALID_SHAPE_KEY; }
    hkpShapeKey getNextKey(hkpShapeKey key) const override;
    uint32_t getCollisionFilterInfo(hkpShapeKey) const override { return 0; }
    const hkpShape* getChildShape(hkpShapeKey key, void*) const override { return m_childShapes[int(key)]; }
    bool isWeldingEnabled() const override { return true; }

    float m_minDistanceToUseConvexHullForGetClosestPoints;
    alignas(16) hkVector4 m_aabbHalfExtents;
    alignas(16) hkVector4 m_aabbCenter;
    bool m_useCachedAabb;
    hkArray<const hkpConvexShape*> m_childShapes;
};

// The w of a child's vertex rewritten to carry the child index as well.
inline float hkConvexListVertexW(float childW, int childIndex)
{
    const uint32_t bits = hkMath::floatBits(childW);
    return hkMath::bitsFloat(((bits & 0xC0FFFFFFu) + uint32_t(childIndex) * 256u) | 0x3F000000u);
}
