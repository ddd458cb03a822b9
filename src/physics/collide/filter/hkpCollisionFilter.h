#pragma once
// Collision filters decide which pairs of objects, which child shapes and which ray targets may
// interact. Four small interfaces, joined in one reference-counted base; the null filter
// accepts everything.
#include <cstdint>

#include "physics/base/object/hkReferencedObject.h"
#include "physics/collide/shape/hkpShape.h"

class hkpShapeContainer;
struct hkpCdBody;
struct hkpCollidable;

// The world ray caster's input as far as filters read it.
struct alignas(16) hkpWorldRayCastInput {
    hkVector4 m_from;
    hkVector4 m_to;
    bool m_enableShapeCollectionFilter = false;
    uint32_t m_filterInfo = 0;
};

class hkpCollidableCollidableFilter {
public:
    virtual ~hkpCollidableCollidableFilter() = default;
    virtual bool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const = 0;
};

class hkpShapeCollectionFilter {
public:
    virtual bool isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody& b,
                                    const hkpShapeContainer& containerA, const hkpShapeContainer& containerB,
                                    hkpShapeKey keyA, hkpShapeKey keyB) const = 0;
    virtual bool isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody& b,
                                    const hkpShapeContainer& containerB, hkpShapeKey keyB) const = 0;
    // How many of numHits hits to keep.
    virtual int shapeKeyHitsLimit(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody& b,
                                  const hkpShapeContainer& containerB, hkpShapeKey* keys, int capacity,
                                  int numHits) const = 0;
    virtual ~hkpShapeCollectionFilter() = default;
};

class hkpRayShapeCollectionFilter {
public:
    virtual bool isCollisionEnabled(const hkpShapeRayCastInput& input, const hkpShape& shape,
                                    const hkpShapeContainer& container, hkpShapeKey key) const = 0;
    virtual ~hkpRayShapeCollectionFilter() = default;
};

class hkpRayCollidableFilter {
public:
    virtual ~hkpRayCollidableFilter() = default;
    virtual bool isCollisionEnabled(const hkpWorldRayCastInput& input, const hkpCollidable& collidable) const = 0;
};

class hkpCollisionFilter : public hkReferencedObject,
                           public hkpCollidableCollidableFilter,
                           public hkpShapeCollectionFilter,
                           public hkpRayShapeCollectionFilter,
                           public hkpRayCollidableFilter {
public:
    enum hkpFilterType : uint32_t {
        HK_FILTER_UNKNOWN = 0,
        HK_FILTER_NULL = 1,
        HK_FILTER_GROUP = 2,
        HK_FILTER_LIST = 3,
        HK_FILTER_CUSTOM = 4,
        HK_FILTER_PAIR = 5,
        HK_FILTER_CONSTRAINT = 6,
    };

    hkpCollisionFilter() : m_type(HK_FILTER_UNKNOWN) {}
    // Finishing constructor: the five tables; the stored type is kept (the class's own finishing
    // constructor writes it).
    explicit hkpCollisionFilter(hkFinishLoadedObjectFlag f) : hkReferencedObject(f) {}
    ~hkpCollisionFilter() override = default;

    int getAllocationTag() const override { return HK_MEMORY_CLASS_SHAPE; }
    hkpFilterType getType() const { return m_type; }

    // Keeps every hit.
    int shapeKeyHitsLimit(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                          hkpShapeKey*, int, int numHits) const override
    {
        return numHits;
    }

    uint32_t m_prepad[2];
    hkpFilterType m_type;
    uint32_t m_postpad[3];
};

class hkpNullCollisionFilter : public hkpCollisionFilter {
public:
    hkpNullCollisionFilter() { m_type = HK_FILTER_NULL; }
    explicit hkpNullCollisionFilter(hkFinishLoadedObjectFlag f) : hkpCollisionFilter(f) { m_type = HK_FILTER_NULL; }

    bool isCollisionEnabled(const hkpCollidable&, const hkpCollidable&) const override { return true; }
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            const hkpShapeContainer&, hkpShapeKey, hkpShapeKey) const override
    {
        return true;
    }
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            hkpShapeKey) const override
    {
        return true;
    }
    bool isCollisionEnabled(const hkpShapeRayCastInput&, const hkpShape&, const hkpShapeContainer&,
                            hkpShapeKey) const override
    {
        return true;
    }
    bool isCollisionEnabled(const hkpWorldRayCastInput&, const hkpCollidable&) const override { return true; }
};

// Releases a filter reached through any of its interface parts: the interface destructors are
// virtual, so deleting through one reaches the whole object. Filters made through thread memory
// go back there with their recorded size.
void hkReleaseFilter(hkpRayCollidableFilter* part);
