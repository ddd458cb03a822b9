#pragma once
// The standard collision filter. A 32-bit filter info packs the layer (bits 0-4), the sub-system
// id (5-9), the sub-system id this object does not collide with (10-14) and the system group
// (16-31, 0 = none). Objects of one non-zero system group collide unless one names the other's
// sub-system id as excluded; all others are decided by a 32 x 32 layer table.
#include "physics/collide/filter/hkpCollisionFilter.h"

class hkpGroupFilter : public hkpCollisionFilter {
public:
    hkpGroupFilter();
    // Finishing constructor: tables and type; the stored table and next free group stay.
    explicit hkpGroupFilter(hkFinishLoadedObjectFlag f) : hkpCollisionFilter(f) { m_type = HK_FILTER_GROUP; }

    // Layers outside 0..31 are refused with an error report, the table unchanged.
    void enableCollisionsBetween(int layerA, int layerB);
    void disableCollisionsBetween(int layerA, int layerB);
    void enableCollisionsUsingBitfield(uint32_t layerBitsA, uint32_t layerBitsB);
    void disableCollisionsUsingBitfield(uint32_t layerBitsA, uint32_t layerBitsB);

    static uint32_t calcFilterInfo(int layer, int systemGroup = 0, int subSystemId = 0, int subSystemDontCollideWith = 0)
    {
        return (uint32_t(systemGroup) << 16) | (uint32_t(subSystemDontCollideWith & 31) << 10) |
               (uint32_t(subSystemId & 31) << 5) | uint32_t(layer & 31);
    }

    bool isCollisionEnabled(uint32_t infoA, uint32_t infoB) const;

    bool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const override;
    bool isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody& b,
                            const hkpShapeContainer& containerA, const hkpShapeContainer& containerB, hkpShapeKey keyA,
                            hkpShapeKey keyB) const override;
    // The child's info against bodyA's, found by walking from bodyA towards its root collidable.
    bool isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody& b,
                            const hkpShapeContainer& containerB, hkpShapeKey keyB) const override;
    bool isCollisionEnabled(const hkpShapeRayCastInput& input, const hkpShape& shape,
                            const hkpShapeContainer& container, hkpShapeKey key) const override;
    bool isCollisionEnabled(const hkpWorldRayCastInput& input, const hkpCollidable& collidable) const override;

    int32_t m_nextFreeSystemGroup;
    uint32_t m_collisionLookupTable[32];
    alignas(16) hkVector4 m_pad256[4]; // reflected tail: 64 bytes the stored object carries
};

// Decides how the narrow phase collides a convex list shape with another body.
class hkpConvexListFilter : public hkReferencedObject {
public:
    hkpConvexListFilter() = default;
    explicit hkpConvexListFilter(hkFinishLoadedObjectFlag f) : hkReferencedObject(f) {}
    enum ConvexListCollisionType : int {
        TREAT_CONVEX_LIST_AS_NORMAL = 0,
        TREAT_CONVEX_LIST_AS_LIST = 1,
        TREAT_CONVEX_LIST_AS_CONVEX = 2,
    };
    int getAllocationTag() const override { return HK_MEMORY_CLASS_SHAPE; }
    virtual ConvexListCollisionType getConvexListCollisionType(const hkpCdBody& convexListBody,
                                                               const hkpCdBody& otherBody,
                                                               const hkpCollisionInput& input) const = 0;
};

// As a list against anything that counts as a BV tree, normally otherwise.
class hkpDefaultConvexListFilter : public hkpConvexListFilter {
public:
    hkpDefaultConvexListFilter() = default;
    explicit hkpDefaultConvexListFilter(hkFinishLoadedObjectFlag f) : hkpConvexListFilter(f) {}
    ConvexListCollisionType getConvexListCollisionType(const hkpCdBody& convexListBody, const hkpCdBody& otherBody,
                                                       const hkpCollisionInput& input) const override;
};
