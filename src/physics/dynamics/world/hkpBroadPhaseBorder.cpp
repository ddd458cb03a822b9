#include "physics/dynamics/world/hkpBroadPhaseBorder.h"

#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldCinfo.h"

hkAabb hkpBroadPhaseBorder::faceBox(int face, const hkVector4& m, const hkVector4& M)
{
    hkAabb b;
    b.m_min = hkVector4(m.v[0], m.v[1], m.v[2], 0.0f);
    b.m_max = hkVector4(M.v[0], M.v[1], M.v[2], 0.0f);
    const int axis = face / 2;
    if (face % 2 == 0) {
        b.m_min.v[axis] = M.v[axis]; // the plate on the positive face
    } else {
        b.m_max.v[axis] = m.v[axis];
    }
    return b;
}

hkpBroadPhaseBorder::hkpBroadPhaseBorder(hkpWorld* world, int behaviour) : m_world(world), m_type(behaviour)
{
    // The second reference belongs to the deletion registration and goes with onWorldDeleted.
    // The object's size is recorded only after construction, so the count is raised directly
    // (an object that is not on the heap never reaches its deletion through the count).
    setReferenceCount(getReferenceCount() + 1);
    world->addWorldDeletionListener(this);
    for (int face = 0; face < NUM_FACES; ++face) {
        hkpAabbPhantom* p =
            hkCreateObject<hkpAabbPhantom>(faceBox(face, world->m_broadPhaseExtents[0], world->m_broadPhaseExtents[1]), 0u);
        p->getCollidableRw()->m_broadPhaseHandle.m_type = hkpWorldObject::BROAD_PHASE_BORDER;
        p->attachOverlapListener(this);
        m_phantoms[face] = p;
        world->addPhantom(p);
    }
}

hkpBroadPhaseBorder::~hkpBroadPhaseBorder()
{
    for (hkpAabbPhantom*& p : m_phantoms) {
        if (p) {
            p->removeReference();
            p = nullptr;
        }
    }
}

void hkpBroadPhaseBorder::onOverlapAdded(hkpOverlapAddedEvent& event)
{
    const hkpCollidable* c = event.m_collidable;
    if (c->m_broadPhaseHandle.m_type != hkpWorldObject::BROAD_PHASE_ENTITY) {
        return;
    }
    if (hkpWorldObject* owner = hkpWorldObject::fromCollidable(c)) {
        onEntityAtBorder(static_cast<hkpEntity*>(owner));
    }
}

void hkpBroadPhaseBorder::onEntityAtBorder(hkpEntity* entity)
{
    switch (m_type) {
    case hkpWorldCinfo::BROADPHASE_BORDER_ASSERT:
    case hkpWorldCinfo::BROADPHASE_BORDER_FIX_ENTITY:
        static_cast<hkpRigidBody*>(entity)->setMotionType(hkpMotion::MOTION_FIXED, HK_ENTITY_ACTIVATION_DO_ACTIVATE,
                                                          hkpWorldOps::HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK);
        break;
    case hkpWorldCinfo::BROADPHASE_BORDER_REMOVE_ENTITY:
        entity->getWorld()->removeEntity(entity);
        break;
    default:
        break;
    }
}

void hkpBroadPhaseBorder::detachFromWorld()
{
    hkpWorld* world = m_world;
    if (!world) {
        return;
    }
    hkpPhantom* inWorld[NUM_FACES] = {};
    int n = 0;
    for (hkpAabbPhantom* p : m_phantoms) {
        if (p && p->getWorld() == world) {
            inWorld[n++] = p;
        }
    }
    world->removePhantomBatch(inWorld, n);
    for (hkpAabbPhantom*& p : m_phantoms) {
        if (p) {
            p->detachOverlapListener(this);
            p->removeReference();
            p = nullptr;
        }
    }
    // onWorldDeleted may drop the last reference: nothing of this object is touched after it.
    m_world = nullptr;
    onWorldDeleted(world);
}

void hkpBroadPhaseBorder::onWorldDeleted(hkpWorld* world)
{
    world->removeWorldDeletionListener(this);
    m_world = nullptr;
    removeReference();
}
