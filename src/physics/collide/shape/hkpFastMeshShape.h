#pragma once
// A mesh shape of one subpart with 16-bit indices whose triangle children are built with fewer
// indirections: the key is the triangle index itself.
#include "physics/collide/shape/hkpMeshShape.h"

class hkpFastMeshShape : public hkpMeshShape {
public:
    hkpFastMeshShape(float radius = 0.0f, int numBitsForSubpartIndex = 12) : hkpMeshShape(radius, numBitsForSubpartIndex)
    {
    }
    explicit hkpFastMeshShape(hkFinishLoadedObjectFlag f) : hkpMeshShape(f) {}

    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override;
};
