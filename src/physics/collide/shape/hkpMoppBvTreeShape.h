#pragma once
// A BV tree over one child collection whose index is a compiled MOPP code: box, oriented-box and
// ray queries run the code's machines and visit only the children near the query.
#include "physics/collide/mopp/hkpMoppCode.h"
#include "physics/collide/shape/hkpBvTreeShape.h"
#include "physics/collide/shape/hkpShapeCollection.h"

class hkMoppBvTreeShapeBase : public hkpBvTreeShape {
public:
    hkMoppBvTreeShapeBase(hkpShapeType type, const hkpMoppCode* code);
    explicit hkMoppBvTreeShapeBase(hkFinishLoadedObjectFlag f) : hkpBvTreeShape(f) {}
    ~hkMoppBvTreeShapeBase() override;

    const hkpMoppCode* getMoppCode() const { return m_code; }

    void queryObb(const hkTransform& transform, const hkVector4& halfExtents, float tolerance,
                  hkArray<hkpShapeKey>& hits) const override;
    // Returns the number of keys found, which may exceed maxKeys; only maxKeys are written.
    int queryAabbIntoBuffer(const hkAabb& aabb, hkpShapeKey* keys, int maxKeys) const override;
    void queryAabb(const hkAabb& aabb, hkArray<hkpShapeKey>& hits) const override;

    const hkpMoppCode* m_code;
    const uint8_t* m_moppData;
    uint32_t m_moppDataSize;
    alignas(16) hkVector4 m_codeInfoCopy;

protected:
    // The query box clamped to the code's integer space.
    void clampToCode(const hkAabb& in, hkAabb& out) const;
};

class hkpMoppBvTreeShape : public hkMoppBvTreeShapeBase {
public:
    hkpMoppBvTreeShape(const hkpShapeCollection* collection, const hkpMoppCode* code);
    // Finishing constructor: tables only; the code, child and copies stay as stored.
    explicit hkpMoppBvTreeShape(hkFinishLoadedObjectFlag f) : hkMoppBvTreeShapeBase(f), m_child(f) {}

    const hkpShapeCollection* getShapeCollection() const
    {
        return static_cast<const hkpShapeCollection*>(m_child.m_childShape);
    }

    void calcStatistics(hkStatisticsCollector* collector) const override;
    void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                              hkpRayHitCollector& collector) const override;
    const hkpShapeContainer* getContainer() const override { return m_child.m_childShape->getContainer(); }
    int calcSizeOnSpu(const hkpCollisionInput& input, int bufferSizeLeft) const override;
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;

    hkpSingleShapeContainer m_child;
    int32_t m_childSize;
};
