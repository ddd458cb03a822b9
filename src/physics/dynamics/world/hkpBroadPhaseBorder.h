#pragma once
// The world's border: what happens to an entity that leaves the broadphase box. The world keeps
// it with its behaviour; the border's phantoms belong to the broadphase entry of objects.
#include "physics/base/object/hkReferencedObject.h"

class hkpWorld;

class hkpBroadPhaseBorder : public hkReferencedObject {
public:
    hkpBroadPhaseBorder(hkpWorld* world, int behaviour) : m_world(world), m_type(behaviour) {}
    int getAllocationTag() const override { return 13; }

    hkpWorld* m_world;
    int m_type; // hkpWorldCinfo::BroadPhaseBorderBehaviour
};
