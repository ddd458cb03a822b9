#pragma once
// A shape whose geometry is the union of its children, reached through its container part.
#include "physics/collide/shape/hkpShape.h"

class hkpShapeCollection : public hkpShape, public hkpShapeContainer {
public:
    explicit hkpShapeCollection(hkpShapeType type) : hkpShape(type), m_disableWelding(false) {}
    explicit hkpShapeCollection(hkFinishLoadedObjectFlag f) : hkpShape(f) {}

    const hkpShapeContainer* getContainer() const override { return this; }
    bool isWeldingEnabled() const override { return !m_disableWelding; }

    // Maximum over the children, starting from -3.40282e38.
    float getMaximumProjection(const hkVector4& direction) const override;
    // Union of every child's box (disabled ones included); the inverted box without children.
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    // Casts every child the ray filter allows; the closest hit wins and its key is recorded at
    // this level of the key path.
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    // Casts every allowed child with a child body carrying its key.
    void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                              hkpRayHitCollector& collector) const override;

    bool m_disableWelding;
    // Explicit tail padding (see hkpShape): derived members start at offset 48.
    uint8_t m_collectionTailPad[7] = {};
};
