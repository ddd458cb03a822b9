#pragma once
// A sampled height field seen as a collection of triangles (two per cell, keys as the height
// field's), and a BV tree over it whose box queries come straight from grid index ranges. Ray
// casts through the tree go to the height field itself.
#include "physics/collide/shape/hkpBvTreeShape.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpShapeCollection.h"

class hkpTriSampledHeightFieldCollection : public hkpShapeCollection {
public:
    hkpTriSampledHeightFieldCollection(const hkpSampledHeightFieldShape* heightfield, float radius);
    explicit hkpTriSampledHeightFieldCollection(hkFinishLoadedObjectFlag f) : hkpShapeCollection(f) {}
    ~hkpTriSampledHeightFieldCollection() override;

    const hkpSampledHeightFieldShape* getHeightField() const { return m_heightfield; }
    float getRadius() const { return m_radius; }

    int calcSizeOnSpu(const hkpCollisionInput& input, int bufferSizeLeft) const override;
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;

    // Keys run x-fastest within a row, rows in z order; -1 after the last triangle.
    hkpShapeKey getFirstKey() const override;
    hkpShapeKey getNextKey(hkpShapeKey key) const override;
    // An upward-wound triangle of the cell the key names, built in the buffer.
    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override;

    const hkpSampledHeightFieldShape* m_heightfield;
    int32_t m_childSize;
    float m_radius;
};

class hkpTriSampledHeightFieldBvTreeShape : public hkpBvTreeShape {
public:
    hkpTriSampledHeightFieldBvTreeShape(const hkpTriSampledHeightFieldCollection* collection,
                                        bool wantAabbRejectionTest);
    explicit hkpTriSampledHeightFieldBvTreeShape(hkFinishLoadedObjectFlag f) : hkpBvTreeShape(f), m_childContainer(f) {}

    const hkpTriSampledHeightFieldCollection* getChild() const
    {
        return static_cast<const hkpTriSampledHeightFieldCollection*>(m_childContainer.m_childShape);
    }

    void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                              hkpRayHitCollector& collector) const override;
    const hkpShapeContainer* getContainer() const override { return getChild()->getContainer(); }
    int calcSizeOnSpu(const hkpCollisionInput& input, int bufferSizeLeft) const override;
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;

    void queryObb(const hkTransform& transform, const hkVector4& halfExtents, float tolerance,
                  hkArray<hkpShapeKey>& hits) const override;
    int queryAabbIntoBuffer(const hkAabb& aabb, hkpShapeKey* keys, int maxKeys) const override;
    void queryAabb(const hkAabb& aabb, hkArray<hkpShapeKey>& hits) const override;

    hkpSingleShapeContainer m_childContainer;
    int32_t m_childSize;
    bool m_wantAabbRejectionTest;

private:
    // Emits the keys of the cells under the box through emit(key) (which answers false when
    // no more keys fit); returns false when the rejection test finds the box off the surface.
    template <class Emit>
    bool collectKeys(const hkAabb& aabb, Emit&& emit) const;
};
