#pragma once
// A shape that puts a spatial index over a collection, so that queries visit only the children
// near the query region.
#include "physics/base/container/hkArray.h"
#include "physics/collide/shape/hkpShape.h"

class hkpBvTreeShape : public hkpShape {
public:
    explicit hkpBvTreeShape(hkpShapeType type) : hkpShape(type) {}
    explicit hkpBvTreeShape(hkFinishLoadedObjectFlag f) : hkpShape(f) {}

    // Appends the keys of children that may overlap the oriented box.
    virtual void queryObb(const hkTransform& transform, const hkVector4& halfExtents, float tolerance,
                          hkArray<hkpShapeKey>& hits) const = 0;
    // Writes at most maxKeys keys of children whose boxes may overlap aabb; returns the number of
    // keys found (which may exceed maxKeys).
    virtual int queryAabbIntoBuffer(const hkAabb& aabb, hkpShapeKey* keys, int maxKeys) const = 0;
    // Appends the keys of children whose boxes may overlap aabb.
    virtual void queryAabb(const hkAabb& aabb, hkArray<hkpShapeKey>& hits) const = 0;
};
